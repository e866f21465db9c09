/*
 * Builds a popup with a Font and a Paragraph submenu once; Add gives each action its handler and
 * binds its shortcut to the editor. Character actions build a partial QTextCharFormat and pass it
 * to MergeFormat, which applies it to the selection, or to the word under the cursor, and to the
 * format for typing. Paragraph actions change the block format, the alignment or the list
 * membership at the cursor. MenuAction finds items again by their shown text.
 */
#include "xImprovedCompsRichEdit.h"

#include "xComponentEvents.h"

#include <QApplication>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QFontDialog>
#include <QMenu>
#include <QTextList>

namespace tp::controls {

namespace {

QString Tr(const char* text) {
    return QApplication::translate("TxRichEdit", text);
}

} // namespace

TxRichEdit::TxRichEdit(QWidget* parent) : QTextEdit(parent) {
    BuildMenu();
    ReportComponentCreated(this);
}

QAction* TxRichEdit::Add(QMenu* menu, const QString& text, const QKeySequence& shortcut,
                         std::function<void()> run) {
    QAction* action = menu->addAction(text);
    // With WidgetShortcut and addAction, the shortcut works while the editor has focus, without
    // the menu being open.
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WidgetShortcut);
        addAction(action);
    }
    connect(action, &QAction::triggered, this, std::move(run));
    return action;
}

void TxRichEdit::BuildMenu() {
    m_menu = new QMenu(this);
    QMenu* font = m_menu->addMenu(Tr("Font"));
    Add(font, Tr("Bold"), QKeySequence(Qt::CTRL | Qt::Key_B), [this] { ToggleBold(); });
    Add(font, Tr("Italic"), QKeySequence(Qt::CTRL | Qt::Key_I), [this] { ToggleItalic(); });
    Add(font, Tr("Underline"), QKeySequence(Qt::CTRL | Qt::Key_U), [this] { ToggleUnderline(); });
    Add(font, Tr("Strike out"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        [this] { ToggleStrikeOut(); });
    Add(font, Tr("Smaller"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Comma),
        [this] { ChangeFontSize(-1); });
    Add(font, Tr("Bigger"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Period),
        [this] { ChangeFontSize(1); });
    Add(font, Tr("Change font") + QStringLiteral("..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
        [this] {
            bool ok = false;
            const QFont chosen = QFontDialog::getFont(&ok, currentFont(), this);
            if (ok) {
                QTextCharFormat format;
                format.setFont(chosen);
                MergeFormat(format);
            }
        });
    Add(font, Tr("Font color"), {}, [this] {
        const QColor color = QColorDialog::getColor(textColor(), this);
        if (color.isValid()) {
            QTextCharFormat format;
            format.setForeground(color);
            MergeFormat(format);
        }
    });
    QMenu* paragraph = m_menu->addMenu(Tr("Paragraph"));
    Add(paragraph, Tr("Decrease indent"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U),
        [this] { ChangeIndent(-1); });
    Add(paragraph, Tr("Increase indent"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I),
        [this] { ChangeIndent(1); });
    Add(paragraph, Tr("Align text to left"), QKeySequence(Qt::CTRL | Qt::Key_L),
        [this] { setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); });
    Add(paragraph, Tr("Align text center"), QKeySequence(Qt::CTRL | Qt::Key_E),
        [this] { setAlignment(Qt::AlignHCenter); });
    Add(paragraph, Tr("Align text to right"), QKeySequence(Qt::CTRL | Qt::Key_R),
        [this] { setAlignment(Qt::AlignRight | Qt::AlignAbsolute); });
    Add(paragraph, Tr("Bullet points . . ."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B),
        [this] { SetListStyle(QTextListFormat::ListDisc); });
    Add(paragraph, Tr("Numbered list"), {}, [this] { SetListStyle(QTextListFormat::ListDecimal); });
}

// Only actions inside submenus are searched, by exact shown text. The text must be the translated
// caption, including the "..." that Change font carries.
QAction* TxRichEdit::MenuAction(const QString& text) const {
    for (QAction* top : m_menu->actions()) {
        if (!top->menu())
            continue;
        for (QAction* action : top->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

void TxRichEdit::contextMenuEvent(QContextMenuEvent* event) {
    m_menu->exec(event->globalPos());
}

void TxRichEdit::MergeFormat(const QTextCharFormat& format) {
    QTextCursor cursor = textCursor();
    // The cursor is a copy, so selecting the word does not change the visible selection.
    // mergeCurrentCharFormat then also applies the format to text typed next.
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    cursor.mergeCharFormat(format);
    mergeCurrentCharFormat(format);
}

void TxRichEdit::ToggleBold() {
    QTextCharFormat format;
    // Any weight above Normal counts as bold, so a demi-bold selection toggles to Normal rather
    // than Bold.
    format.setFontWeight(fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
    MergeFormat(format);
}

void TxRichEdit::ToggleItalic() {
    QTextCharFormat format;
    format.setFontItalic(!fontItalic());
    MergeFormat(format);
}

void TxRichEdit::ToggleUnderline() {
    QTextCharFormat format;
    format.setFontUnderline(!fontUnderline());
    MergeFormat(format);
}

void TxRichEdit::ToggleStrikeOut() {
    QTextCharFormat format;
    format.setFontStrikeOut(!currentCharFormat().fontStrikeOut());
    MergeFormat(format);
}

void TxRichEdit::ChangeFontSize(int delta) {
    QTextCharFormat format;
    // A non-positive point size at the cursor falls back to the widget font's size. For example,
    // 10 pt with delta -1 gives 9, and 1 pt stays at 1 because of the lower clamp.
    const qreal size = currentFont().pointSizeF() > 0 ? currentFont().pointSizeF() : font().pointSizeF();
    format.setFontPointSize(qMax(1.0, size + delta));
    MergeFormat(format);
}

void TxRichEdit::ChangeIndent(int delta) {
    QTextCursor cursor = textCursor();
    QTextBlockFormat format = cursor.blockFormat();
    // The indent level never drops below 0; each step is one indent level of the document.
    format.setIndent(qMax(0, format.indent() + delta));
    cursor.setBlockFormat(format);
}

void TxRichEdit::SetListStyle(QTextListFormat::Style style) {
    QTextCursor cursor = textCursor();
    // Choosing the style of the current list again removes the block from that list, so the item
    // works as a toggle. A different style or no list makes a new list with createList.
    if (QTextList* list = cursor.currentList(); list && list->format().style() == style) {
        list->remove(cursor.block());
        QTextBlockFormat format = cursor.blockFormat();
        // The indent is reset to 0 after the block leaves the list.
        format.setIndent(0);
        cursor.setBlockFormat(format);
        return;
    }
    cursor.createList(style);
}

} // namespace tp::controls
