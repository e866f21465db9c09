#pragma once
// Mails the log pane after a run: always, only after an error, or never; "Test Email" sends at once.

#include <QString>
#include <QStringList>

namespace tp::app {

class LogPane;

enum class SendMode { Never, Always, OnError };

struct MailOptions {
    QString server; // "Address:"
    QString port;   // "Port:" as typed; 25 when empty or not a number
    QString login;
    QString password; // clear text (decrypted by the caller)
    QString sendTo;   // "Recepient (list):"
    QString fromAddress;
    QString fromName;
    SendMode mode = SendMode::Never;
    QString subjectAlways;
    QString subjectError;
    QString caFile; // certificate authorities to trust instead of the system's
};

// The port to connect to for the text of the port field.
int MailPort(const QString& portField);

// The subject for a run (SendLogMail steps 4): the error subject after an error when it is not empty,
// else the other one; "TEST " in front for the test link.
QString MailSubject(const MailOptions& options, bool wasError, bool test);

// Sends the log by the options (SendLogMail); logs "Log sent to address …" or the sending error into the
// pane. The body is the pane's lines as they stand when it is called.
enum class MailResult { NotSent, Sent, Failed };
MailResult SendLogMail(const MailOptions& options, bool test, bool wasError, LogPane& log);

} // namespace tp::app
