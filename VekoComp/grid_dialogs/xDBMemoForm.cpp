/*
 * Shows one field of the dataset's current record in a TxMemoEx box, with menus for Enter, Tab,
 * wrapping and font. The text and null state read in the constructor form the baseline (m_shown,
 * m_wasNull) that Changed compares against. Save writes a changed text through WriteFieldValue and
 * then moves the baseline. Closing goes through done, which saves first. AskFont and AskQuestion
 * are replaceable function members.
 */
#include "xDBMemoForm.h"

#include "DbError.h"
#include "DialogParts.h"
#include "Field.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "xImprovedCompsMemo.h"

#include <QFontDialog>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QVBoxLayout>

namespace tp::grid {

TxDBMemoForm::TxDBMemoForm(db::QueryDataSet& dataSet, db::Field& field, bool readOnly, QWidget* parent)
    : QDialog(parent), m_dataSet(dataSet), m_field(field) {
    setObjectName(QStringLiteral("xDBMemoForm"));
    setWindowTitle(field.displayLabel());
    resize(480, 320);
    // These defaults can be replaced after construction; ChooseFont checks AskFont before calling
    // it.
    AskFont = [this](QFont& font) {
        bool ok = false;
        font = QFontDialog::getFont(&ok, font, this);
        return ok;
    };
    AskQuestion = [this](const QString& question) {
        return QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
    };

    auto* menu = new QMenuBar(this);
    QMenu* properties = menu->addMenu(tr("Properties"));
    const auto addCheck = [properties](const QString& caption, bool on) {
        QAction* action = properties->addAction(caption);
        action->setCheckable(true);
        action->setChecked(on);
        return action;
    };
    // Wants Enter starts on; Wants Tabs starts off to match setTabChangesFocus(true) below.
    m_wantsEnter = addCheck(tr("Wants Enter"), true);
    m_wantsTabs = addCheck(tr("Wants Tabs"), false);
    m_wrapLines = addCheck(tr("Wrap lines"), true);
    QMenu* window = menu->addMenu(tr("Window"));
    connect(window->addAction(tr("Font...")), &QAction::triggered, this, &TxDBMemoForm::ChooseFont);

    m_memo = new controls::TxMemoEx(this);
    m_memo->setObjectName(QStringLiteral("mMemo"));
    m_memo->setAccessibleName(field.displayLabel());
    m_memo->setTabChangesFocus(true);
    m_memo->installEventFilter(this);
    connect(m_wantsTabs, &QAction::toggled, m_memo, [this](bool on) { m_memo->setTabChangesFocus(!on); });
    connect(m_wrapLines, &QAction::toggled, m_memo, [this](bool on) { m_memo->SetWordWrap(on); });
    // The memo's own popup switches wrapping too; the menu shows the box's state.
    connect(properties, &QMenu::aboutToShow, this, [this] { m_wrapLines->setChecked(m_memo->WordWrap()); });

    // A value that cannot be read leaves the box empty, and then nothing is written back.
    bool readable = true;
    try {
        // If either read throws DbError, the box is left empty and read-only, so Changed stays
        // false and nothing is written.
        m_wasNull = field.isNull();
        m_shown = field.asString();
    } catch (const db::DbError&) {
        readable = false;
        m_shown.clear();
    }
    m_memo->setPlainText(m_shown);
    m_memo->setReadOnly(readOnly || !readable);
    // Set directly because toggled never fired for the initially checked "Wrap lines".
    m_memo->SetWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(menu);
    layout->addWidget(m_memo);
}

bool TxDBMemoForm::Changed() const {
    // A read-only box never counts as changed, so Save writes nothing for read-only fields or
    // unreadable values.
    return !m_memo->isReadOnly() && m_memo->toPlainText() != m_shown;
}

bool TxDBMemoForm::Save(QString* error) {
    if (!Changed())
        return true;
    const QString text = m_memo->toPlainText();
    // An emptied box gives back the null it showed, or an empty text where the field takes no null.
    const QVariant value = text.isEmpty() && m_wasNull && !m_field.required() ? QVariant() : QVariant(text);
    // While the record is being edited already, its own post writes the text with the rest.
    const QString refused = WriteFieldValue(m_dataSet, m_field, value);
    // WriteFieldValue returns the refusal text, or empty on success.
    if (!refused.isEmpty()) {
        if (error)
            *error = refused;
        return false;
    }
    // Moving the baseline makes a later Save, or the one in done, find nothing to write.
    m_shown = text;
    m_wasNull = value.isNull();
    return true;
}

void TxDBMemoForm::done(int result) {
    QString error;
    // A refused save keeps the dialog open unless the user agrees to close without saving.
    if (!Save(&error) &&
        !AskQuestion(tr("The text could not be saved:\n%1\n\nClose without saving?").arg(error)))
        return;
    QDialog::done(result);
}

bool TxDBMemoForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_memo && event->type() == QEvent::KeyPress && !m_wantsEnter->isChecked()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Without "Wants Enter" only Ctrl+Enter starts a new line.
            if (key->modifiers().testFlag(Qt::ControlModifier) && !m_memo->isReadOnly())
                m_memo->textCursor().insertBlock();
            // The event is stopped here, so neither the memo nor the dialog sees a plain Enter.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TxDBMemoForm::ChooseFont() {
    QFont font = m_memo->font();
    if (AskFont && AskFont(font))
        m_memo->setFont(font);
}

} // namespace tp::grid
