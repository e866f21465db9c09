/*
 * Builds a plain-text MIME message and sends it over SMTP with libcurl. Header values are forced
 * onto one line, and text that is not ASCII becomes an RFC 2047 encoded word. The address list is
 * parsed once for the To header and again in send for the envelope recipients. send formats the
 * whole message in memory, and libcurl pulls it through readPayload, which advances an offset in a
 * Payload kept on send's stack for the whole of curl_easy_perform. Errors are kept in m_error,
 * which each send clears first.
 */
#include "SmtpMailer.h"

#include <QDateTime>
#include <QUuid>
#include <curl/curl.h>
#include <memory>

namespace tp::sys {

namespace {

// A header value on one line: line breaks inside would start a new header.
QString oneLine(QString s) {
    // CR LF is replaced first, so it turns into one space instead of two.
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    return s;
}

// Printable ASCII only: a tab or any other control character counts as non-ASCII and forces
// encoding.
bool isAscii(const QString& s) {
    for (QChar c : s) {
        if (c.unicode() > 126 || c.unicode() < 32)
            return false;
    }
    return true;
}

// An encoded word (RFC 2047) when the text is not plain ASCII.
QByteArray headerText(const QString& text) {
    const QString line = oneLine(text);
    if (isAscii(line))
        return line.toUtf8();
    // The whole UTF-8 line is base64-encoded as one word: "Zürich" becomes
    // =?UTF-8?B?WsO8cmljaA==?=.
    return "=?UTF-8?B?" + line.toUtf8().toBase64() + "?=";
}

QByteArray displayName(const QString& name) {
    const QString line = oneLine(name);
    if (!isAscii(line))
        return headerText(line);
    // ASCII names are quoted. Backslashes are escaped before quotes, so the backslashes added for
    // quotes are not doubled: Ann "A" becomes "Ann \"A\"".
    QString quoted = line;
    quoted.replace(u'\\', QLatin1String("\\\\"));
    quoted.replace(u'"', QLatin1String("\\\""));
    return '"' + quoted.toUtf8() + '"';
}

struct Payload {
    QByteArray data;
    qsizetype offset = 0;
};

// libcurl read callback: copies at most size * count bytes from the offset. Once everything is
// sent it returns 0, which ends the upload.
size_t readPayload(char* buffer, size_t size, size_t count, void* user) {
    auto* payload = static_cast<Payload*>(user);
    const size_t room = size * count;
    const size_t left = size_t(payload->data.size() - payload->offset);
    const size_t n = std::min(room, left);
    memcpy(buffer, payload->data.constData() + payload->offset, n);
    payload->offset += qsizetype(n);
    return n;
}

// curl_global_init runs once per process, on the first send; a static initializer makes concurrent
// first calls wait for one another.
void initCurlOnce() {
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

} // namespace

QStringList ParseAddressList(const QString& list) {
    // Split at commas and semicolons outside quoted names and angle brackets.
    QStringList parts;
    QString current;
    bool quoted = false;
    bool angled = false;
    // A quote toggles only outside angle brackets, and a bracket counts only outside quotes, so
    // the comma in "Doe, Ann" <a@x> does not split the address.
    for (QChar c : list) {
        if (c == u'"' && !angled)
            quoted = !quoted;
        else if (c == u'<' && !quoted)
            angled = true;
        else if (c == u'>' && !quoted)
            angled = false;
        if ((c == u',' || c == u';') && !quoted && !angled) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    parts << current;

    QStringList out;
    for (const QString& part : parts) {
        QString address = part.trimmed();
        // The last brackets win, so for "a<b>" <c@d> the address is c@d. All spaces are then
        // removed, and empty parts, such as the one after a trailing comma, are dropped.
        const qsizetype open = address.lastIndexOf(u'<');
        const qsizetype close = address.lastIndexOf(u'>');
        if (open >= 0 && close > open)
            address = address.mid(open + 1, close - open - 1);
        address = oneLine(address).remove(u' ');
        if (!address.isEmpty())
            out << address;
    }
    return out;
}

QByteArray FormatMailMessage(const MailMessage& message) {
    QByteArray out;
    const QByteArray from = oneLine(message.fromAddress).trimmed().toUtf8();
    out += "From: ";
    if (!message.fromName.trimmed().isEmpty())
        out += displayName(message.fromName.trimmed()) + " <" + from + ">";
    else
        out += from;
    // The To header carries bare addresses only; display names are not kept.
    out += "\r\nTo: " + ParseAddressList(message.recipients).join(QStringLiteral(", ")).toUtf8();
    out += "\r\nSubject: " + headerText(message.subject);
    out += "\r\nDate: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toUtf8();
    out += "\r\nMessage-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + "@tallyport>";
    out += "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n";
    const QByteArray body = message.body.toUtf8().toBase64();
    // The base64 body is cut into lines of 76 characters, the MIME limit, each ending in CR LF.
    for (qsizetype i = 0; i < body.size(); i += 76)
        out += body.mid(i, 76) + "\r\n";
    return out;
}

SmtpMailer::SmtpMailer(SmtpSettings settings) : m_settings(std::move(settings)) {}

bool SmtpMailer::send(const MailMessage& message) {
    m_error.clear();
    initCurlOnce();
    const QStringList recipients = ParseAddressList(message.recipients);
    if (recipients.isEmpty()) {
        m_error = QStringLiteral("No recipient address.");
        return false;
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        m_error = QStringLiteral("Cannot create the mail client.");
        return false;
    }
    CURL* c = curl.get();
    // Only port 465 selects smtps; every other port starts in plain text.
    const bool implicitTls = m_settings.port == 465;
    const QByteArray url =
        QStringLiteral("%1://%2:%3")
            .arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"), m_settings.host.trimmed())
            .arg(m_settings.port)
            .toUtf8();
    const QByteArray user = m_settings.userName.toUtf8();
    const QByteArray password = m_settings.password.toUtf8();
    const QByteArray from = "<" + oneLine(message.fromAddress).trimmed().toUtf8() + ">";
    const QByteArray caFile = m_settings.caFile.toLocal8Bit();
    // libcurl writes its detailed message here. The buffer stays on the stack through
    // curl_easy_perform.
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    curl_slist* rcpt = nullptr;
    for (const QString& r : recipients)
        rcpt = curl_slist_append(rcpt, ("<" + r.toUtf8() + ">").constData());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> rcptGuard(rcpt, curl_slist_free_all);

    Payload payload{FormatMailMessage(message)};
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(m_settings.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // The read timeout becomes a stall limit: the transfer aborts when it stays below 1 byte per
    // second for that many whole seconds, at least 1. So 15000 ms gives 15 s and 500 ms gives 1 s.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(std::max(1, m_settings.readTimeoutMs / 1000)));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    // STARTTLS is required when a login is given and only attempted otherwise.
    if (!implicitTls)
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(user.isEmpty() ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readPayload);
    curl_easy_setopt(c, CURLOPT_READDATA, &payload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        // Prefers libcurl's detailed buffer and falls back to the generic text for the error code.
        m_error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc)).trimmed();
        if (rc == CURLE_USE_SSL_FAILED && !user.isEmpty())
            m_error +=
                QStringLiteral(" (the server offers no secure connection; a login is sent only over one)");
        return false;
    }
    return true;
}

} // namespace tp::sys
