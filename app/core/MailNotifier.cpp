/*
 * Builds SMTP settings and a message from the mail options and the log pane, sends it and logs the
 * outcome. MailPort and MailSubject hold the port and subject rules that SendLogMail uses.
 */
#include "MailNotifier.h"

#include "RunLog.h"
#include "SmtpMailer.h"
#include "TextCodec.h"
#include "u_res.h"

namespace tp::app {

int MailPort(const QString& portField) {
    bool ok = false;
    const int port = portField.trimmed().toInt(&ok);
    // "587" gives 587. An empty field, "abc", "0" or "70000" gives 25.
    return ok && port > 0 && port < 65536 ? port : 25;
}

QString MailSubject(const MailOptions& options, bool wasError, bool test) {
    QString subject =
        wasError && !options.subjectError.isEmpty() ? options.subjectError : options.subjectAlways;
    if (test)
        subject = res::TestSubjectPrefix() + subject;
    return subject;
}

MailResult SendLogMail(const MailOptions& options, bool test, bool wasError, LogPane& log) {
    // A test is sent whatever the mode. Otherwise Always sends, and OnError sends only after an
    // error.
    if (!test && !(options.mode == SendMode::Always || (options.mode == SendMode::OnError && wasError)))
        return MailResult::NotSent;
    // With no recipient or no server nothing is sent and nothing is logged.
    if (options.sendTo.trimmed().isEmpty() || options.server.trimmed().isEmpty())
        return MailResult::NotSent;

    sys::SmtpSettings settings;
    settings.host = options.server.trimmed();
    settings.port = MailPort(options.port);
    settings.userName = options.login;
    settings.password = options.password;
    settings.caFile = options.caFile;

    sys::MailMessage message;
    message.fromAddress = options.fromAddress;
    message.fromName = options.fromName;
    message.recipients = options.sendTo;
    message.subject = MailSubject(options, wasError, test);
    // The body is the pane's lines joined with CR LF.
    message.body = sys::JoinLinesCrLf(log.lines());

    sys::SmtpMailer mailer(settings);
    // The pane is told the outcome either way. Only a failed send gives Failed.
    if (mailer.send(message)) {
        log.AddLog(res::LogSent().arg(options.sendTo));
        return MailResult::Sent;
    }
    log.AddLog(res::LogSendError() + u' ' + mailer.errorString());
    return MailResult::Failed;
}

} // namespace tp::app
