/*
 * Runs a Python SMTP server script as a child process for tests, which saves each received mail as
 * a .eml file in a temporary folder, and reads those files back. The constructor picks a port, can
 * make a self-signed certificate with openssl for STARTTLS, starts the script and waits for it to
 * print READY; on failure it leaves a reason text instead. messages polls the mail folder, and
 * MailHeader and MailBody parse one raw mail.
 */
#include "SmtpSink.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QThread>

namespace tp::test {

namespace {
// Port 0 lets the system choose a free port; the listener closes on return, so the script binds
// that port afterwards.
int freePort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}
} // namespace

SmtpSink::SmtpSink(Options options) {
    QDir(m_dir.path()).mkdir(QStringLiteral("mail"));
    QStringList args{SourceDir() + QStringLiteral("/tests/common/smtp_sink.py")};
    m_port = freePort();
    args << QString::number(m_port) << m_dir.filePath(QStringLiteral("mail"));
    if (options.startTls) {
        QProcess openssl;
        openssl.setStandardOutputFile(QProcess::nullDevice());
        openssl.setStandardErrorFile(QProcess::nullDevice());
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                       m_dir.filePath("key.pem"), "-out", certificateFile()});
        // rc is -1 on timeout or crash, so only a normal exit with code zero counts as success.
        const int rc = openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit
                           ? openssl.exitCode()
                           : -1;
        if (rc != 0) {
            m_reason = QStringLiteral("openssl could not make a certificate");
            return;
        }
        args << "--tls" << certificateFile() << m_dir.filePath("key.pem");
    }
    if (!options.user.isEmpty())
        args << "--auth" << options.user << options.password;
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process.waitForStarted(5000)) {
        m_reason = QStringLiteral("python3 not found");
        return;
    }
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    // Output is gathered until READY appears, ten seconds pass or the process exits, waiting at
    // most 200 ms each round.
    while (!out.contains("READY") && timer.elapsed() < 10000 && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(200);
        out += m_process.readAllStandardOutput();
    }
    m_started = out.contains("READY");
    if (!m_started)
        m_reason = QStringLiteral("the SMTP test server (python3-aiosmtpd) did not start");
}

SmtpSink::~SmtpSink() {
    if (m_process.state() == QProcess::Running) {
        // Closing stdin is tried first; if the process is still running after three seconds, it is
        // killed.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
    }
}

QString SmtpSink::certificateFile() const {
    return m_dir.filePath(QStringLiteral("cert.pem"));
}

QList<QByteArray> SmtpSink::messages(int count, int timeoutMs) const {
    QElapsedTimer timer;
    timer.start();
    QDir dir(m_dir.filePath(QStringLiteral("mail")));
    QStringList files;
    for (;;) {
        // Files are sorted oldest first by modification time; once the timeout passes, whatever is
        // there is returned, possibly fewer than count.
        files = dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Time | QDir::Reversed);
        if (files.size() >= count || timer.elapsed() > timeoutMs)
            break;
        QThread::msleep(50);
    }
    QList<QByteArray> out;
    for (const QString& f : files)
        out << ReadAll(dir.filePath(f));
    return out;
}

QString MailHeader(const QByteArray& raw, const QString& name) {
    // Only the header block before the first blank line is searched; lines are split on LF and
    // trimmed, which drops the CR.
    const QList<QByteArray> lines = raw.left(raw.indexOf("\r\n\r\n")).split('\n');
    const QByteArray key = name.toLatin1().toLower() + ":";
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (!line.toLower().startsWith(key))
            continue;
        QByteArray value = line.mid(key.size()).trimmed();
        // For =?UTF-8?B?SGk=?= the 10-byte prefix and 2-byte suffix are cut, leaving SGk=, which
        // decodes to Hi.
        if (value.startsWith("=?UTF-8?B?") && value.endsWith("?="))
            return QString::fromUtf8(QByteArray::fromBase64(value.mid(10, value.size() - 12)));
        return QString::fromUtf8(value);
    }
    return QString();
}

QString MailBody(const QByteArray& raw) {
    const qsizetype start = raw.indexOf("\r\n\r\n");
    if (start < 0)
        return QString();
    // The four bytes of the blank line are skipped, so the body starts right after them.
    QByteArray body = raw.mid(start + 4);
    if (MailHeader(raw, QStringLiteral("Content-Transfer-Encoding")).compare("base64", Qt::CaseInsensitive) ==
        0)
        body = QByteArray::fromBase64(body);
    return QString::fromUtf8(body);
}

} // namespace tp::test
