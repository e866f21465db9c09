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
    highlightFont_ = palette().color(QPalette::Text);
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

QAction* TxMemoEx::AddItem(const QString& text, MenuItem item, const QKeySequence& shortcut) {
    QAction* action = menu_->addAction(text);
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
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("pmSearch"));
    AddItem(Tr("Undo"), miUndo);
    menu_->addSeparator();
    AddItem(Tr("Cut"), miCut);
    AddItem(Tr("Copy"), miCopy);
    AddItem(Tr("Paste"), miPaste);
    AddItem(Tr("Delete"), miDelete);
    menu_->addSeparator();
    AddItem(Tr("Select all"), miSelectAll, QKeySequence(Qt::CTRL | Qt::Key_A));
    menu_->addSeparator();
    AddItem(Tr("Find"), miFind, QKeySequence(Qt::CTRL | Qt::Key_F));
    AddItem(Tr("Find next"), miFindNext, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    AddItem(Tr("Change font"), miChangeFont);
    AddItem(Tr("Word wrap"), miWordWrap)->setCheckable(true);
    menu_->addSeparator();
    AddItem(Tr("Load from file..."), miLoad);
    AddItem(Tr("Save to file..."), miSave);
    connect(menu_, &QMenu::aboutToShow, this, &TxMemoEx::UpdateMenuStates);
}

QAction* TxMemoEx::MenuAction(MenuItem item) const {
    for (QAction* action : menu_->actions()) {
        if (action->data().toInt() == int(item) && !action->isSeparator())
            return action;
    }
    return nullptr;
}

void TxMemoEx::UpdateMenuStates() {
    const bool selection = textCursor().hasSelection();
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    MenuAction(miUndo)->setEnabled(!isReadOnly() && document()->isUndoAvailable());
    MenuAction(miCut)->setEnabled(!isReadOnly() && selection);
    MenuAction(miCopy)->setEnabled(selection);
    MenuAction(miDelete)->setEnabled(!isReadOnly() && selection);
    MenuAction(miPaste)->setEnabled(!isReadOnly() && clip && clip->hasText());
    MenuAction(miFindNext)->setEnabled(searched_);
    MenuAction(miChangeFont)->setEnabled(options_.testFlag(TxMemoOption::AllowChangeFont));
    MenuAction(miWordWrap)->setChecked(WordWrap());
}

void TxMemoEx::contextMenuEvent(QContextMenuEvent* event) {
    UpdateMenuStates();
    menu_->exec(event->globalPos());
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
        wanted = lastFind_;
        if (!AskFindText || !AskFindText(wanted) || wanted.isEmpty())
            return false;
    }
    lastFind_ = wanted;
    searched_ = true;
    MenuAction(miFindNext)->setEnabled(true);
    return Search(0);
}

bool TxMemoEx::FindNext() {
    if (lastFind_.isEmpty())
        return Find();
    return Search(textCursor().selectionEnd());
}

bool TxMemoEx::Search(int from) {
    const qsizetype at = toPlainText().indexOf(lastFind_, from, Qt::CaseInsensitive);
    if (at < 0) {
        sys::ShowMessage(Tr("Not found"));
        return false;
    }
    QTextCursor cursor(document());
    cursor.setPosition(int(at));
    cursor.setPosition(int(at + lastFind_.size()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    setFocus();
    return true;
}

void TxMemoEx::SetWordWrap(bool on) {
    setLineWrapMode(on ? WidgetWidth : NoWrap);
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
    if (!decoded) {
        sys::ShowErrorBox(QString(), error);
        return false;
    }
    setPlainText(decoded->text);
    fileEncoding_ = decoded->encoding;
    return true;
}

bool TxMemoEx::SaveToFile(const QString& path) {
    QString error;
    if (!sys::WriteTextFile(path, toPlainText(), fileEncoding_, &error)) {
        sys::ShowErrorBox(QString(), error);
        return false;
    }
    return true;
}

void TxMemoEx::LoadAsked() {
    if (const QString path = AskLoadFileName ? AskLoadFileName() : QString(); !path.isEmpty())
        LoadFromFile(path);
}

void TxMemoEx::SaveAsked() {
    if (const QString path = AskSaveFileName ? AskSaveFileName() : QString(); !path.isEmpty())
        SaveToFile(path);
}

void TxMemoEx::SetHighlightWords(const QStringList& words) {
    highlightWords_ = words;
    UpdateHighlight();
}

void TxMemoEx::SetHighlightWholeWords(bool on) {
    highlightWholeWords_ = on;
    UpdateHighlight();
}

void TxMemoEx::SetHighlightFromTo(const QString& from, const QString& to) {
    highlightFrom_ = from;
    highlightTo_ = to;
    UpdateHighlight();
}

void TxMemoEx::SetHighlightFromToEx(const QStringList& lines) {
    highlightFromToEx_ = lines;
    UpdateHighlight();
}

void TxMemoEx::SetHighlightedFontColor(const QColor& color) {
    highlightFont_ = color;
    UpdateHighlight();
}

void TxMemoEx::SetHighlightedBrushColor(const QColor& color) {
    highlightBrush_ = color;
    UpdateHighlight();
}

QList<QPair<int, int>> TxMemoEx::HighlightRanges() const {
    QList<QPair<int, int>> ranges;
    if (highlightWords_.isEmpty() && highlightFromToEx_.isEmpty() &&
        (highlightFrom_.isEmpty() || highlightTo_.isEmpty()))
        return ranges;
    const QString text = toPlainText();
    for (const QString& word : highlightWords_) {
        if (word.isEmpty())
            continue;
        const QString pattern = highlightWholeWords_
                                    ? QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(word))
                                    : QRegularExpression::escape(word);
        const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
        for (auto it = re.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            ranges.append({int(match.capturedStart()), int(match.capturedLength())});
        }
    }
    QList<QPair<QString, QString>> pairs;
    if (!highlightFrom_.isEmpty() && !highlightTo_.isEmpty())
        pairs.append({highlightFrom_, highlightTo_});
    for (const QString& line : highlightFromToEx_) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && eq + 1 < line.size())
            pairs.append({line.left(eq), line.mid(eq + 1)});
    }
    for (const auto& [from, to] : pairs) {
        qsizetype start = text.indexOf(from, 0, Qt::CaseInsensitive);
        while (start >= 0) {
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
    QList<QTextEdit::ExtraSelection> selections;
    for (const auto& [start, length] : HighlightRanges()) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(start);
        selection.cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        selection.format.setForeground(highlightFont_);
        selection.format.setBackground(highlightBrush_);
        selections.append(selection);
    }
    setExtraSelections(selections);
}

} // namespace tp::controls
