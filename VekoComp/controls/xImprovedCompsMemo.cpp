/*
 * Builds its popup once and tags each action with its MenuItem number; every action runs through
 * RunItem, and MenuAction finds an action again by that number so that UpdateMenuStates can set
 * its state before each showing. Find stores the text in m_lastFind, and FindNext continues from
 * the selection end; both select the match through Search. Highlighting is recomputed as extra
 * selections whenever the text, the selection or any highlight setting changes. Questions to the
 * user go through replaceable function members.
 */
#include "xImprovedCompsMemo.h"

#include "Messages.h"
#include "TextFile.h"
#include "xComponentEvents.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>

namespace tp::controls {

namespace {

QString Tr(const char* text) {
    return QApplication::translate("TxMemoEx", text);
}

} // namespace

TxMemoEx::TxMemoEx(QWidget* parent) : QPlainTextEdit(parent) {
    // The default highlight foreground is the palette's text colour at construction, so until a
    // colour is set only the background marks a highlight.
    m_highlightFont = palette().color(QPalette::Text);
    // Pre-filled with the last search text; returns false when the input box is cancelled.
    AskFindText = [this](QString& text) {
        bool ok = false;
        text = QInputDialog::getText(this, Tr("Input"), Tr("Find"), QLineEdit::Normal, text, &ok);
        return ok;
    };
    AskLoadFileName = [this] { return QFileDialog::getOpenFileName(this); };
    AskSaveFileName = [this] { return QFileDialog::getSaveFileName(this); };
    BuildMenu();
    UpdateMenuStates();
    connect(this, &QPlainTextEdit::selectionChanged, this, &TxMemoEx::UpdateHighlight);
    connect(this, &QPlainTextEdit::textChanged, this, &TxMemoEx::UpdateHighlight);
    ReportComponentCreated(this);
}

// The number is stored in the action's data for MenuAction. A shortcut is also added to the widget
// with WidgetShortcut, so it works while the memo has focus, without the menu open.
QAction* TxMemoEx::AddItem(const QString& text, MenuItem item, const QKeySequence& shortcut) {
    QAction* action = m_menu->addAction(text);
    action->setData(int(item));
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WidgetShortcut);
        addAction(action);
    }
    connect(action, &QAction::triggered, this, [this, item] { RunItem(item); });
    return action;
}

void TxMemoEx::BuildMenu() {
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("pmSearch"));
    AddItem(Tr("Undo"), miUndo);
    m_menu->addSeparator();
    AddItem(Tr("Cut"), miCut);
    AddItem(Tr("Copy"), miCopy);
    AddItem(Tr("Paste"), miPaste);
    AddItem(Tr("Delete"), miDelete);
    m_menu->addSeparator();
    AddItem(Tr("Select all"), miSelectAll, QKeySequence(Qt::CTRL | Qt::Key_A));
    m_menu->addSeparator();
    AddItem(Tr("Find"), miFind, QKeySequence(Qt::CTRL | Qt::Key_F));
    AddItem(Tr("Find next"), miFindNext, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    AddItem(Tr("Change font"), miChangeFont);
    AddItem(Tr("Word wrap"), miWordWrap)->setCheckable(true);
    m_menu->addSeparator();
    AddItem(Tr("Load from file..."), miLoad);
    AddItem(Tr("Save to file..."), miSave);
    // States are refreshed before every showing, including showings that do not go through
    // contextMenuEvent.
    connect(m_menu, &QMenu::aboutToShow, this, &TxMemoEx::UpdateMenuStates);
}

QAction* TxMemoEx::MenuAction(MenuItem item) const {
    for (QAction* action : m_menu->actions()) {
        // Separators are skipped, and their data cannot match because the item numbers start at 1.
        if (action->data().toInt() == int(item) && !action->isSeparator())
            return action;
    }
    return nullptr;
}

void TxMemoEx::UpdateMenuStates() {
    const bool selection = textCursor().hasSelection();
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    // Items that edit the text are disabled in read-only mode; Copy depends only on there being a
    // selection.
    MenuAction(miUndo)->setEnabled(!isReadOnly() && document()->isUndoAvailable());
    MenuAction(miCut)->setEnabled(!isReadOnly() && selection);
    MenuAction(miCopy)->setEnabled(selection);
    MenuAction(miDelete)->setEnabled(!isReadOnly() && selection);
    MenuAction(miPaste)->setEnabled(!isReadOnly() && clip && clip->hasText());
    // Find next stays disabled until Find has accepted a search text, whether or not that text was
    // found.
    MenuAction(miFindNext)->setEnabled(m_searched);
    MenuAction(miChangeFont)->setEnabled(m_options.testFlag(TxMemoOption::AllowChangeFont));
    MenuAction(miWordWrap)->setChecked(WordWrap());
}

void TxMemoEx::contextMenuEvent(QContextMenuEvent* event) {
    UpdateMenuStates();
    m_menu->exec(event->globalPos());
}

void TxMemoEx::RunItem(MenuItem item) {
    switch (item) {
    case miUndo:
        undo();
        break;
    case miCut:
        cut();
        break;
    case miCopy:
        copy();
        break;
    case miPaste:
        paste();
        break;
    case miDelete:
        // textCursor returns a copy, but removing its selection still edits the document; the
        // clipboard is not touched.
        textCursor().removeSelectedText();
        break;
    case miSelectAll:
        selectAll();
        break;
    case miFind:
        Find();
        break;
    case miFindNext:
        FindNext();
        break;
    case miChangeFont:
        ChangeFont();
        break;
    case miWordWrap:
        SetWordWrap(!WordWrap());
        break;
    case miLoad:
        LoadAsked();
        break;
    case miSave:
        SaveAsked();
        break;
    }
}

bool TxMemoEx::Find(const QString& text) {
    QString wanted = text;
    if (wanted.isEmpty()) {
        wanted = m_lastFind;
        // A missing callback, a cancelled question or an empty answer returns false and keeps the
        // previous search text.
        if (!AskFindText || !AskFindText(wanted) || wanted.isEmpty())
            return false;
    }
    m_lastFind = wanted;
    m_searched = true;
    MenuAction(miFindNext)->setEnabled(true);
    // The search always starts at the beginning, so calling Find again selects the first match
    // again.
    return Search(0);
}

bool TxMemoEx::FindNext() {
    // With no previous text, FindNext behaves like Find and asks.
    if (m_lastFind.isEmpty())
        return Find();
    // Starts at the selection end, so the current match is skipped: "ab" selected at 3..5 searches
    // on from 5. There is no wrap-around; past the last match "Not found" is shown.
    return Search(textCursor().selectionEnd());
}

bool TxMemoEx::Search(int from) {
    const qsizetype at = toPlainText().indexOf(m_lastFind, from, Qt::CaseInsensitive);
    if (at < 0) {
        sys::ShowMessage(Tr("Not found"));
        return false;
    }
    QTextCursor cursor(document());
    cursor.setPosition(int(at));
    // The anchor is at the start and the position at the end, so the whole match is selected.
    cursor.setPosition(int(at + m_lastFind.size()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    setFocus();
    return true;
}

void TxMemoEx::SetWordWrap(bool on) {
    setLineWrapMode(on ? WidgetWidth : NoWrap);
    // While wrapping, lines never exceed the width, so the horizontal scroll bar is switched off.
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void TxMemoEx::ChangeFont() {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font(), this);
    if (ok)
        setFont(chosen);
}

bool TxMemoEx::LoadFromFile(const QString& path) {
    QString error;
    const auto decoded = sys::ReadTextFile(path, &error);
    // On a read failure the error is shown and the memo keeps its text and its previous encoding.
    if (!decoded) {
        sys::ShowErrorBox(QString(), error);
        return false;
    }
    setPlainText(decoded->text);
    m_fileEncoding = decoded->encoding;
    return true;
}

bool TxMemoEx::SaveToFile(const QString& path) {
    QString error;
    // Writes with the encoding of the last loaded file, or UTF-8 when no file was loaded.
    if (!sys::WriteTextFile(path, toPlainText(), m_fileEncoding, &error)) {
        sys::ShowErrorBox(QString(), error);
        return false;
    }
    return true;
}

void TxMemoEx::LoadAsked() {
    // A missing callback or an empty name does nothing.
    if (const QString path = AskLoadFileName ? AskLoadFileName() : QString(); !path.isEmpty())
        LoadFromFile(path);
}

void TxMemoEx::SaveAsked() {
    if (const QString path = AskSaveFileName ? AskSaveFileName() : QString(); !path.isEmpty())
        SaveToFile(path);
}

void TxMemoEx::SetHighlightWords(const QStringList& words) {
    m_highlightWords = words;
    UpdateHighlight();
}

void TxMemoEx::SetHighlightWholeWords(bool on) {
    m_highlightWholeWords = on;
    UpdateHighlight();
}

void TxMemoEx::SetHighlightFromTo(const QString& from, const QString& to) {
    m_highlightFrom = from;
    m_highlightTo = to;
    UpdateHighlight();
}

void TxMemoEx::SetHighlightFromToEx(const QStringList& lines) {
    m_highlightFromToEx = lines;
    UpdateHighlight();
}

void TxMemoEx::SetHighlightedFontColor(const QColor& color) {
    m_highlightFont = color;
    UpdateHighlight();
}

void TxMemoEx::SetHighlightedBrushColor(const QColor& color) {
    m_highlightBrush = color;
    UpdateHighlight();
}

QList<QPair<int, int>> TxMemoEx::HighlightRanges() const {
    QList<QPair<int, int>> ranges;
    // Returns early when no words are set, no "From=To" lines are set and the From/To pair is not
    // complete. Word ranges come first and marker ranges follow; ranges of different sources may
    // overlap.
    if (m_highlightWords.isEmpty() && m_highlightFromToEx.isEmpty() &&
        (m_highlightFrom.isEmpty() || m_highlightTo.isEmpty()))
        return ranges;
    const QString text = toPlainText();
    for (const QString& word : m_highlightWords) {
        if (word.isEmpty())
            continue;
        // The word is escaped so regex characters match literally; with whole words, "cat" does
        // not match inside "concat".
        const QString pattern = m_highlightWholeWords
                                    ? QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(word))
                                    : QRegularExpression::escape(word);
        const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
        for (auto it = re.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            ranges.append({int(match.capturedStart()), int(match.capturedLength())});
        }
    }
    QList<QPair<QString, QString>> pairs;
    if (!m_highlightFrom.isEmpty() && !m_highlightTo.isEmpty())
        pairs.append({m_highlightFrom, m_highlightTo});
    for (const QString& line : m_highlightFromToEx) {
        const qsizetype eq = line.indexOf(u'=');
        // Needs text on both sides of the first '=': "BEGIN=END" gives ("BEGIN", "END"), "=END"
        // and "BEGIN=" are skipped, and "a=b=c" gives ("a", "b=c").
        if (eq > 0 && eq + 1 < line.size())
            pairs.append({line.left(eq), line.mid(eq + 1)});
    }
    for (const auto& [from, to] : pairs) {
        qsizetype start = text.indexOf(from, 0, Qt::CaseInsensitive);
        while (start >= 0) {
            // The To marker is searched after the whole From marker, and the next From after the
            // whole To marker. With "[" and "]" in "x[ab]y[c]": start 1, end 4, length 4 ("[ab]");
            // then start 6, end 8, length 3 ("[c]").
            const qsizetype end = text.indexOf(to, start + from.size(), Qt::CaseInsensitive);
            if (end < 0)
                break;
            ranges.append({int(start), int(end + to.size() - start)});
            start = text.indexOf(from, end + to.size(), Qt::CaseInsensitive);
        }
    }
    return ranges;
}

void TxMemoEx::UpdateHighlight() {
    // Rebuilt from scratch after each text or selection change, by rescanning the whole text.
    QList<QTextEdit::ExtraSelection> selections;
    for (const auto& [start, length] : HighlightRanges()) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(start);
        selection.cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        selection.format.setForeground(m_highlightFont);
        selection.format.setBackground(m_highlightBrush);
        selections.append(selection);
    }
    setExtraSelections(selections);
}

} // namespace tp::controls
