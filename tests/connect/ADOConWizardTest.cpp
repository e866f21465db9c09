/*
 * Tests TADOConWizard: building a connection string from a template by replacing only the file or
 * catalog value, detecting the provider, and connecting to a file by trying the data-link files
 * that match a mask in a folder. They also check the wizard's log, including that passwords are
 * masked. The fixture registers the file providers, writes one CSV file into a temporary folder
 * and points the wizard at an empty udl folder beside it.
 */
#include "ADOConWizard.h"
#include "Connection.h"
#include "FileSourceProvider.h"
#include "TestSupport.h"
#include "TextCodec.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tp::connect;

namespace {

// A data-link file as Windows writes it: UTF-16 LE with a byte-order mark.
void writeUdl(const QString& path, const QString& connectionString) {
    // The text starts with the "[oledb]" header and its comment line before the connection string,
    // so the wizard must skip both to find the string.
    tp::test::WriteAll(
        path, tp::sys::EncodeText("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n" +
                                      connectionString + "\r\n",
                                  tp::sys::TextEncoding::Utf16LE));
}

TEST(ADOConWizard, BuildsFileConnectionStringsFromTemplates) {
    TADOConWizard w;
    // The Data Source value is replaced in place and every other key is kept in its position; the
    // same call also sets ProviderType, which is checked next.
    EXPECT_EQ(w.BuildFileConStr(
                  "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\old.mdb;Persist Security Info=False",
                  "d:\\New.mdb"),
              "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=d:\\New.mdb;Persist Security Info=False");
    EXPECT_EQ(w.ProviderType, TProviderType::ptJET);
    // For the MSDASQL text driver, DBQ gets the file's folder with a trailing "/" rather than the
    // file itself, and DefaultDir is dropped from the result.
    EXPECT_EQ(w.BuildFileConStr("Provider=MSDASQL.1;DBQ=/srv/old;DefaultDir=/srv/old;Driver={Text};",
                                "/data/in/prices.csv"),
              "Provider=MSDASQL.1;DBQ=/data/in/;Driver={Text};");
    EXPECT_EQ(
        w.BuildFileConStr("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=C:\\x.xlsx;Extended "
                          "Properties=\"Excel 12.0 Xml;HDR=YES\"",
                          "/data/Book.xlsx"),
        "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/data/Book.xlsx;Extended Properties=\"Excel 12.0 "
        "Xml;HDR=YES\"");
    // For SQLOLEDB the second argument is a catalog name: Initial Catalog is replaced and the
    // server in Data Source stays.
    EXPECT_EQ(w.BuildFileConStr("Provider=SQLOLEDB;Initial Catalog=old;Data Source=srv;", "sales"),
              "Provider=SQLOLEDB;Initial Catalog=sales;Data Source=srv;");
    // A provider the wizard does not handle gives an empty string.
    EXPECT_EQ(w.BuildFileConStr("Provider=PostgreSQL;Server=h", "/x.db"), "");
    // Here the template comes back unchanged.
    EXPECT_EQ(w.BuildFileConStr("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\old.mdb", "/x.mdb"),
              "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\old.mdb"); // key not followed by ";"

    // Values with braces, quotes, ";" and "=" stay whole: only the file's value changes.
    EXPECT_EQ(w.BuildFileConStr("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"C:\\a;b\\old.mdb\";"
                                "Jet OLEDB:Database Password={p;w=1}}};Extended Properties=\"x=1;y\"",
                                "/data/new;one.mdb"),
              "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/data/new;one.mdb\";"
              "Jet OLEDB:Database Password={p;w=1}}};Extended Properties=\"x=1;y\"");
    // The quotes around the value are removed, and the ";" inside them does not end it.
    EXPECT_EQ(w.GetDBFileFromConStr("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"C:\\a;b\\x.mdb\";"),
              "C:\\a;b\\x.mdb");
    // DefaultDir is dropped even when its quoted value holds a ";", and the braced PWD value stays
    // intact.
    EXPECT_EQ(
        w.BuildFileConStr("Provider=MSDASQL.1;DBQ=/srv/old;DefaultDir=\"/srv/a;b\";PWD={x;y};", "/in/p.csv"),
        "Provider=MSDASQL.1;DBQ=/in/;PWD={x;y};");

    // A leading blank is enough to prevent detection; the next call shows that the key and the
    // provider name are matched in any case.
    w.DetectProviderType(" Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x");
    EXPECT_EQ(w.ProviderType, TProviderType::ptNone);
    w.DetectProviderType("PROVIDER=msdasql;DSN=x");
    EXPECT_EQ(w.ProviderType, TProviderType::ptMSDA);
}

class WizardOnFiles : public ::testing::Test {
protected:
    void SetUp() override {
        tp::db::files::RegisterFileProviders();
        QDir().mkpath(m_dir.filePath("data"));
        tp::test::WriteAll(m_dir.filePath("data/prices.csv"), "Code,Price\nA,1.5\n");
        // The wizard keeps a pointer to m_con. Members are destroyed in reverse order, so w goes
        // before the connection it points to.
        w.ADOConnection = &m_con;
        w.UDLFilePath = m_dir.filePath("udl");
        // Detailed logging produces the "Open UDL File" lines that the tests look for.
        w.LogDetails = true;
        QDir().mkpath(w.UDLFilePath);
    }
    QTemporaryDir m_dir;
    tp::db::Connection m_con;
    TADOConWizard w;
};

TEST_F(WizardOnFiles, TriesTheDataLinkFilesInOrderUntilOneConnects) {
    writeUdl(m_dir.filePath("udl/b_csv.udl"),
             "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\data;Extended "
             "Properties=\"text;HDR=YES;FMT=Delimited\"");
    writeUdl(m_dir.filePath("udl/A_csv.udl"),
             "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=C:\\t.xlsx;Extended Properties=\"Excel 12.0 "
             "Xml;HDR=YES\"");
    writeUdl(m_dir.filePath("udl/c_xls.udl"), "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\t.xls;");
    // The mask takes A_csv.udl and b_csv.udl and leaves c_xls.udl out. The Excel template in A_csv
    // fails on a CSV file, and the Jet text template in b_csv then connects.
    w.UDLFileMask = "*_csv.udl";
    const QString file = m_dir.filePath("data/prices.csv");
    ASSERT_TRUE(w.ConnectToFile(file, true)) << w.LogText.join('\n').toStdString();
    const QString log = w.LogText.join('\n');
    // Comparing the positions of the two "Open UDL File" lines proves that A_csv was tried first.
    const qsizetype a = log.indexOf("Open UDL File: " + m_dir.filePath("udl/A_csv.udl"));
    const qsizetype b = log.indexOf("Open UDL File: " + m_dir.filePath("udl/b_csv.udl"));
    ASSERT_GE(a, 0);
    ASSERT_GT(b, a);
    // The error between the two lines belongs to the failed A_csv attempt.
    EXPECT_TRUE(log.mid(a, b - a).contains("ADO ERROR: "));
    EXPECT_FALSE(log.contains("c_xls.udl"));
    EXPECT_TRUE(log.endsWith("CONNECTED. \n***"));
    // The text driver treats the folder as the database, so the CSV file appears as a table whose
    // name keeps its extension.
    EXPECT_EQ(m_con.tableNames(), QStringList{"prices.csv"});
    // The connected file is the folder with a trailing "/", as it was written into DBQ.
    EXPECT_EQ(w.ConnectedFile(), m_dir.filePath("data") + "/");

    // With a connection string in place, it is the first template.
    w.LogText.clear();
    // No file matches this mask, yet connecting succeeds because the connection string from the
    // last success is tried first, so no data-link file is opened.
    w.UDLFileMask = "*_none.udl";
    ASSERT_TRUE(w.ConnectToFile(file, true));
    EXPECT_FALSE(w.LogText.join('\n').contains("Open UDL File"));
    w.Disconnect();
    // Disconnect logs its own line and closes the shared connection.
    EXPECT_EQ(w.LogText.last(), "DISCONNECTED. ");
    EXPECT_FALSE(m_con.isConnected());
}

TEST_F(WizardOnFiles, NoMatchingDataLinkFileIsLoggedAndPasswordsAreMasked) {
    w.UDLFileMask = "*_mdb.udl";
    // With no matching data-link file, the wizard returns false and logs the searched folder with
    // its trailing "/".
    EXPECT_FALSE(w.ConnectToFile(m_dir.filePath("data/x.mdb"), true));
    EXPECT_TRUE(w.LogText.contains("No UDL File in directory " + m_dir.filePath("udl") + "/"));

    w.OnGetDBFilePassword = [](QObject*, QString&, QString& password) { password = "from-callback"; };
    // Nothing listens on port 1 and the timeout is one second, so the attempt fails quickly. The
    // logged string shows "***" in place of the password, and the last log line is "***".
    EXPECT_FALSE(
        w.ConnectToStr("Provider=PostgreSQL;Server=127.0.0.1;Port=1;Password=hunter2;Connect Timeout=1"));
    const QString log = w.LogText.join('\n');
    EXPECT_FALSE(log.contains("hunter2"));
    EXPECT_TRUE(log.contains("Password=***"));
    EXPECT_TRUE(log.contains("ADO ERROR: "));
    EXPECT_EQ(w.LogText.last(), "***");

    w.LogText.clear();
    // The Jet key "Jet OLEDB:Database Password" is masked the same way when connecting to a
    // missing file fails.
    EXPECT_FALSE(w.ConnectToStr("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                m_dir.filePath("data/none.mdb") + ";Jet OLEDB:Database Password=s3cret"));
    EXPECT_FALSE(w.LogText.join('\n').contains("s3cret"));
    EXPECT_TRUE(w.LogText.join('\n').contains("Jet OLEDB:Database Password=***"));
}

} // namespace
