#pragma once
// ConnectionStringEditor: the dialog that edits a connection string as text, with a provider picker that
// inserts a template and a "Test" button that opens a connection with the text. Passwords are shown as
// "***"; a "***" left in place keeps the password the string had.

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace tp::connect {

class ConnectionStringEditor : public QDialog {
    Q_OBJECT
public:
    explicit ConnectionStringEditor(const QString& connectionString, QWidget* parent = nullptr);

    // The providers of the picker and the template each inserts.
    static QStringList Providers();
    static QString ProviderTemplate(const QString& provider);

    // The edited string with its passwords.
    QString ConnectionString() const;
    // True when the edited string differs from the one given.
    bool Changed() const;
    // Replaces the text by the provider's template.
    void InsertProvider(const QString& provider);
    // Opens a connection with the edited string and returns the report shown under the text: success or
    // the provider's message, passwords as "***".
    QString TestConnection();

    // Shows the dialog; true when the operator confirmed a changed string, which is then in connectionString.
    static bool Edit(QString& connectionString, QWidget* parent = nullptr);

private:
    QString m_original;
    QPlainTextEdit* m_text;
    QComboBox* m_provider;
    QLabel* m_result;
};

// The shown string with each "***" password value replaced by the value of the same key in clear.
QString RestoreMaskedPasswords(const QString& shown, const QString& clear);
// The message with the string's passwords replaced by "***" (also where the message quotes them bare).
QString MaskPasswordsInMessage(const QString& message, const QString& connectionString);

} // namespace tp::connect
