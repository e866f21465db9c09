#pragma once
// TxRichEdit: a formatted text box with a popup for character and paragraph formatting of the selection.

#include <QTextEdit>
#include <QTextFormat>
#include <functional>

class QMenu;

namespace tp::controls {

class TxRichEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit TxRichEdit(QWidget* parent = nullptr);

    QMenu* FormatMenu() const { return m_menu; }
    // The popup item with the text (ellipsis included), searched in the submenus too.
    QAction* MenuAction(const QString& text) const;

    void ToggleBold();
    void ToggleItalic();
    void ToggleUnderline();
    void ToggleStrikeOut();
    // Changes the font size of the selection by the points given.
    void ChangeFontSize(int delta);
    void ChangeIndent(int delta);
    // Puts the current paragraph into a list of the style, or takes it out of such a list.
    void SetListStyle(QTextListFormat::Style style);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QAction* Add(QMenu* menu, const QString& text, const QKeySequence& shortcut, std::function<void()> run);
    void BuildMenu();
    void MergeFormat(const QTextCharFormat& format);

    QMenu* m_menu = nullptr;
};

} // namespace tp::controls
