#include "Secrets.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace tp::sys;

namespace {

class Secrets : public ::testing::Test {
protected:
    void SetUp() override {
        m_keyFile = m_dir.filePath("keys/secret.key");
        qputenv("TALLYPORT_KEY_FILE", m_keyFile.toLocal8Bit());
    }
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
    EXPECT_EQ(DecryptSecret(QStringLiteral("clear from an old file")),
              QStringLiteral("clear from an old file"));
    EXPECT_EQ(EncryptSecret(QString()), QString());
#ifdef Q_OS_UNIX
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(m_keyFile) & others, QFile::Permissions());
    EXPECT_TRUE(QFile::permissions(m_keyFile) & QFile::ReadOwner);
    QFile::setPermissions(m_keyFile,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    EXPECT_THROW(DecryptSecret(stored), std::runtime_error);
    QFile::setPermissions(m_keyFile, QFile::ReadOwner | QFile::WriteOwner);
#endif
    QString damaged = stored;
    damaged[damaged.size() - 3] = damaged.at(damaged.size() - 3) == u'A' ? u'B' : u'A';
    EXPECT_THROW(DecryptSecret(damaged), std::runtime_error);
}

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
         "Extended Properties=\"Excel 8.0;HDR=YES\";Jet OLEDB:Database Password=x"},
    };
    for (const auto& c : cases) {
        const QString in = QString::fromUtf8(c.in);
        EXPECT_EQ(MaskConnectionStringSecrets(in), QString::fromUtf8(c.masked)) << c.in;
        const QString encrypted = EncryptConnectionStringSecrets(in);
        EXPECT_EQ(DecryptConnectionStringSecrets(encrypted), in) << c.in;
        EXPECT_EQ(encrypted == in, QString::fromUtf8(c.masked) == in) << c.in;
    }
}

} // namespace
