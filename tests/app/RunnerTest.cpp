#include "TestSupport.h"
#include "TextCodec.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// tallyport-run in a program directory of its own.
class Runner : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(m_home.filePath("config"));
        qputenv("TALLYPORT_KEY_FILE", m_home.filePath("secret.key").toLocal8Bit());
        writeConfig("good.cfg", "Provider=SQLite;Data Source=" + m_home.filePath("t.db"), {});
    }
    void TearDown() override { qunsetenv("TALLYPORT_KEY_FILE"); }
    static QString program() {
        return QString::fromLocal8Bit(qgetenv("TALLYPORT_RUNTIME_DIR")) + QStringLiteral("/tallyport-run");
    }
    void writeConfig(const QString& name, const QString& target, const QStringList& extra) {
        const QString source = "Provider=SQLite;Data Source=" + m_home.filePath("t.db");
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
        QProcess::execute("sqlite3",
                          {m_home.filePath("t.db"), "CREATE TABLE src (Code TEXT); INSERT INTO src "
                                                    "VALUES ('a'),('b'); CREATE TABLE dest (Code TEXT);"});
    }
    int run(const QStringList& args, QString* out = nullptr) {
        QProcess p;
        p.start(program(), QStringList{"--home", m_home.path()} + args);
        p.waitForFinished(60000);
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QTemporaryDir m_home;
};

TEST_F(Runner, ExitCodesTellWhetherTheRunWentThrough) {
    makeDatabase();
    QString out;
    EXPECT_EQ(run({"good"}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("#RESULT#: Total=2;Add=2;Edit=0;Same=0;Skip=0;Error=0;Warning=0;"));
    EXPECT_TRUE(out.trimmed().endsWith(": Import finished."));
    EXPECT_TRUE(out.startsWith("Configuration \"good.cfg\" loaded.\n"));

    EXPECT_EQ(run({m_home.filePath("config/good.cfg")}), 0);

    writeConfig("sqlfails.cfg", "Provider=SQLite;Data Source=" + m_home.filePath("t.db"),
                {"[Main.mSQLPost]", "ItemsCount=1", "Item0=UPDATE missing SET x=1"});
    EXPECT_EQ(run({"sqlfails.cfg"}, &out), 1);
    EXPECT_TRUE(out.contains("SQL Log error: UPDATE missing SET x=1"));

    writeConfig("nobat.cfg", "Provider=SQLite;Data Source=" + m_home.filePath("t.db"),
                {"[Main.eBatPre]", "Text=/no/such/file.sh"});
    EXPECT_EQ(run({"nobat"}), 1);

    writeConfig("notarget.cfg", "Provider=PostgreSQL;Server=127.0.0.1;Port=1;Database=x", {});
    EXPECT_EQ(run({"notarget"}, &out), 2);
    EXPECT_TRUE(out.contains("Import finished."));

    EXPECT_EQ(run({"missing"}, &out), 2);
    EXPECT_EQ(out.trimmed(), "Configuration \"missing\" not found!");
    EXPECT_EQ(run({}), 2);
}

TEST_F(Runner, ASignalAbortsTheRunWhichStillFinishes) {
    makeDatabase();
    const QString bat = m_home.filePath("wait.sh");
    tp::test::WriteAll(bat, "exit 0\n");
    writeConfig("wait.cfg", "Provider=SQLite;Data Source=" + m_home.filePath("t.db"),
                {"[Main.eBatPre]", "Text=" + bat, "[Main.chBatPreWait]", "State=1", "[Main.eBatWaitInterval]",
                 "Text=60"});
    QProcess p;
    p.start(program(), {"--home", m_home.path(), "wait"});
    ASSERT_TRUE(p.waitForStarted());
    QString out;
    for (int i = 0; i < 100 && !out.contains("was executed."); ++i) {
        p.waitForReadyRead(100);
        out += QString::fromUtf8(p.readAllStandardOutput());
    }
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(10000));
    out += QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_FALSE(out.contains("#RESULT#"));
    EXPECT_TRUE(out.trimmed().endsWith(": Import finished.")) << out.toStdString();
}

} // namespace
