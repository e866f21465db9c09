#pragma once
// Sends one plain-text message through an SMTP server. Transport security: port 465 is implicit TLS;
// on other ports STARTTLS is required whenever a login is given (a password never travels in the clear)
// and used when the server offers it otherwise. Certificates and host names are verified.

#include <QString>
#include <QStringList>

namespace tp::sys {

struct SmtpSettings {
    QString host;
    int port = 25;
    QString userName;
    QString password;
    int connectTimeoutMs = 15000;
    int readTimeoutMs = 15000;
    QString caFile; // certificate authorities to trust instead of the system's (empty: the system's)
};

struct MailMessage {
    QString fromAddress;
    QString fromName;
    QString recipients; // an address list separated by commas or semicolons
    QString subject;
    QString body; // plain text, sent as UTF-8
};

// The bare addresses of an address list ("Ann <ann@x.org>, bob@y.org" -> ann@x.org, bob@y.org).
QStringList ParseAddressList(const QString& list);

// The message as it goes over the wire: headers and a base64 body, CR LF line ends.
QByteArray FormatMailMessage(const MailMessage& message);

class SmtpMailer {
public:
    explicit SmtpMailer(SmtpSettings settings);
    // Sends the message; false with errorString() set when anything fails.
    bool send(const MailMessage& message);
    QString errorString() const { return m_error; }

private:
    SmtpSettings m_settings;
    QString m_error;
};

} // namespace tp::sys
