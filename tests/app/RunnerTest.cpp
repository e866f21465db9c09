/*
 * Starts the tallyport-run executable as a child process against a temporary program home. It
 * checks exit codes, printed output, log files and the configuration files the runs leave behind.
 * The fixture points the key file into the home through TALLYPORT_KEY_FILE and writes
 * configurations in the section and item layout. The sqlite3 tool builds the database. Per the
 * tests, 0 is a clean run and 1 a run that finished with a failure or an abort. 2 is a run that
 * could not start, could not reach its target or refused its input.
 */
#include "TestSupport.h"
#include "TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// tallyport-run in a program directory of its own.
class Runner : public ::testing::Test {
protected:
    // Every test starts with good.cfg. Its database exists only once makeDatabase has run.
    void SetUp() override {
        QDir().mkpath(m_home.filePath("config"));
        // Set in the test process before any run, so each child inherits it. TearDown removes it
        // again.
        qputenv("TALLYPORT_KEY_FILE", m_home.filePath("secret.key").toLocal8Bit());
        writeConfig("good.cfg", "Provider=SQLite;Data Source=" + m_home.filePath("t.db"), {});
    }
    void TearDown() override { qunsetenv("TALLYPORT_KEY_FILE"); }
    static QString program() {
        // The executable's folder is read from TALLYPORT_RUNTIME_DIR.
        return QString::fromLocal8Bit(qgetenv("TALLYPORT_RUNTIME_DIR")) + QStringLiteral("/tallyport-run");
    }
    void writeConfig(const QString& name, const QString& target, const QStringList& extra,
                     const QString& sourceTail = QString()) {
        // sourceTail is appended to the source connection string, so a test can give the source a
        // password.
        const QString source = "Provider=SQLite;Data Source=" + m_home.filePath("t.db") + sourceTail;
        QStringList lines = {"[Main.mTarget]",
                             "ItemsCount=3",
                             "Item0=ConnectionString=" + target,
                             "Item1=TableName=dest",
                             "Item2=SelectCmd=SELECT * FROM dest",
                             "[Main.mSetting]",
                             "ItemsCount=6",
                             "Item0=[xLoadwellForm.sb1cb0_nostore]",
                             "Item1=Text=Code",
                             "Item2=[SourceData]",
                             "Item3=ConnectionString=" + source,
                             "Item4=TableName=src",
                             "Item5=SelectCmd=SELECT * FROM src WHERE 1=1"};
        lines << extra;
        tp::test::WriteAll(m_home.filePath("config/" + name), tp::sys::JoinLinesCrLf(lines).toUtf8());
    }
    void makeDatabase() {
        // Needs sqlite3 on the PATH, and its exit status is not checked.
        QProcess::execute("sqlite3",
                          {m_home.filePath("t.db"), "CREATE TABLE src (Code TEXT); INSERT INTO src "
                                                    "VALUES ('a'),('b'); CREATE TABLE dest (Code TEXT);"});
    }
    int run(const QStringList& args, QString* out = nullptr) {
        QProcess p;
        p.start(program(), QStringList{"--home", m_home.path()} + args);
        // Waits up to 60 s and collects only standard output.
        p.waitForFinished(60000);
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        // A crashed or killed child gives -1, which matches no expected code.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QTemporaryDir m_home;
};

TEST_F(Runner, ExitCodesTellWhetherTheRunWentThrough) {
    makeDatabase();
    QString out;
    // A bare name finds config/good.cfg. The output begins with the load line and ends with the
    // finish line.
    EXPECT_EQ(run({"good"}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("#RESULT#: Total=2;Add=2;Edit=0;Same=0;Skip=0;Error=0;Warning=0;"));
    EXPECT_TRUE(out.trimmed().endsWith(": Import finished."));
    EXPECT_TRUE(out.startsWith("Configuration \"good.cfg\" loaded.\n"));

    EXPECT_EQ(run({m_home.filePath("config/good.cfg")}), 0);

    writeConfig("sqlfails.cfg", "Provider=SQLite;Data Source=" + m_home.filePath("t.db"),
                {"[Main.mSQLPost]", "ItemsCount=1", "Item0=UPDATE missing SET x=1"});
    // A failing post statement is a failure that does not stop the run, so the code is 1.
    EXPECT_EQ(run({"sqlfails.cfg"}, &out), 1);
    EXPECT_TRUE(out.contains("SQL Log error: UPDATE missing SET x=1"));

    writeConfig("nobat.cfg", "Provider=SQLite;Data Source=" + m_home.filePath("t.db"),
                {"[Main.eBatPre]", "Text=/no/such/file.sh"});
    // A pre batch file that does not exist also gives 1.
    EXPECT_EQ(run({"nobat"}), 1);

    // Nothing is expected on port 1 of loopback, so the target fails with code 2, though the
    // finish line is still printed.
    writeConfig("notarget.cfg", "Provider=PostgreSQL;Server=127.0.0.1;Port=1;Database=x", {});
    EXPECT_EQ(run({"notarget"}, &out), 2);
    EXPECT_TRUE(out.contains("Import finished."));

    // An unknown configuration and a missing argument both give 2.
    EXPECT_EQ(run({"missing"}, &out), 2);
    EXPECT_EQ(out.trimmed(), "Configuration \"missing\" not found!");
    EXPECT_EQ(run({}), 2);
}

TEST_F(Runner, ASignalAbortsTheRunWhichStillFinishes) {
    makeDatabase();
    const QString bat = m_home.filePath("wait.sh");
    tp::test::WriteAll(bat, "exit 0\n");
    // The pre batch file ends at once, but the run then waits on it with an interval of 60, which
    // leaves time to send the signal.
    writeConfig("wait.cfg", "Provider=SQLite;Data Source=" + m_home.filePath("t.db"),
                {"[Main.eBatPre]", "Text=" + bat, "[Main.chBatPreWait]", "State=1", "[Main.eBatWaitInterval]",
                 "Text=60"});
    QProcess p;
    p.start(program(), {"--home", m_home.path(), "wait"});
    ASSERT_TRUE(p.waitForStarted());
    QString out;
    // Reads output for up to 100 × 100 ms, 10 s in all, until the batch file is reported as
    // executed, and then sends SIGINT.
    for (int i = 0; i < 100 && !out.contains("was executed."); ++i) {
        p.waitForReadyRead(100);
        out += QString::fromUtf8(p.readAllStandardOutput());
    }
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(10000));
    out += QString::fromUtf8(p.readAllStandardOutput());
    // The signal becomes an abort: the import is skipped, the code is 1, and the run still reaches
    // its finish line.
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(out.contains("Action aborted.")) << out.toStdString();
    EXPECT_FALSE(out.contains("#RESULT#"));
    EXPECT_TRUE(out.trimmed().endsWith(": Import finished.")) << out.toStdString();
}

TEST_F(Runner, AFileThatIsNoConfigurationIsReportedAndLeftAsItWas) {
    makeDatabase();
    QByteArray random(4096, '\0');
    // A fixed byte pattern, byte i being (i*7919+13) mod 251. Byte 0 is 13, and byte 1 is 7932 mod
    // 251 = 151.
    for (qsizetype i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    QFile self(program());
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    // The first 200000 bytes of the executable itself serve as a binary file named .cfg.
    const QByteArray executable = self.read(200000);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"text.cfg", "Dear operator,\nthe import runs at night.\n"},
        {"empty.cfg", ""},
        {"random.bin", random},
        {"program.cfg", executable},
        {"keyfirst.cfg", "Text=1\r\n[Main.eFromAdr]\r\nText=a@b\r\n"},
    };
    // Plain text, an empty file, the pattern, the binary and keys before any section must each be
    // refused with 2, before the import starts. Each file must be left byte for byte as it was.
    for (const auto& c : cases) {
        const QString path = m_home.filePath(c.name);
        tp::test::WriteAll(path, c.bytes);
        QString out;
        EXPECT_EQ(run({path}, &out), 2) << c.name;
        EXPECT_TRUE(out.contains("is no configuration")) << c.name << out.toStdString();
        EXPECT_FALSE(out.contains("Import started.")) << c.name;
        EXPECT_EQ(tp::test::ReadAll(path), c.bytes) << c.name;
    }
    const QString large = m_home.filePath("large.cfg");
    QFile big(large);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(100 * 1024 * 1024));
    big.close();
    QString out;
    // A 100 MiB file is refused because of its size and keeps that size.
    EXPECT_EQ(run({large}, &out), 2);
    EXPECT_TRUE(out.contains("larger than")) << out.toStdString();
    EXPECT_EQ(QFileInfo(large).size(), 100 * 1024 * 1024);

    // A configuration that loads is saved back even when its run fails.
    writeConfig("notarget.cfg", "Provider=PostgreSQL;Server=127.0.0.1;Port=1;Database=x",
                {"[Main.eFromAdr]", "Text=ops@example.org"});
    // The failing run still saves the configuration back, which adds a [Main.chLogError] section
    // the written file did not have.
    EXPECT_EQ(run({"notarget"}), 2);
    EXPECT_TRUE(tp::test::ReadAll(m_home.filePath("config/notarget.cfg")).contains("[Main.chLogError]"));
}

TEST_F(Runner, PasswordsAreKeptAndAKeyThatCannotDecryptThemStopsTheRun) {
    makeDatabase();
    const QString config = m_home.filePath("config/pw.cfg");
    // Changes the inherited key file setting and then runs pw.cfg.
    const auto runWithKey = [&](const QString& keyFile, QString* out) {
        qputenv("TALLYPORT_KEY_FILE", keyFile.toLocal8Bit());
        return run({"pw"}, out);
    };
    // Passwords with ";", "=" and braces in the target, the source and the mail settings.
    writeConfig("pw.cfg", "Provider=SQLite;Data Source=" + m_home.filePath("t.db") + ";Password={se;cret=1}",
                {"[Main.eSMTPPwd]", "Text=mail-pw"}, ";PWD=\"src;pw\"");

    // Without a usable key file the clear values stay as they were, run after run.
    QString out;
    for (int i = 0; i < 2; ++i) {
        // A key path under /proc cannot be created, so no key is usable. The run imports, exits 1
        // and reports that passwords are kept, and the file keeps them in clear, on both runs.
        EXPECT_EQ(runWithKey("/proc/no-such-folder/secret.key", &out), 1) << out.toStdString();
        EXPECT_TRUE(out.contains("Add=2")) << out.toStdString();
        EXPECT_TRUE(out.contains("A password is kept as it was stored: ")) << out.toStdString();
        const QByteArray kept = tp::test::ReadAll(config);
        EXPECT_TRUE(kept.contains("Password={se;cret=1}")) << kept.constData();
        EXPECT_TRUE(kept.contains("PWD=\"src;pw\"")) << kept.constData();
        EXPECT_TRUE(kept.contains("Text=mail-pw")) << kept.constData();
    }

    // With the key every password is stored encrypted, the source connection's too.
    const QString key = m_home.filePath("secret.key");
    // With a usable key every password is encrypted, giving exactly three enc: values: target,
    // source and mail.
    EXPECT_EQ(runWithKey(key, &out), 0) << out.toStdString();
    const QByteArray saved = tp::test::ReadAll(config);
    EXPECT_FALSE(saved.contains("se;cret") || saved.contains("src;pw") || saved.contains("mail-pw"))
        << saved.constData();
    EXPECT_EQ(saved.count("enc:"), 3) << saved.constData();

    // Another account: no key file, another key, a key others may read. The run stops with exit code 2 and
    // a message naming the key file; the configuration is not changed.
    const QString other = m_home.filePath("other/secret.key");
    QDir().mkpath(m_home.filePath("other"));
    // A key of 32 'k' bytes in Base64, not the key the file was encrypted with, given owner-only
    // access.
    tp::test::WriteAll(other, QByteArray(32, 'k').toBase64() + "\n");
    QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner);
    const struct {
        QString keyFile;
        const char* says;
    } failing[] = {
        {m_home.filePath("missing/secret.key"), "does not exist"},
        {other, "encrypted with another key"},
    };
    // Both cases give 2, name the key file and the reason, import nothing and leave the
    // configuration unchanged.
    for (const auto& c : failing) {
        EXPECT_EQ(runWithKey(c.keyFile, &out), 2) << c.says;
        EXPECT_TRUE(out.contains(c.keyFile)) << out.toStdString();
        EXPECT_TRUE(out.contains(c.says)) << out.toStdString();
        EXPECT_FALSE(out.contains("Add=")) << out.toStdString();
        EXPECT_EQ(tp::test::ReadAll(config), saved) << c.says;
    }
    // A missing key file is reported but not created at that path.
    EXPECT_FALSE(QFile::exists(m_home.filePath("missing/secret.key")));
    // A key that others may read is refused as well, and the file is unchanged.
    QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_EQ(runWithKey(key, &out), 2);
    EXPECT_TRUE(out.contains("may be read by other users")) << out.toStdString();
    EXPECT_EQ(tp::test::ReadAll(config), saved);
    QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner);
    // With owner-only access restored, the run succeeds, and saving again writes the same bytes.
    EXPECT_EQ(runWithKey(key, &out), 0) << out.toStdString();
    EXPECT_EQ(tp::test::ReadAll(config), saved);
}

TEST_F(Runner, EveryFailureOfARunIsALineOfItsLogAndCountsInTheExitCode) {
    makeDatabase();
    QString out;
    // A batch file that cannot be started.
    QDir().mkpath(m_home.filePath("folder.sh"));
    // A folder in place of the post batch file cannot be opened. The run still goes on and ends
    // with 1.
    writeConfig("folder.cfg", "Provider=SQLite;Data Source=" + m_home.filePath("t.db"),
                {"[Main.eBatPost]", "Text=" + m_home.filePath("folder.sh")});
    EXPECT_EQ(run({"folder"}, &out), 1);
    EXPECT_TRUE(out.contains("Cannot open file \"" + m_home.filePath("folder.sh") + "\". It is a folder"))
        << out.toStdString();

    // What a batch file writes is a line of the run log, marked as its output.
    const QString pre = m_home.filePath("pre.sh");
    // The script prints one line on standard output and one on standard error, then removes
    // import.wait from its own folder.
    tp::test::WriteAll(pre,
                       "echo fetched 3 files\necho no network >&2\nrm \"$(dirname \"$0\")/import.wait\"\n");
    writeConfig("talks.cfg", "Provider=SQLite;Data Source=" + m_home.filePath("t.db"),
                {"[Main.eBatPre]", "Text=" + pre, "[Main.chBatPreWait]", "State=1"});
    EXPECT_EQ(run({"talks"}, &out), 0) << out.toStdString();
    // Both streams become lines prefixed with the script's file name, and neither text appears
    // without that prefix.
    const QStringList lines = out.split(u'\n');
    EXPECT_TRUE(lines.contains("Output of pre.sh: fetched 3 files")) << out.toStdString();
    EXPECT_TRUE(lines.contains("Output of pre.sh: no network")) << out.toStdString();
    EXPECT_FALSE(lines.contains("fetched 3 files"));
    // The same prefixed line is in the dated run log file.
    const QStringList logs = QDir(m_home.filePath("log")).entryList({"talks_2*.log"});
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(tp::test::ReadAll(m_home.filePath("log/" + logs.front()))
                    .contains("Output of pre.sh: fetched 3 files"));

    // Log files that cannot be written.
    QDir(m_home.filePath("log")).removeRecursively();
    // A file named log where the log folder belongs makes the log files fail to save. The run ends
    // with 1, and the line names the dated run log.
    tp::test::WriteAll(m_home.filePath("log"), "not a folder");
    EXPECT_EQ(run({"good"}, &out), 1);
    EXPECT_TRUE(out.contains("Error during saving file \"" + m_home.filePath("log/good_2")));
}

TEST_F(Runner, TheLegacyCodePageOfConfigurationsIsASetting) {
    makeDatabase();
    const QString czech =
        QString::fromUtf8("P\u0159\u00edli\u0161 \u017elu\u0165ou\u010dk\u00fd k\u016f\u0148");
    const auto writeLegacy = [&] {
        const QStringList lines = {"[Main.mTarget]",
                                   "ItemsCount=3",
                                   "Item0=ConnectionString=Provider=SQLite;Data Source=" +
                                       m_home.filePath("t.db"),
                                   "Item1=TableName=dest",
                                   "Item2=SelectCmd=SELECT * FROM dest",
                                   "[Main.mSQLPre]",
                                   "ItemsCount=1",
                                   "Item0=CREATE TABLE IF NOT EXISTS words (w TEXT); DELETE FROM words; "
                                   "INSERT INTO words VALUES ('" +
                                       czech + "')"};
        // The configuration is written in windows-1250, and its pre SQL inserts a word holding
        // characters outside ASCII.
        QStringEncoder encoder("windows-1250");
        tp::test::WriteAll(m_home.filePath("config/cz.cfg"), encoder.encode(tp::sys::JoinLinesCrLf(lines)));
    };
    const auto stored = [&] {
        QProcess p;
        p.start("sqlite3", {m_home.filePath("t.db"), "SELECT w FROM words"});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    writeLegacy();
    // Only a failed start would give 2. With the page given by --codepage, the word reaches the
    // database unchanged.
    EXPECT_NE(run({"--codepage", "windows-1250", "cz"}), 2);
    EXPECT_EQ(stored(), czech);

    writeLegacy();
    run({"cz"}); // windows-1252 unless told otherwise
    EXPECT_NE(stored(), czech);

    writeLegacy();
    // The code page can also come from TALLYPORT_CODEPAGE, removed again right after the run.
    qputenv("TALLYPORT_CODEPAGE", "windows-1250");
    run({"cz"});
    qunsetenv("TALLYPORT_CODEPAGE");
    EXPECT_EQ(stored(), czech);

    writeLegacy();
    // Or from CodePage in the [Settings] section of tallyport.ini in the home.
    tp::test::WriteAll(m_home.filePath("tallyport.ini"), "[Settings]\r\nCodePage=windows-1250\r\n");
    run({"cz"});
    EXPECT_EQ(stored(), czech);

    QString out;
    // An unknown code page name stops the run with 2 and names the page.
    EXPECT_EQ(run({"--codepage", "no-such-page", "cz"}, &out), 2);
    EXPECT_TRUE(out.contains("Unknown code page \"no-such-page\"")) << out.toStdString();
}

TEST_F(Runner, ACheckPrintsTheExpectedCountsAndChangesNothing) {
    makeDatabase();
    // dest already holds 'a'. Of src's two rows, 'a' counts as an edit and 'b' as an add.
    QProcess::execute("sqlite3", {m_home.filePath("t.db"), "INSERT INTO dest VALUES ('a')"});
    const QString db = "Provider=SQLite;Data Source=" + m_home.filePath("t.db");
    const QStringList lines = {"[Main.mTarget]",
                               "ItemsCount=4",
                               "Item0=ConnectionString=" + db,
                               "Item1=TableName=dest",
                               "Item2=SelectCmd=SELECT * FROM dest",
                               "Item3=ImportTyp=1",
                               "[Main.mSetting]",
                               "ItemsCount=10",
                               "Item0=[xLoadwellForm.rgTyp]",
                               "Item1=ItemIndex=2",
                               "Item2=[xLoadwellForm.sb1cb0_nostore]",
                               "Item3=Text=Code",
                               "Item4=[xLoadwellForm.sb2cb0_nostore]",
                               "Item5=Text=Code",
                               "Item6=[SourceData]",
                               "Item7=ConnectionString=" + db,
                               "Item8=TableName=src",
                               "Item9=SelectCmd=SELECT * FROM src WHERE 1=1",
                               "[Main.mSQLPre]",
                               "ItemsCount=1",
                               "Item0=DELETE FROM dest",
                               "[Main.eBatPre]",
                               "Text=" + m_home.filePath("no.sh")};
    // The configuration has pre SQL that deletes dest and a pre batch file that does not exist.
    // Both are there to show that a check runs neither.
    tp::test::WriteAll(m_home.filePath("config/check.cfg"), tp::sys::JoinLinesCrLf(lines).toUtf8());
    const QByteArray before = tp::test::ReadAll(m_home.filePath("config/check.cfg"));
    QString out;
    // --check prints the expected counts and details for each record, but runs no import and no
    // result line.
    EXPECT_EQ(run({"--check", "check"}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("To import in total: 2, to add: 1, to edit: 1, to skip: 0"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("Record 2:")) << out.toStdString();
    EXPECT_FALSE(out.contains("not found.")) << out.toStdString(); // no batch file was looked for
    EXPECT_FALSE(out.contains("#RESULT#"));
    QProcess count;
    count.start("sqlite3", {m_home.filePath("t.db"), "SELECT count(*) FROM dest"});
    count.waitForFinished();
    // dest still has its one row, so the pre SQL never ran.
    EXPECT_EQ(count.readAllStandardOutput().trimmed(), "1");
    // The configuration keeps its exact bytes, and no log file is written.
    EXPECT_EQ(tp::test::ReadAll(m_home.filePath("config/check.cfg")), before);
    EXPECT_TRUE(QDir(m_home.filePath("log")).entryList(QDir::Files).isEmpty());

    // A check also ends with 2 when the target cannot be reached.
    writeConfig("notarget.cfg", "Provider=PostgreSQL;Server=127.0.0.1;Port=1;Database=x", {});
    EXPECT_EQ(run({"--check", "notarget"}), 2);
}

} // namespace
