/*
 * Dialog for editing a connection string as plain text without showing its passwords. The text box
 * gets the string with secrets masked while m_original keeps it in clear. ConnectionString puts
 * each untouched mask back from m_original, so Changed, TestConnection and Edit all work on the
 * string with its real passwords. A provider picker replaces the text with a template, and the
 * Test button opens a short-lived connection and shows the outcome with passwords masked in any
 * error text.
 */
#include "ConnectionStringEditor.h"

#include "Connection.h"
#include "ConnectionStringParser.h"
#include "Secrets.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tp::connect {

namespace {

// The password parts of a connection string, by lower-case key.
QHash<QString, sys::ConnectionStringPart> passwordParts(const QString& text) {
    // Keyed by lower-case key so look-ups ignore case; with a key written twice, the later part
    // replaces the earlier one.
    QHash<QString, sys::ConnectionStringPart> parts;
    const auto parsed = sys::ConnectionString::parseLenient(text);
    for (const sys::ConnectionStringPart& part : parsed.parts()) {
        if (sys::IsSecretKey(part.key))
            parts.insert(part.key.toLower(), part);
    }
    return parts;
}

} // namespace

QString RestoreMaskedPasswords(const QString& shown, const QString& clear) {
    const QHash<QString, sys::ConnectionStringPart> clearParts = passwordParts(clear);
    const QString mask = QString::fromLatin1(sys::kSecretMask);
    QString out;
    qsizetype from = 0;
    // A masked value is replaced by the clear value as it was written, quotes or braces included.
    const auto parsed = sys::ConnectionString::parseLenient(shown);
    for (const sys::ConnectionStringPart& part : parsed.parts()) {
        const auto found = clearParts.constFind(part.key.toLower());
        // Only a secret part whose value is exactly the mask, and whose key has a clear value, is
        // replaced; a retyped password or a new key is kept as typed. Shown "User
        // ID=a;Password=***" with clear "Password='x;y'" gives "User ID=a;Password='x;y'".
        if (!sys::IsSecretKey(part.key) || part.inner != mask || found == clearParts.cend())
            continue;
        out += QStringView(shown).mid(from, part.begin - from);
        out += QStringView(clear).mid(found->begin, found->end - found->begin);
        from = part.end;
    }
    // Text after the last replaced part is copied unchanged, so a string without masks comes back
    // exactly as shown.
    out += QStringView(shown).mid(from);
    return out;
}

QString MaskPasswordsInMessage(const QString& message, const QString& connectionString) {
    // General masking runs first; each password of the string is then replaced wherever the
    // message repeats it, including outside key=value form.
    QString out = sys::MaskConnectionStringSecrets(message);
    const QString mask = QString::fromLatin1(sys::kSecretMask);
    for (const sys::ConnectionStringPart& part : passwordParts(connectionString)) {
        const QString written = connectionString.mid(part.begin, part.end - part.begin);
        // The written form, quotes included, is replaced before the bare value, so a quoted
        // occurrence is masked whole; blank values and the mask itself are skipped because they
        // would match unrelated text or the mask already there.
        for (const QString& value : {written, part.inner}) {
            if (!value.trimmed().isEmpty() && value != mask)
                out.replace(value, mask);
        }
    }
    return out;
}

// This order is the picker's order after its placeholder at index 0.
QStringList ConnectionStringEditor::Providers() {
    return {QStringLiteral("SQLite"),
            QStringLiteral("PostgreSQL"),
            QStringLiteral("MySQL/MariaDB"),
            QStringLiteral("ODBC"),
            QStringLiteral("Microsoft.ACE.OLEDB.12.0"),
            QStringLiteral("Microsoft.Jet.OLEDB.4.0")};
}

QString ConnectionStringEditor::ProviderTemplate(const QString& provider) {
    static const QHash<QString, QString> templates = {
        {QStringLiteral("SQLite"), QStringLiteral("Provider=SQLite;Data Source=")},
        {QStringLiteral("PostgreSQL"),
         QStringLiteral("Provider=PostgreSQL;Server=localhost;Port=5432;Database=;User ID=;Password=")},
        {QStringLiteral("MySQL/MariaDB"),
         QStringLiteral("Provider=MariaDB;Server=localhost;Port=3306;Database=;User ID=;Password=")},
        {QStringLiteral("ODBC"), QStringLiteral("Provider=MSDASQL;DSN=;UID=;PWD=")},
        {QStringLiteral("Microsoft.ACE.OLEDB.12.0"),
         QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=;Extended Properties=\"Excel 12.0 "
                        "Xml;HDR=YES\"")},
        {QStringLiteral("Microsoft.Jet.OLEDB.4.0"),
         QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=")},
    };
    // An unknown provider gives an empty string, which InsertProvider ignores.
    return templates.value(provider);
}

ConnectionStringEditor::ConnectionStringEditor(const QString& connectionString, QWidget* parent)
    : QDialog(parent), m_original(connectionString), m_text(new QPlainTextEdit(this)),
      m_provider(new QComboBox(this)), m_result(new QLabel(this)) {
    setWindowTitle(tr("Connection string"));
    resize(520, 260);

    m_provider->setObjectName(QStringLiteral("cbProvider"));
    m_provider->addItem(tr("(insert a template)"));
    m_provider->addItems(Providers());
    // Index 0 is the placeholder; the picker is reset to it after each choice, so it acts as a
    // one-shot command rather than a setting.
    connect(m_provider, &QComboBox::activated, this, [this](int index) {
        if (index > 0)
            InsertProvider(m_provider->itemText(index));
        m_provider->setCurrentIndex(0);
    });

    m_text->setObjectName(QStringLiteral("mConnectionString"));
    // The box holds only masked secrets; ConnectionString restores them from m_original.
    m_text->setPlainText(sys::MaskConnectionStringSecrets(connectionString));

    auto* test = new QPushButton(tr("Test"), this);
    test->setObjectName(QStringLiteral("btTest"));
    connect(test, &QPushButton::clicked, this, [this] { TestConnection(); });

    m_result->setObjectName(QStringLiteral("lblResult"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(tr("Provider:"), m_provider);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(test);
    testRow->addWidget(m_result, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(tr("Connection string:"), this));
    layout->addWidget(m_text, 1);
    layout->addLayout(testRow);
    layout->addWidget(buttons);
}

QString ConnectionStringEditor::ConnectionString() const {
    // The text is trimmed before the masks are filled back in.
    return RestoreMaskedPasswords(m_text->toPlainText().trimmed(), m_original);
}

bool ConnectionStringEditor::Changed() const {
    // Since masks are restored before comparing, confirming the dialog without edits is not a
    // change.
    return ConnectionString() != m_original;
}

void ConnectionStringEditor::InsertProvider(const QString& provider) {
    const QString text = ProviderTemplate(provider);
    if (!text.isEmpty())
        m_text->setPlainText(text);
}

QString ConnectionStringEditor::TestConnection() {
    const QString text = ConnectionString();
    QString report;
    try {
        // A separate connection with a timeout of 5, opened and closed at once, so a test never
        // touches a connection in use.
        db::Connection connection;
        connection.setConnectionTimeout(5);
        connection.setConnectionString(text);
        connection.open();
        connection.close();
        report = tr("Test connection succeeded.");
    } catch (const std::exception& e) {
        report =
            tr("Test connection failed: %1").arg(MaskPasswordsInMessage(QString::fromUtf8(e.what()), text));
    }
    m_result->setText(report);
    return report;
}

bool ConnectionStringEditor::Edit(QString& connectionString, QWidget* parent) {
    ConnectionStringEditor editor(connectionString, parent);
    // Returns false on cancel or when nothing changed, leaving connectionString as it was.
    if (editor.exec() != QDialog::Accepted || !editor.Changed())
        return false;
    connectionString = editor.ConnectionString();
    return true;
}

} // namespace tp::connect
