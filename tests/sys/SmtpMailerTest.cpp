/*
 * Tests the SMTP mailer against a local SmtpSink server: address list parsing, plain delivery,
 * refusal to log in without STARTTLS, login with certificate checks, and failure on an unreachable
 * port. Each sink test is skipped when the sink cannot start. The raw mail the sink received is
 * then inspected for header injection and for an exact body round trip of non-ASCII text.
 */
#include "SmtpMailer.h"
#include "SmtpSink.h"

#include <gtest/gtest.h>

using namespace tp::sys;
using tp::test::SmtpSink;

namespace {

MailMessage sampleMessage() {
    MailMessage m;
    m.fromAddress = QStringLiteral("robot@example.org");
    m.fromName = QStringLiteral("Tallyport \u010cesko");
    m.recipients = QStringLiteral("Ann <ann@example.org>; bob@example.org");
    // The CR LF followed by a header line checks that a subject cannot inject a Bcc header; after
    // delivery it is expected folded into one line with a space.
    m.subject = QStringLiteral("Import \u2013 daily\r\nBcc: evil@example.org");
    m.body = QStringLiteral(
        "12.12.2026 08:00:00: Import started.\r\n\u017elu\u0165ou\u010dk\u00fd k\u016f\u0148\r\n");
    return m;
}

SmtpSettings settingsFor(int port, const QString& user = {}, const QString& password = {},
                         const QString& caFile = {}) {
    SmtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.userName = user;
    s.password = password;
    s.caFile = caFile;
    // Both timeouts are five seconds so a stalled sink fails the test instead of hanging it.
    s.connectTimeoutMs = 5000;
    s.readTimeoutMs = 5000;
    return s;
}

TEST(SmtpMailer, ParsesAddressLists) {
    // Commas and semicolons both separate entries, empty entries are dropped, display names are
    // stripped, and a comma inside quotes does not split an entry.
    EXPECT_EQ(ParseAddressList("Ann <ann@x.org>, bob@y.org;; \"C, D\" <c@z.org>"),
              (QStringList{"ann@x.org", "bob@y.org", "c@z.org"}));
    EXPECT_TRUE(ParseAddressList(" , ").isEmpty());
}

TEST(SmtpMailer, DeliversToAPlainServerWithoutLogin) {
    SmtpSink sink({});
    if (!sink.started())
        GTEST_SKIP() << sink.reason().toStdString();
    SmtpMailer mailer(settingsFor(sink.port()));
    ASSERT_TRUE(mailer.send(sampleMessage())) << mailer.errorString().toStdString();
    const auto mails = sink.messages(1);
    ASSERT_EQ(mails.size(), 1);
    const QByteArray& raw = mails.front();
    // The sink records the envelope recipients in this header; they are expected comma-joined in
    // input order.
    EXPECT_EQ(tp::test::MailHeader(raw, "X-Envelope-To"), "ann@example.org,bob@example.org");
    EXPECT_EQ(tp::test::MailHeader(raw, "Subject"),
              QStringLiteral("Import \u2013 daily Bcc: evil@example.org"));
    EXPECT_TRUE(tp::test::MailHeader(raw, "Bcc").isEmpty());
    EXPECT_EQ(tp::test::MailBody(raw), sampleMessage().body);
    EXPECT_TRUE(tp::test::MailHeader(raw, "From").contains("<robot@example.org>"));
}

TEST(SmtpMailer, RefusesToSendALoginWithoutStartTls) {
    SmtpSink sink({false, "u", "p"});
    if (!sink.started())
        GTEST_SKIP() << sink.reason().toStdString();
    SmtpMailer mailer(settingsFor(sink.port(), "u", "p"));
    EXPECT_FALSE(mailer.send(sampleMessage()));
    EXPECT_FALSE(mailer.errorString().isEmpty());
    EXPECT_TRUE(sink.messages(0, 500).isEmpty());
}

TEST(SmtpMailer, LogsInOverStartTlsAndVerifiesTheCertificate) {
    SmtpSink sink({true, "u", "p"});
    if (!sink.started())
        GTEST_SKIP() << sink.reason().toStdString();

    // Without caFile the sink's certificate is not trusted, so the send must fail before the login
    // is sent.
    SmtpMailer untrusted(settingsFor(sink.port(), "u", "p"));
    EXPECT_FALSE(untrusted.send(sampleMessage()));

    SmtpMailer trusted(settingsFor(sink.port(), "u", "p", sink.certificateFile()));
    ASSERT_TRUE(trusted.send(sampleMessage())) << trusted.errorString().toStdString();

    const auto mails = sink.messages(1);
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(tp::test::MailHeader(mails.front(), "X-Auth-User"), "u");
}

TEST(SmtpMailer, UnreachableServerIsAnError) {
    // Nothing is expected to listen on port 1 of the local host.
    SmtpMailer mailer(settingsFor(1));
    EXPECT_FALSE(mailer.send(sampleMessage()));
    EXPECT_FALSE(mailer.errorString().isEmpty());
}

} // namespace
