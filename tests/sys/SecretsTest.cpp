/*
 * Tests secret storage keyed by the file named in TALLYPORT_KEY_FILE. EncryptSecret gives "enc:"
 * text that DecryptSecret turns back into the original. The connection-string helpers mask or
 * encrypt only the password values. The fixture points the variable at a path in a fresh temporary
 * folder, so each test starts without a key and its first EncryptSecret is expected to create one.
 */
#include "Secrets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace tp::sys;

namespace {

class Secrets : public ::testing::Test {
protected:
    void SetUp() override {
        // The "keys" folder is not made here, so the key is expected to be created together with
        // its folder.
        m_keyFile = m_dir.filePath("keys/secret.key");
        qputenv("TALLYPORT_KEY_FILE", m_keyFile.toLocal8Bit());
    }
    // SetUp sets the variable again before each test, which undoes the redirects made inside
    // AMissingOrUnusableKeyIsReportedAndNeverReplaced.
    void TearDown() override { qunsetenv("TALLYPORT_KEY_FILE"); }
    QTemporaryDir m_dir;
    QString m_keyFile;
};

TEST_F(Secrets, EncryptedValuesReadBackAndTheKeyFileIsPrivate) {
    const QString stored = EncryptSecret(QStringLiteral("p\u00e4ss;word"));
    EXPECT_TRUE(stored.startsWith("enc:"));
    EXPECT_FALSE(stored.contains("word"));
    EXPECT_NE(stored, EncryptSecret(QStringLiteral("p\u00e4ss;word"))); // fresh nonce each time
    EXPECT_EQ(DecryptSecret(stored), QStringLiteral("p\u00e4ss;word"));
    // Text without the "enc:" prefix passes through DecryptSecret unchanged.
    EXPECT_EQ(DecryptSecret(QStringLiteral("clear from an old file")),
              QStringLiteral("clear from an old file"));
    // An empty secret stays empty instead of being encrypted.
    EXPECT_EQ(EncryptSecret(QString()), QString());
#ifdef Q_OS_UNIX
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(m_keyFile) & others, QFile::Permissions());
    EXPECT_TRUE(QFile::permissions(m_keyFile) & QFile::ReadOwner);
    // If group or others can read the key file, decrypting must throw. The next permission change
    // restores owner-only access so the steps that follow still work.
    QFile::setPermissions(m_keyFile,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    EXPECT_THROW(DecryptSecret(stored), std::runtime_error);
    QFile::setPermissions(m_keyFile, QFile::ReadOwner | QFile::WriteOwner);
#endif
    QString damaged = stored;
    // The character three from the end is swapped between 'A' and 'B' so it always changes. The
    // damaged value must throw rather than decrypt to other text.
    damaged[damaged.size() - 3] = damaged.at(damaged.size() - 3) == u'A' ? u'B' : u'A';
    EXPECT_THROW(DecryptSecret(damaged), std::runtime_error);
}

// Only values under password keys are masked, inside their original quotes or braces. A
// "Password=" inside a quoted Data Source value is left alone, and so is an empty password.
TEST_F(Secrets, ConnectionStringPasswordsAreMaskedAndEncryptedInPlace) {
    const struct {
        const char* in;
        const char* masked;
    } cases[] = {
        {"Provider=PostgreSQL;User ID=u;Password=secret;Server=h",
         "Provider=PostgreSQL;User ID=u;Password=***;Server=h"},
        {"PWD=\"a;b\";DSN=x", "PWD=\"***\";DSN=x"},
        {"password = 'it''s' ; x=1", "password = '***' ; x=1"},
        {"Provider=SQLite;Data Source=a.db", "Provider=SQLite;Data Source=a.db"},
        {"Password=;Server=h", "Password=;Server=h"},
        {"Extended Properties=\"Excel 8.0;HDR=YES\";Jet OLEDB:Database Password=x",
         "Extended Properties=\"Excel 8.0;HDR=YES\";Jet OLEDB:Database Password=***"},
        {"Driver={SQLite3};Database=t.db;PWD={se;cret}", "Driver={SQLite3};Database=t.db;PWD={***}"},
        {"Server=h;Password={a}}b;c=d};PWD=\"x=\"\"y;z\"", "Server=h;Password={***};PWD=\"***\""},
        {"Data Source=\"a;Password=b\";Password=c=d", "Data Source=\"a;Password=b\";Password=***"},
    };
    for (const auto& c : cases) {
        const QString in = QString::fromUtf8(c.in);
        EXPECT_EQ(MaskConnectionStringSecrets(in), QString::fromUtf8(c.masked)) << c.in;
        const QString encrypted = EncryptConnectionStringSecrets(in);
        EXPECT_EQ(DecryptConnectionStringSecrets(encrypted), in) << c.in;
        // The encrypted string differs from the input exactly when masking changes it, so strings
        // with no secret or an empty one pass through as they are.
        EXPECT_EQ(encrypted == in, QString::fromUtf8(c.masked) == in) << c.in;
        // Masking an encrypted string gives the same result as masking the clear one.
        EXPECT_EQ(MaskConnectionStringSecrets(encrypted), QString::fromUtf8(c.masked)) << c.in;
    }
}

TEST_F(Secrets, AMissingOrUnusableKeyIsReportedAndNeverReplaced) {
    // Returns the error text, or "<no error>" when nothing is thrown, so a failed expectation
    // shows what happened.
    const auto messageOf = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const std::runtime_error& e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("<no error>");
    };
    const QString stored = EncryptSecret(QStringLiteral("pw"));
    // Moving the key away makes it missing while the value encrypted with it still exists.
    ASSERT_TRUE(QFile::rename(m_keyFile, m_keyFile + ".away"));
    // Decrypting never makes a key; the message names the key file and what to do.
    const QString missing = messageOf([&] { DecryptSecret(stored); });
    EXPECT_TRUE(missing.contains(m_keyFile + "\" does not exist")) << missing.toStdString();
    EXPECT_TRUE(missing.contains("TALLYPORT_KEY_FILE")) << missing.toStdString();
    EXPECT_FALSE(QFile::exists(m_keyFile));
    // While encrypted values need the missing key, no new key takes its place.
    EXPECT_TRUE(messageOf([] { EncryptSecret(QStringLiteral("new")); }).contains("No new key"));
    EXPECT_FALSE(QFile::exists(m_keyFile));
    ASSERT_TRUE(QFile::rename(m_keyFile + ".away", m_keyFile));
    EXPECT_EQ(DecryptSecret(stored), QStringLiteral("pw"));

    // Another key: the value was encrypted with another key.
    qputenv("TALLYPORT_KEY_FILE", m_dir.filePath("other.key").toLocal8Bit());
    EncryptSecret(QStringLiteral("x"));
    EXPECT_TRUE(messageOf([&] { DecryptSecret(stored); }).contains("encrypted with another key"));

    // A key file that is a folder is no key file.
    QDir().mkpath(m_dir.filePath("folder.key"));
    qputenv("TALLYPORT_KEY_FILE", m_dir.filePath("folder.key").toLocal8Bit());
    EXPECT_TRUE(messageOf([&] { DecryptSecret(stored); }).contains("is not a file"));
    EXPECT_TRUE(messageOf([] { EncryptSecret(QStringLiteral("x")); }).contains("is not a file"));
}

} // namespace
