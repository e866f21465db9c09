#pragma once
// A loopback SMTP server for tests (common/smtp_sink.py on aiosmtpd): stores accepted messages as files.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tp::test {

class SmtpSink {
public:
    struct Options {
        bool startTls = false;  // offer STARTTLS with a self-signed certificate for 127.0.0.1
        QString user, password; // require this login
    };
    explicit SmtpSink(Options options);
    ~SmtpSink();

    // False (with a reason) when the server could not be started; tests then skip.
    bool started() const { return m_started; }
    QString reason() const { return m_reason; }
    int port() const { return m_port; }
    // The certificate to trust when startTls is on.
    QString certificateFile() const;
    // The raw messages received so far (waits up to timeoutMs for at least `count`).
    QList<QByteArray> messages(int count = 0, int timeoutMs = 3000) const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    bool m_started = false;
    QString m_reason;
    int m_port = 0;
};

// The body text of a stored message (decoded), and one of its headers (decoded).
QString MailBody(const QByteArray& raw);
QString MailHeader(const QByteArray& raw, const QString& name);

} // namespace tp::test
