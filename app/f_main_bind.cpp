#include "f_main_bind.h"

#include "Secrets.h"

#include <QAbstractButton>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>

namespace tp::app {

namespace {

QString keyOf(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

// The written values of the password keys of a connection-string line, by lower-case key.
QHash<QString, QString> passwordValues(const QString& line) {
    static const QRegularExpression re(
        QStringLiteral(R"((?:^|;)\s*(password|pwd)\s*=\s*("(?:[^"]|"")*"|'(?:[^']|'')*'|[^;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    QHash<QString, QString> values;
    for (auto it = re.globalMatch(line); it.hasNext();) {
        const auto m = it.next();
        values.insert(m.captured(1).toLower(), m.captured(2));
    }
    return values;
}

} // namespace

QString MaskTargetLine(const QString& line) {
    return sys::MaskConnectionStringSecrets(line);
}

QString UnmaskTargetLine(const QString& shown, const QStringList& clearLines) {
    const QString mask = QString::fromLatin1(sys::kSecretMask);
    if (!shown.contains(mask))
        return shown;
    const QString key = keyOf(shown);
    for (const QString& clear : clearLines) {
        if (key.isEmpty() || keyOf(clear).compare(key, Qt::CaseInsensitive) != 0)
            continue;
        if (MaskTargetLine(clear) == shown)
            return clear;
        const QHash<QString, QString> values = passwordValues(clear);
        static const QRegularExpression masked(
            QStringLiteral(R"((?<=^|;)(\s*(password|pwd)\s*=\s*)\*\*\*(?=;|$))"),
            QRegularExpression::CaseInsensitiveOption);
        QString out;
        qsizetype from = 0;
        for (auto it = masked.globalMatch(shown); it.hasNext();) {
            const auto m = it.next();
            const auto value = values.constFind(m.captured(2).toLower());
            if (value == values.cend())
                continue;
            out += shown.mid(from, m.capturedStart() - from) + m.captured(1) + *value;
            from = m.capturedEnd();
        }
        return out + shown.mid(from);
    }
    return shown;
}

QStringList TWidgetBinding::MemoLines(const QPlainTextEdit* memo) {
    const QString text = memo->toPlainText();
    if (text.isEmpty())
        return {};
    return text.split(u'\n');
}

void TWidgetBinding::SetMemoLines(QPlainTextEdit* memo, const QStringList& lines) {
    const QString text = lines.join(u'\n');
    if (memo->toPlainText() != text)
        memo->setPlainText(text);
}

void TWidgetBinding::Bind(QLineEdit* edit, propsave::ModelEdit* component) {
    QObject::connect(edit, &QLineEdit::textChanged, [this, component](const QString& text) {
        if (!m_pulling)
            component->SetText(text);
    });
    m_pulls.push_back([edit, component] {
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
    m_pulling = true;
    for (const auto& pull : m_pulls)
        pull();
    m_pulling = false;
}

} // namespace tp::app
