/*
 * Connects each main-window widget to one model component in two directions. A Qt change signal
 * writes an operator's edit into the component, and a stored pull closure copies the component's
 * value back into the widget. Pull runs every closure with m_pulling set, so the change signals
 * its setText, setChecked and setPlainText calls fire are ignored and no value goes back into the
 * model. The target memo shows masked lines and, on each edit, rebuilds clear lines from what is
 * shown plus the previous clear lines.
 */
#include "f_main_bind.h"

#include "ConnectionStringEditor.h"
#include "Secrets.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace tp::app {

namespace {

// The text before the first '=', so "Password=a=b" gives "Password"; a line without '=' gives an
// empty key.
QString keyOf(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

} // namespace

QString MaskTargetLine(const QString& line) {
    return sys::MaskConnectionStringSecrets(line);
}

QString UnmaskTargetLine(const QString& shown, const QStringList& clearLines) {
    const QString mask = QString::fromLatin1(sys::kSecretMask);
    // A line without the mask is kept exactly as typed, including any new password.
    if (!shown.contains(mask))
        return shown;
    const QString key = keyOf(shown);
    for (const QString& clear : clearLines) {
        // Only the first clear line whose key matches, ignoring case, is used; an empty key
        // matches nothing, so such a line comes back as shown.
        if (key.isEmpty() || keyOf(clear).compare(key, Qt::CaseInsensitive) != 0)
            continue;
        // An unchanged line masks to exactly what is shown, so the clear line is returned whole;
        // otherwise the masked passwords are put back from the clear line into the edited text.
        if (MaskTargetLine(clear) == shown)
            return clear;
        return connect::RestoreMaskedPasswords(shown, clear);
    }
    return shown;
}

QStringList TWidgetBinding::MemoLines(const QPlainTextEdit* memo) {
    const QString text = memo->toPlainText();
    // Splitting an empty text would give one empty line instead of none.
    if (text.isEmpty())
        return {};
    return text.split(u'\n');
}

void TWidgetBinding::SetMemoLines(QPlainTextEdit* memo, const QStringList& lines) {
    const QString text = lines.join(u'\n');
    // Setting only on a difference keeps the cursor where it is and emits no textChanged when
    // nothing changed.
    if (memo->toPlainText() != text)
        memo->setPlainText(text);
}

void TWidgetBinding::Bind(QLineEdit* edit, propsave::ModelEdit* component) {
    QObject::connect(edit, &QLineEdit::textChanged, [this, component](const QString& text) {
        if (!m_pulling)
            component->SetText(text);
    });
    m_pulls.push_back([edit, component] {
        // Compared first so a pull does not reset the text and cursor of an edit that already
        // shows the model's value.
        if (edit->text() != component->Text())
            edit->setText(component->Text());
    });
}

void TWidgetBinding::Bind(QLineEdit* edit, SecretEdit* component) {
    edit->setEchoMode(QLineEdit::Password);
    QObject::connect(edit, &QLineEdit::textChanged, [this, component](const QString& text) {
        if (!m_pulling)
            component->SetClearText(text);
    });
    m_pulls.push_back([edit, component] {
        if (edit->text() != component->ClearText())
            edit->setText(component->ClearText());
    });
}

void TWidgetBinding::Bind(QAbstractButton* box, propsave::ModelCheckBox* component) {
    QObject::connect(box, &QAbstractButton::toggled, [this, component](bool on) {
        if (!m_pulling)
            component->SetChecked(on);
    });
    m_pulls.push_back([box, component] { box->setChecked(component->Checked()); });
}

void TWidgetBinding::Bind(QAbstractButton* radio, propsave::ModelRadioButton* component) {
    QObject::connect(radio, &QAbstractButton::toggled, [this, component](bool on) {
        if (!m_pulling)
            component->SetChecked(on);
    });
    m_pulls.push_back([radio, component] {
        // An exclusive group cannot clear its checked button; only a check mark is shown from the model.
        if (component->Checked())
            radio->setChecked(true);
    });
}

void TWidgetBinding::Bind(QPlainTextEdit* memo, propsave::ModelMemo* component) {
    QObject::connect(memo, &QPlainTextEdit::textChanged, [this, memo, component] {
        if (!m_pulling)
            component->SetLines(MemoLines(memo));
    });
    m_pulls.push_back([memo, component] { SetMemoLines(memo, component->Lines()); });
}

void TWidgetBinding::Bind(QPlainTextEdit* memo, TargetMemo* component) {
    QObject::connect(memo, &QPlainTextEdit::textChanged, [this, memo, component] {
        if (m_pulling)
            return;
        // Read before SetClearLines replaces them, since these lines hold the passwords that the
        // "***" marks stand for.
        const QStringList previous = component->ClearLines();
        QStringList lines;
        for (const QString& shown : MemoLines(memo))
            lines << UnmaskTargetLine(shown, previous);
        component->SetClearLines(lines);
    });
    m_pulls.push_back([memo, component] {
        QStringList shown;
        for (const QString& line : component->ClearLines())
            shown << MaskTargetLine(line);
        SetMemoLines(memo, shown);
    });
}

void TWidgetBinding::Pull() {
    // While set, every change handler returns early, so a pull never writes a value back into the
    // model.
    m_pulling = true;
    for (const auto& pull : m_pulls)
        pull();
    m_pulling = false;
}

} // namespace tp::app
