/*
 * Drives TMainModel through whole scenarios inside a program home of its own. The scenarios cover
 * listing, finding, creating and saving configurations, imports with SQL before and after, batch
 * files, aborts, mail, password encryption and choosing a target table. The fixture prepares an
 * SQLite database with source, destination and run-log tables. It writes configuration files in
 * the section and item layout the model reads. Results are checked through the model's log pane,
 * the messages list the home collects, the database rows, and the files under log and config.
 */
#include "MainModel.h"
#include "AppDir.h"
#include "Messages.h"
#include "ProgramHome.h"
#include "Secrets.h"
#include "SmtpSink.h"
#include "TestSupport.h"
#include "TextCodec.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace tp::app;

namespace {

// A program directory of its own, with a target database and a source table in it.
class MainModelTest : public ::testing::Test {
protected:
    // The tables exist before any model is built. src holds two rows, so a full import adds 2, and
    // runlog takes the rows that the SQL before and after the import inserts.
    void SetUp() override {
        tp::db::Connection con(targetConnection());
        con.open();
        con.execute("CREATE TABLE dest (Code TEXT, Name TEXT)");
        con.execute("CREATE TABLE src (Code TEXT, Name TEXT)");
        con.execute("INSERT INTO src VALUES ('A1', 'Anna'), ('B2', 'Boris')");
        con.execute("CREATE TABLE runlog (Stage TEXT, Total INTEGER)");
    }
    // The target and the source both point at the one data.db inside the home.
    QString targetConnection() const {
        return QStringLiteral("Provider=SQLite;Data Source=%1").arg(m_home.filePath("data.db"));
    }
    // Definition kept inside the mSetting memo. It holds the rgTyp choice, the field names Code
    // and Name, and a [SourceData] section that reads src from the same database.
    QStringList definitionLines() const {
        return {"[xLoadwellForm.rgTyp]",
                "ItemIndex=0",
                "[xLoadwellForm.sb1cb0_nostore]",
                "Text=Code",
                "[xLoadwellForm.sb1cb1_nostore]",
                "Text=Name",
                "[SourceData]",
                "ConnectionString=" + targetConnection(),
                "TableName=src",
                "SelectCmd=SELECT * FROM src WHERE 1=1"};
    }
    // Writes a configuration file as an operator would, section by section.
    void writeConfiguration(const QString& name, const QStringList& extraLines, const QString& target = {}) {
        // Each memo becomes a [Main.<name>] section with ItemsCount and numbered ItemN entries.
        // The extra lines are appended as they are, so a test can add whole sections of its own.
        QStringList lines;
        auto memo = [&](const QString& section, const QStringList& items) {
            lines << "[Main." + section + "]" << QStringLiteral("ItemsCount=%1").arg(items.size());
            for (qsizetype i = 0; i < items.size(); ++i)
                lines << QStringLiteral("Item%1=%2").arg(i).arg(items[i]);
        };
        // A given target replaces the default connection. Tests use this for an unknown provider
        // and for PostgreSQL.
        memo("mTarget", {"ConnectionString=" + (target.isEmpty() ? targetConnection() : target),
                         "TableName=dest", "SelectCmd=SELECT * FROM dest"});
        memo("mSetting", definitionLines());
        lines << extraLines;
        QDir().mkpath(m_home.filePath("config"));
        tp::test::WriteAll(m_home.filePath("config/" + name), tp::sys::JoinLinesCrLf(lines).toUtf8());
    }
    // Joins every file under log, for checks that care about content and not about file names.
    QString allLogFiles() const {
        QString text;
        QDirIterator it(m_home.filePath("log"), QDir::Files);
        while (it.hasNext())
            text += QString::fromUtf8(tp::test::ReadAll(it.next()));
        return text;
    }
    tp::test::ProgramHome m_home;
    // Refers to the home's list, so tests see each message the model raised in place of a message
    // box.
    QStringList& messages = m_home.messages;
};

TEST_F(MainModelTest, NewAndDuplicateNameAndFillConfigurations) {
    writeConfiguration("Daily.CFG", {"[Main.mSQLPre]", "ItemsCount=1", "Item0=DELETE FROM dest"});
    TMainModel model;
    model.ListConfigurations();
    EXPECT_EQ(model.cbCfg, QStringList{"Daily.CFG"});
    // The window's /cfg= and the runner find a configuration by the same rule.
    for (const char* name : {"Daily.CFG", "daily.cfg", "DAILY"})
        EXPECT_EQ(model.FindConfiguration(name), "Daily.CFG") << name;
    // A name with another extension matches nothing, while case and a missing .cfg do not matter.
    EXPECT_EQ(model.FindConfiguration("daily.txt"), "");
    model.LoadConfiguration("Daily.CFG");
    EXPECT_EQ(model.Log.lines(), QStringList{"Configuration \"Daily.CFG\" loaded."});
    EXPECT_EQ(model.TargetValue("tablename"), "dest");

    // Spaces become underscores and .cfg is added unless the name already ends in it. "x.txt" thus
    // gives "x.txt.cfg", and an empty name gives ".cfg" alone.
    EXPECT_EQ(model.NewConfigurationName("daily report"), "daily_report.cfg");
    EXPECT_EQ(model.NewConfigurationName("x.txt"), "x.txt.cfg");
    EXPECT_EQ(model.NewConfigurationName(""), ".cfg");
    // "daily.cfg" clashes with the listed "Daily.CFG" regardless of case. The result is then
    // empty, with one message.
    EXPECT_EQ(model.NewConfigurationName("daily.cfg"), "");
    EXPECT_EQ(messages, QStringList{"Configuration \"daily.cfg\" already exists."});

    // With true, the new configuration copies the loaded target memo and becomes the current one.
    ASSERT_TRUE(model.CreateConfiguration("copy", true));
    EXPECT_EQ(model.CurrentCfg, "copy.cfg");
    EXPECT_EQ(model.TargetValue("TableName"), "dest");
    EXPECT_EQ(model.mSQLPre->Lines(), QStringList{"DELETE FROM dest"});

    // With false, the target and definition memos are cleared, while the SQL memos carry over from
    // the copy.
    ASSERT_TRUE(model.CreateConfiguration("fresh", false));
    EXPECT_TRUE(model.mTarget->ClearLines().isEmpty());
    EXPECT_TRUE(model.mSetting->Lines().isEmpty());
    EXPECT_EQ(model.mSQLPre->Lines(), QStringList{"DELETE FROM dest"}); // details are kept
    // Both new configurations exist only in memory until SaveAll writes them.
    model.SaveAll();
    EXPECT_TRUE(QFile::exists(m_home.filePath("config/copy.cfg")));
    EXPECT_TRUE(QFile::exists(m_home.filePath("config/fresh.cfg")));
}

TEST_F(MainModelTest, ARunImportsFillsTheTagsAndWritesTheLogFiles) {
    // <<Total>> is 0 in the SQL before the import and 2 after it, and <<cfg>> becomes the
    // configuration's name. GO splits the post SQL into two batches, and the second one fails on a
    // missing table.
    writeConfiguration("daily.cfg", {"[Main.mSQLPre]", "ItemsCount=1",
                                     "Item0=INSERT INTO runlog VALUES ('pre', <<Total>>)", "[Main.mSQLPost]",
                                     "ItemsCount=3", "Item0=INSERT INTO runlog VALUES ('<<cfg>>', <<Total>>)",
                                     "Item1=GO", "Item2=INSERT INTO nowhere VALUES (1)"});
    TMainModel model;
    model.AutoRun = true;
    model.ListConfigurations();
    model.LoadConfiguration("daily.cfg");
    model.RunImport();
    const QStringList lines = model.Log.lines();
    // Both source rows are added and no other count moves.
    EXPECT_TRUE(lines.contains("#RESULT#: Total=2;Add=2;Edit=0;Same=0;Skip=0;Error=0;Warning=0;"));
    EXPECT_TRUE(lines.last().endsWith(": Import finished."));
    // A failing post statement marks the outcome's SQL failure but leaves the run state's error
    // flag clear.
    EXPECT_TRUE(model.LastOutcome.sqlFailed);
    EXPECT_FALSE(model.State.wasError);

    tp::db::Connection con(targetConnection());
    con.open();
    tp::db::QueryDataSet ds(&con);
    ds.setSql("SELECT Stage || ':' || Total FROM runlog ORDER BY rowid");
    ds.open();
    QStringList stages;
    for (ds.first(); !ds.eof(); ds.next())
        stages << ds.field(0)->asString();
    // Only the two good inserts are in runlog, in the order they ran.
    EXPECT_EQ(stages, (QStringList{"pre:0", "daily.cfg:2"}));
    // One run log is named after the configuration followed by a date stamp.
    EXPECT_EQ(QDir(m_home.filePath("log")).entryList({"daily_2*.log"}).size(), 1);
    // The failing statement is written to the log file as well.
    EXPECT_TRUE(allLogFiles().contains("SQL Log error: INSERT INTO nowhere VALUES (1) "));
}

TEST_F(MainModelTest, EveryStatementOfABatchRunsAndAFailureNamesItsStatement) {
    // A pre memo of comments only must not be reported as empty. The post memo mixes
    // semicolon-separated statements with GO batches, and includes a semicolon inside a string
    // literal and statements ending in one.
    writeConfiguration(
        "batch.cfg",
        {"[Main.mSQLPre]", "ItemsCount=2", "Item0=-- nothing before the import yet", "Item1=--",
         "[Main.mSQLPost]", "ItemsCount=8",
         "Item0=DELETE FROM runlog; INSERT INTO runlog VALUES ('x', 1); INSERT INTO runlog VALUES ('y', 2)",
         "Item1=GO", "Item2=INSERT INTO runlog VALUES ('z;', 3);",
         "Item3=INSERT INTO runlog VALUES ('w', 4);", "Item4=GO",
         "Item5=INSERT INTO runlog VALUES ('v', 5); INSERT INTO nowhere VALUES (1);",
         "Item6=INSERT INTO runlog VALUES ('never', 6)", "Item7=GO"});
    TMainModel model;
    model.AutoRun = true;
    model.ListConfigurations();
    model.LoadConfiguration("batch.cfg");
    model.RunImport();
    const QString log = model.Log.lines().join(u'\n');
    EXPECT_FALSE(log.contains("empty")) << log.toStdString();
    // Statements are counted within their batch. The missing table is statement 2 of the third
    // batch, and the statement after it in that batch is never run.
    EXPECT_TRUE(log.contains("no such table: nowhere (statement 2: INSERT INTO nowhere VALUES (1);)"))
        << log.toStdString();
    EXPECT_TRUE(model.LastOutcome.sqlFailed);

    tp::db::Connection con(targetConnection());
    con.open();
    tp::db::QueryDataSet ds(&con);
    ds.setSql("SELECT Stage || ':' || Total FROM runlog ORDER BY rowid");
    ds.open();
    QStringList stages;
    for (ds.first(); !ds.eof(); ds.next())
        stages << ds.field(0)->asString();
    // The 'z;' row shows that the semicolon inside quotes did not split the statement. 'v' stays
    // even though its batch failed afterwards, so rows written before a failure are kept.
    EXPECT_EQ(stages, (QStringList{"x:1", "y:2", "z;:3", "w:4", "v:5"}));
}

TEST_F(MainModelTest, PostgreSqlScriptsKeepArraysAndTypeSuffixesAndTheLogShowsTheTextRun) {
    // Runs only when a PostgreSQL server is named through the TALLYPORT_TEST_PG_* variables.
    if (qEnvironmentVariableIsEmpty("TALLYPORT_TEST_PG_PORT"))
        GTEST_SKIP() << "PostgreSQL test server not running (TALLYPORT_TEST_PG_*); skipped";
    const QString pg =
        QStringLiteral("Provider=PostgreSQL;Server=%1;Port=%2;Database=%3;User ID=%4;Password=%5")
            .arg(qEnvironmentVariable("TALLYPORT_TEST_PG_HOST"),
                 qEnvironmentVariable("TALLYPORT_TEST_PG_PORT"),
                 qEnvironmentVariable("TALLYPORT_TEST_PG_DATABASE"),
                 qEnvironmentVariable("TALLYPORT_TEST_PG_USER"),
                 qEnvironmentVariable("TALLYPORT_TEST_PG_PASSWORD"));
    // The scripts use bracketed names, which PostgreSQL does not accept. The checks below show
    // that these become double-quoted names, while array subscripts, nested array literals and ::
    // casts pass through unchanged.
    writeConfiguration(
        "pg.cfg",
        {"[Main.mSQLPre]", "ItemsCount=3", "Item0=CREATE TEMP TABLE [tp words] (v text)", "Item1=GO",
         "Item2=INSERT INTO [tp words] SELECT (ARRAY['x','y'])[2] || array_length('{a,b}'::text[], 1)",
         "[Main.mSQLPost]", "ItemsCount=1",
         "Item0=SELECT 1 / (count([v]) - 1) FROM [tp words] WHERE ARRAY[[1,2],[3,4]] IS NOT NULL AND v = "
         "'y2'"},
        pg);
    TMainModel model;
    model.AutoRun = true;
    model.ListConfigurations();
    model.LoadConfiguration("pg.cfg");
    model.TestSql();
    const QString log = model.Log.lines().join(u'\n');
    // Only the statement after the import fails, and the log shows it as PostgreSQL was given it.
    EXPECT_EQ(log.count("SQL Log error: "), 1) << log.toStdString();
    // The logged text is the statement after bracket conversion, not the text the configuration
    // holds.
    EXPECT_TRUE(log.contains("SQL Log error: SELECT 1 / (count(\"v\") - 1) FROM \"tp words\" WHERE "
                             "ARRAY[[1,2],[3,4]] IS NOT NULL"))
        << log.toStdString();
    // It divides by zero because the statement before the import wrote the one row "y2".
    EXPECT_TRUE(log.contains("division by zero")) << log.toStdString();
}

TEST_F(MainModelTest, AConfigurationThatCannotBeSavedIsOneLineOfTheLog) {
    writeConfiguration("gone.cfg", {});
    TMainModel model;
    model.AutoRun = true;
    model.ListConfigurations();
    // AutoRun is set, so the failures below must not raise messages.
    ASSERT_TRUE(model.LoadConfiguration("gone.cfg"));
    // The file's place is taken by a folder: it cannot be written.
    QFile::remove(m_home.filePath("config/gone.cfg"));
    QDir().mkpath(m_home.filePath("config/gone.cfg"));
    // Saving fails on both calls, but the checks require the error line only once in the log.
    EXPECT_FALSE(model.SaveAll());
    EXPECT_FALSE(model.SaveAll());
    const QString line = "Error during saving file \"" + m_home.filePath("config/gone.cfg") + "\".";
    int count = 0;
    for (const QString& l : model.Log.lines())
        count += l.endsWith(line) ? 1 : 0;
    EXPECT_EQ(count, 1) << model.Log.lines().join('\n').toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(MainModelTest, APasswordOfAnotherKeyIsReportedWhenTheOperatorLoadsTheConfiguration) {
    // The stored enc: value was not made with the key the home will hold, so it cannot be
    // decrypted.
    writeConfiguration("other.cfg", {"[Main.eSMTPPwd]", "Text=enc:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"});
    // Called before the load so that a key file exists in the home.
    tp::sys::EncryptSecret("make the key");
    TMainModel model;
    model.ListConfigurations();
    model.LoadConfiguration("other.cfg");
    // Exactly one message, which names the key file and is also the last log line.
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].contains(m_home.filePath("key/secret.key"))) << messages[0].toStdString();
    EXPECT_TRUE(model.Log.lines().last().endsWith(messages[0]));
}

TEST_F(MainModelTest, AnUnconnectableTargetStillFinishesMailsAndWritesTheLog) {
    tp::test::SmtpSink sink({});
    if (!sink.started())
        GTEST_SKIP() << sink.reason().toStdString();
    // Mail is set to Always, with the sink's port, while the target uses a provider that does not
    // exist.
    writeConfiguration("broken.cfg",
                       {"[Main.rbSendAllways]", "Checked=1", "[Main.rbSendNever]", "Checked=0",
                        "[Main.eSMTPAddress]", "Text=127.0.0.1", "[Main.eSMTPPort]",
                        QStringLiteral("Text=%1").arg(sink.port()), "[Main.eSendTo]", "Text=ops@example.org",
                        "[Main.eSubjectAllways]", "Text=Import report"},
                       "Provider=NoSuchEngine;Data Source=x");
    TMainModel model;
    model.AutoRun = true;
    model.ListConfigurations();
    model.LoadConfiguration("broken.cfg");
    model.RunImport();
    // The target failure is recorded, yet the run still finishes, mails and writes its log.
    EXPECT_TRUE(model.LastOutcome.targetFailed);
    EXPECT_TRUE(messages.isEmpty()); // no boxes in unattended runs
    EXPECT_TRUE(model.Log.lines().last().startsWith("Log sent to address"));
    const auto mails = sink.messages(1);
    ASSERT_EQ(mails.size(), 1);
    // The body is the log up to the finish line. The line confirming the send is added after
    // sending, so only the pane and the log file hold it.
    const QString body = tp::test::MailBody(mails.front());
    EXPECT_TRUE(body.contains("Error: Cannot import data.  "));
    EXPECT_TRUE(body.contains(": Import finished."));
    EXPECT_FALSE(body.contains("Log sent to address"));
    EXPECT_TRUE(allLogFiles().contains("Log sent to address \"ops@example.org\"."));
}

TEST_F(MainModelTest, AbortDuringTheBatchFileWaitSkipsTheImportButNotTheRest) {
    const QString before = m_home.filePath("before.sh");
    const QString after = m_home.filePath("after.sh");
    tp::test::WriteAll(before, "exit 0\n");
    tp::test::WriteAll(after, "touch \"$(dirname \"$0\")/after.ran\"\n");
    // The pre batch file is waited on with an interval of 30. The post batch file leaves a marker
    // file beside itself.
    writeConfiguration("wait.cfg",
                       {"[Main.eBatPre]", "Text=" + before, "[Main.chBatPreWait]", "State=1",
                        "[Main.eBatWaitInterval]", "Text=30", "[Main.eBatPost]", "Text=" + after});
    TMainModel model;
    model.ListConfigurations();
    model.LoadConfiguration("wait.cfg");
    // The second event pump during the wait calls Abort, which ends the wait early.
    int pumped = 0;
    model.ProcessEvents = [&] {
        if (++pumped == 2)
            model.Abort();
    };
    model.RunImport();
    const QString log = model.Log.lines().join('\n');
    // The import is skipped, so there is no connecting and no result line. The abort is logged
    // once and gives exit code 1, while the post batch file, the finish line and the log file
    // still follow.
    EXPECT_FALSE(log.contains("Connecting to database..."));
    EXPECT_FALSE(log.contains("#RESULT#"));
    EXPECT_EQ(log.count("Action aborted."), 1) << log.toStdString();
    EXPECT_EQ(model.RunExitCode(), 1);
    EXPECT_TRUE(log.contains("File " + after + " was executed."));
    EXPECT_TRUE(model.Log.lines().last().endsWith(": Import finished."));
    // The marker can appear after RunImport returns, so it is polled up to 50 times at 50 ms, 2.5
    // s in all.
    for (int i = 0; i < 50 && !QFile::exists(m_home.filePath("after.ran")); ++i)
        QThread::msleep(50);
    EXPECT_TRUE(QFile::exists(m_home.filePath("after.ran")));
    EXPECT_EQ(QDir(m_home.filePath("log")).entryList({"wait_2*.log"}).size(), 1);
}

TEST_F(MainModelTest, ClearPasswordsStillWorkAndAreEncryptedWhenSaved) {
    // The sink requires login as robot with this password, so the mail password must reach it in
    // clear.
    tp::test::SmtpSink sink({true, "robot", "s3cret-mail"});
    if (!sink.started())
        GTEST_SKIP() << sink.reason().toStdString();
    // Both passwords start in clear text, one in the mail settings and one in the target
    // connection string.
    writeConfiguration("secret.cfg",
                       {"[Main.rbSendAllways]", "Checked=1", "[Main.rbSendNever]", "Checked=0",
                        "[Main.eSMTPAddress]", "Text=127.0.0.1", "[Main.eSMTPPort]",
                        QStringLiteral("Text=%1").arg(sink.port()), "[Main.eSMTPLogin]", "Text=robot",
                        "[Main.eSMTPPwd]", "Text=s3cret-mail", "[Main.eSendTo]", "Text=ops@example.org"},
                       targetConnection() + ";Password=s3cret-db");
    QStringList printed;
    {
        TMainModel model;
        model.AutoRun = true;
        model.MailCaFile = sink.certificateFile();
        // Collects each line as it is added to the pane, to check later that no password was
        // printed.
        QObject::connect(&model.Log, &LogPane::lineAdded, [&](const QString& l) { printed << l; });
        model.ListConfigurations();
        model.LoadConfiguration("secret.cfg");
        model.RunImport();
        EXPECT_FALSE(model.LastOutcome.targetFailed);
        EXPECT_FALSE(model.LastOutcome.mailFailed) << printed.join('\n').toStdString();
        // The save inside the block must replace both clear passwords with enc: values.
        model.SaveAll();
    }
    const QString file = QString::fromUtf8(tp::test::ReadAll(m_home.filePath("config/secret.cfg")));
    const auto mails = sink.messages(1);
    ASSERT_EQ(mails.size(), 1);
    // The secret must not appear in the saved file, the printed lines, the log files or the raw
    // mail.
    for (const QString& where : {file, printed.join('\n'), allLogFiles(), QString::fromUtf8(mails.front())}) {
        EXPECT_FALSE(where.contains("s3cret")) << where.toStdString();
    }
    EXPECT_TRUE(file.contains("Text=enc:"));
    EXPECT_TRUE(file.contains(";Password=enc:"));

    // The encrypted file runs again, and saving it unchanged writes the same bytes.
    TMainModel again;
    // A new model loads the encrypted file and decrypts both passwords back to the values it
    // started with.
    again.AutoRun = true;
    again.MailCaFile = sink.certificateFile();
    again.ListConfigurations();
    again.LoadConfiguration("secret.cfg");
    EXPECT_EQ(again.eSMTPPwd->ClearText(), "s3cret-mail");
    EXPECT_TRUE(again.TargetValue("ConnectionString").endsWith(";Password=s3cret-db"));
    again.SaveAll();
    // Saving the unchanged configuration again must give the same bytes, so re-encrypting an
    // unchanged value does not alter the file.
    EXPECT_EQ(QString::fromUtf8(tp::test::ReadAll(m_home.filePath("config/secret.cfg"))), file);
}

TEST_F(MainModelTest, SelectingATextFileConnectsThroughItsTemplateAndOffersTheFileAsTable) {
    TMainModel model;
    // The UDL templates from the source tree go into the model's UDL folder, where
    // ConnectTargetFile looks for them.
    for (const QString& udl : QDir(tp::test::SourceDir() + "/data/udl_import").entryList({"*.udl"}))
        QFile::copy(tp::test::SourceDir() + "/data/udl_import/" + udl, model.UDLPath + "/" + udl);
    QDir().mkpath(m_home.filePath("in"));
    tp::test::WriteAll(m_home.filePath("in/Order Items.CSV"), "Code;Qty\r\nA;1\r\n");
    // A CSV file becomes the target by connecting through a text template. The file itself is then
    // the only table, and its name is bracketed because it holds a space.
    ASSERT_TRUE(model.ConnectTargetFile(m_home.filePath("in/Order Items.CSV")))
        << model.Log.lines().join('\n').toStdString();
    EXPECT_EQ(model.cbTable, QStringList{"Order Items.CSV"});
    EXPECT_EQ(model.TargetValue("SelectCmd"), "SELECT * FROM [Order Items.CSV]");
    EXPECT_TRUE(
        model.TargetValue("ConnectionString").contains("Extended Properties=\"text;HDR=YES;FMT=Delimited\""));
    // A test load of the file reads its two header columns and logs the connected line.
    ASSERT_TRUE(model.LoadTargetData(true));
    EXPECT_EQ(model.qDataT().fieldCount(), 2);
    EXPECT_TRUE(model.Log.lines().contains("CONNECTED. "));
}

TEST_F(MainModelTest, TargetSelectionByTableAndImportType) {
    TMainModel model;
    const struct {
        const char* table;
        const char* select;
    } tables[] = {{"Sheet1$", "SELECT * FROM [Sheet1$]"},
                  {"Order", "SELECT * FROM [Order]"},
                  {"My Table", "SELECT * FROM [My Table]"},
                  {"Date", "SELECT * FROM [Date]"},
                  {"Customers", "SELECT * FROM Customers"},
                  {"", "SELECT * FROM []"},
                  {"a$b$", "SELECT * FROM a$b$"}};
    // Per the rows, names ending in $, names with a space, the empty name, and Order and Date are
    // bracketed. Customers and a$b$ stay bare.
    for (const auto& t : tables) {
        model.SetTargetValue("TableName", t.table);
        EXPECT_EQ(model.BuildSelectCmd(), t.select) << t.table;
    }

    // An actual connection to data.db is needed for the load cases below.
    model.SetTargetValue("ConnectionString", targetConnection());
    model.SetTargetValue("SelectCmd", "SELECT * FROM src");
    ASSERT_TRUE(model.ConnectTarget());
    const struct {
        const char* type;
        const char* where;
        bool test;
        int records;
    } loads[] = {{"0", "", false, 0},   {"1", "", false, 2},
                 {"1", "", true, 0},    {"2", "Code = 'B2'", false, 1},
                 {"2", "  ", false, 0}, {"x", "", false, 0}};
    // Per the rows, ImportTyp 0 loads nothing. 1 loads both rows except in a test load, 2 filters
    // by WhereCond and loads nothing with a blank condition, and an unknown type loads nothing. A
    // test load logs no count.
    for (const auto& l : loads) {
        model.SetTargetValue("ImportTyp", l.type);
        model.SetTargetValue("WhereCond", l.where);
        model.Log.Clear();
        ASSERT_TRUE(model.LoadTargetData(l.test));
        EXPECT_EQ(model.qDataT().recordCount(), l.records) << l.type << " " << l.where;
        EXPECT_EQ(model.Log.lines().last(),
                  l.test ? QString("Ok. Data loaded.")
                         : QStringLiteral("Ok. Data loaded. Selected %1 records.").arg(l.records));
    }
    model.DisconnectTarget();
    model.Log.Clear();
    // After disconnecting, loading fails and logs exactly these two lines.
    EXPECT_FALSE(model.LoadTargetData(false));
    EXPECT_EQ(model.Log.lines(), (QStringList{"Loading of data...", "Database not connected."}));
}

} // namespace
