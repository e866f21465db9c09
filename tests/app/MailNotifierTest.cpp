/*
 * Tests the mail step against a local SMTP sink. Two pure helpers choose the subject and the port.
 * SendLogMail decides from the mode whether to send, mails the pane's lines and reports the
 * outcome in the pane. Tests that need the sink are skipped when it cannot start.
 */
#include "MailNotifier.h"
#include "RunLog.h"
#include "SmtpSink.h"

#include <gtest/gtest.h>

using namespace tp::app;

namespace {

// Only the port and the send mode differ between calls; every mail goes to the sink on loopback.
MailOptions optionsFor(int port, SendMode mode) {
    MailOptions o;
    o.server = "127.0.0.1";
    o.port = QString::number(port);
    o.sendTo = "ops@example.org";
    o.fromAddress = "tallyport@example.org";
    o.fromName = "Tallyport";
    o.mode = mode;
    o.subjectAlways = "Import done";
    o.subjectError = "Import FAILED";
    return o;
}

TEST(MailNotifier, SubjectAndPortRules) {
    MailOptions o = optionsFor(25, SendMode::Always);
    EXPECT_EQ(MailSubject(o, false, false), "Import done");
    EXPECT_EQ(MailSubject(o, true, false), "Import FAILED");
    // A test run puts "TEST " in front of the subject. MailSubject takes the error flag before the
    // test flag.
    EXPECT_EQ(MailSubject(o, true, true), "TEST Import FAILED");
    // Without an error subject, a failed run falls back to the normal subject. A blank or
    // non-numeric port gives 25, and spaces around a number are ignored.
    o.subjectError.clear();
    EXPECT_EQ(MailSubject(o, true, false), "Import done");
    EXPECT_EQ(MailPort("abc"), 25);
    EXPECT_EQ(MailPort(""), 25);
    EXPECT_EQ(MailPort(" 587 "), 587);
}

TEST(MailNotifier, SendsThePaneByTheChosenMode) {
    tp::test::SmtpSink sink({});
    if (!sink.started())
        GTEST_SKIP() << sink.reason().toStdString();
    LogPane log;
    log.AddLog("Import started.");
    log.AddLog("Import finished.");

    // SendLogMail takes the test flag before the error flag. OnError without an error sends
    // nothing, and Never on a real run with an error sends nothing, so the pane keeps its two
    // lines.
    SendLogMail(optionsFor(sink.port(), SendMode::OnError), false, false, log);
    SendLogMail(optionsFor(sink.port(), SendMode::Never), false, true, log);
    EXPECT_EQ(log.lines().size(), 2);

    // A successful send adds a line naming the recipient to the pane.
    SendLogMail(optionsFor(sink.port(), SendMode::OnError), false, true, log);
    ASSERT_EQ(log.lines().size(), 3);
    EXPECT_EQ(log.lines().back(), "Log sent to address \"ops@example.org\".");
    // A test run sends even in Never mode. Its body already ends with the line logged by the
    // earlier send, so the body is the pane as it stands at sending, each line ended with CR LF.
    SendLogMail(optionsFor(sink.port(), SendMode::Never), true, false, log);

    const auto mails = sink.messages(2);
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(tp::test::MailHeader(mails[0], "Subject"), "Import FAILED");
    EXPECT_EQ(tp::test::MailBody(mails[0]), "Import started.\r\nImport finished.\r\n");
    EXPECT_EQ(tp::test::MailHeader(mails[1], "Subject"), "TEST Import done");
    EXPECT_TRUE(tp::test::MailBody(mails[1]).endsWith("Log sent to address \"ops@example.org\".\r\n"));
}

TEST(MailNotifier, AFailureIsOneLogLine) {
    LogPane log;
    // Nothing is expected to listen on port 1, so sending fails and the failure becomes one pane
    // line.
    MailOptions o = optionsFor(1, SendMode::Always);
    SendLogMail(o, false, false, log);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().front().startsWith("Error during sending of log. "));
    // With no recipient the call adds no line, so the count stays at 1.
    o.sendTo.clear();
    SendLogMail(o, false, false, log);
    EXPECT_EQ(log.lines().size(), 1);
}

} // namespace
