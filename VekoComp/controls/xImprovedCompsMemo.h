#pragma once
// TxMemoEx: a multi-line text box with a ready-made popup menu (clipboard, find and find next, font, word
// wrap, load and save) and highlighting of words and of ranges between two marker texts.

#include "TextCodec.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QStringList>
#include <functional>

class QMenu;

namespace tp::controls {

// Options of the memo: AllowChangeFont enables the "Change font" item.
enum class TxMemoOption { AllowChangeFont = 0x1 };
Q_DECLARE_FLAGS(TxMemoOptions, TxMemoOption)

class TxMemoEx : public QPlainTextEdit {
    Q_OBJECT
public:
    // The internal numbers of the popup items.
    enum MenuItem {
        miUndo = 1,
        miCut = 2,
        miCopy = 3,
        miPaste = 4,
        miDelete = 5,
        miSelectAll = 10,
        miFind = 11,
        miFindNext = 12,
        miChangeFont = 13,
        miWordWrap = 20,
        miLoad = 21,
        miSave = 22
    };

    explicit TxMemoEx(QWidget* parent = nullptr);

    // Asks for the text to find; false when the question is cancelled. Defaults to an input box.
    std::function<bool(QString& text)> AskFindText;
    // Ask for file names to load from and save to; an empty name cancels. Default to file dialogs.
    std::function<QString()> AskLoadFileName;
    std::function<QString()> AskSaveFileName;

    QMenu* pmSearch() const { return m_menu; }
    // The popup item with the internal number.
    QAction* MenuAction(MenuItem item) const;
    // Brings the enabled and checked states of the popup items up to date.
    void UpdateMenuStates();

    // Searches from the start without regard to case (asking for the text when it is empty); a found text
    // is selected, otherwise "Not found" is shown. Returns whether it was found.
    bool Find(const QString& text = QString());
    // Searches the last text again after the selection.
    bool FindNext();
    QString LastFindText() const { return m_lastFind; }

    bool WordWrap() const { return lineWrapMode() != NoWrap; }
    void SetWordWrap(bool on);
    // Load and save the whole text; a loaded file's encoding is kept for saving. Failures show an error box.
    bool LoadFromFile(const QString& path);
    bool SaveToFile(const QString& path);

    TxMemoOptions OptionsEx() const { return m_options; }
    void SetOptionsEx(TxMemoOptions options) { m_options = options; }

    // Highlighting: the listed words (whole words only when asked) and the text from each HighlightFromStr
    // up to the next HighlightToStr, plus the ranges of HighlightFromToEx ("From=To" lines).
    QStringList HighlightWords() const { return m_highlightWords; }
    void SetHighlightWords(const QStringList& words);
    bool HighlightWholeWords() const { return m_highlightWholeWords; }
    void SetHighlightWholeWords(bool on);
    void SetHighlightFromTo(const QString& from, const QString& to);
    QString HighlightFromStr() const { return m_highlightFrom; }
    QString HighlightToStr() const { return m_highlightTo; }
    QStringList HighlightFromToEx() const { return m_highlightFromToEx; }
    void SetHighlightFromToEx(const QStringList& lines);
    QColor HighlightedFontColor() const { return m_highlightFont; }
    void SetHighlightedFontColor(const QColor& color);
    QColor HighlightedBrushColor() const { return m_highlightBrush; }
    void SetHighlightedBrushColor(const QColor& color);
    // The highlighted ranges (start, length) of the current text.
    QList<QPair<int, int>> HighlightRanges() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void BuildMenu();
    QAction* AddItem(const QString& text, MenuItem item, const QKeySequence& shortcut = {});
    void RunItem(MenuItem item);
    bool Search(int from);
    void ChangeFont();
    void LoadAsked();
    void SaveAsked();
    void UpdateHighlight();

    QMenu* m_menu = nullptr;
    sys::TextEncoding m_fileEncoding = sys::TextEncoding::Utf8;
    QString m_lastFind;
    bool m_searched = false;
    TxMemoOptions m_options = TxMemoOption::AllowChangeFont;
    QStringList m_highlightWords;
    bool m_highlightWholeWords = false;
    QString m_highlightFrom;
    QString m_highlightTo;
    QStringList m_highlightFromToEx;
    QColor m_highlightFont;
    QColor m_highlightBrush = QColor(0xC0, 0xDC, 0xC0);
};

} // namespace tp::controls

Q_DECLARE_OPERATORS_FOR_FLAGS(tp::controls::TxMemoOptions)
