/*
 * Tests the main window over a private program home that holds the program data and a SQLite
 * data.db with src and dest tables. writeConfiguration builds a .cfg in the memo format whose
 * stored wizard settings import src into dest, with extra sections appended as given. window()
 * creates the window with its input prompt replaced: each prompt is recorded in asked and answered
 * from the answers queue. select() loads a configuration as an operator's pick would. Several
 * tests start the built program from TALLYPORT_RUNTIME_DIR as a separate process to check exit
 * codes, printed options, running without a display, and the handling of a termination signal.
 */
#include "AppDir.h"
#include "Messages.h"
#include "ProgramHome.h"
#include "TestSupport.h"
#include "TextCodec.h"
#include "f_main.h"
#include "xDBGrid_MS.h"
#include "xGlyphs.h"
#include "xHTMLLabel.h"
#include "xImprovedComps.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

#include <csignal>

using namespace tp::app;

namespace {

// Copies every file below from into to, creating subdirectories as needed. QFile::copy leaves an
// existing target file unchanged.
void copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
    }
}

// A program directory of its own with the program data (the demo is installed from it on first start) and
// a small SQLite target with a source table.
class MainWindowTest : public ::testing::Test {
protected:
    // The same data.db serves as the target (dest, empty) and as the source (src, two rows).
    void SetUp() override {
        copyTree(tp::test::SourceDir() + "/data", m_home.filePath("data"));
        tp::db::Connection con(targetConnection());
        con.open();
        con.execute("CREATE TABLE dest (Code TEXT, Name TEXT)");
        con.execute("CREATE TABLE src (Code TEXT, Name TEXT)");
        con.execute("INSERT INTO src VALUES ('A1', 'Anna'), ('B2', 'Boris')");
    }
    void TearDown() override { m_window.reset(); }
    QString targetConnection() const {
        return QStringLiteral("Provider=SQLite;Data Source=%1").arg(m_home.filePath("data.db"));
    }
    // A configuration that imports src into dest, with extra sections.
    void writeConfiguration(const QString& name, const QStringList& extraLines, const QString& target = {}) {
        QStringList lines;
        auto memo = [&](const QString& section, const QStringList& items) {
            lines << "[Main." + section + "]" << QStringLiteral("ItemsCount=%1").arg(items.size());
            for (qsizetype i = 0; i < items.size(); ++i)
                lines << QStringLiteral("Item%1=%2").arg(i).arg(items[i]);
        };
        memo("mTarget", {"ConnectionString=" + (target.isEmpty() ? targetConnection() : target),
                         "TableName=dest", "SelectCmd=SELECT * FROM dest"});
        memo("mSetting", {"[xLoadwellForm.rgTyp]", "ItemIndex=0", "[xLoadwellForm.sb1cb0_nostore]",
                          "Text=Code", "[xLoadwellForm.sb1cb1_nostore]", "Text=Name", "[SourceData]",
                          "ConnectionString=" + targetConnection(), "TableName=src",
                          "SelectCmd=SELECT * FROM src WHERE 1=1"});
        lines << extraLines;
        QDir().mkpath(m_home.filePath("config"));
        // Lines are joined with CRLF and written as UTF-8.
        tp::test::WriteAll(m_home.filePath("config/" + name), tp::sys::JoinLinesCrLf(lines).toUtf8());
    }
    // Replaces any earlier window. The prompt stub records "title|prompt|value", then takes the
    // next queued answer, or returns false as a cancel when the queue is empty.
    TMain& window(const QStringList& arguments = {}) {
        m_window = std::make_unique<TMain>(arguments);
        m_window->InputQuery = [this](const QString& title, const QString& prompt, QString& value) {
            asked << title + "|" + prompt + "|" + value;
            if (answers.isEmpty())
                return false;
            value = answers.takeFirst();
            return true;
        };
        m_window->show();
        return *m_window;
    }
    void select(TMain& w, const QString& configuration) {
        w.cbCfg->setCurrentIndex(w.cbCfg->findText(configuration));
        w.cbCfgChange(w.cbCfg);
    }
    // Splits the log pane into its lines.
    static QStringList paneLines(const TMain& w) { return w.mLog->toPlainText().split('\n'); }

    tp::test::ProgramHome m_home;
    std::unique_ptr<TMain> m_window;
    QStringList& messages = m_home.messages;
    QStringList answers, asked;
};

TEST_F(MainWindowTest, EveryControlOfTheConfigurationAndThePagesIsThere) {
    TMain& w = window();
    EXPECT_EQ(w.windowTitle(), "Tallyport");
    EXPECT_EQ(w.size(), QSize(680, 525));
    const QStringList tabs = {"1. Configuration selection", "2. Target database - connection",
                              "3. Definition of import", "4. Details and notifications"};
    ASSERT_EQ(w.pc->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(w.pc->tabText(i), tabs[i]);
    EXPECT_EQ(w.pc->currentIndex(), 0);
    const QStringList details = {"Logging and SQL statements", "BAT files", "Email notification"};
    for (int i = 0; i < details.size(); ++i)
        EXPECT_EQ(w.pcDetaily->tabText(i), details[i]);
    // Each named control of the pages and details must exist as a child widget.
    for (const char* name : {"cbImportTyp_nostore",
                             "eFromAdr",
                             "eFromName",
                             "eSendTo",
                             "eSMTPAddress",
                             "eSMTPLogin",
                             "eSMTPPort",
                             "eSMTPPwd",
                             "eSubjectAllways",
                             "eSubjectError",
                             "chLogError",
                             "chLogInfo",
                             "chLogResult",
                             "chLogWarning",
                             "chShowLogs",
                             "chShowProgressBar",
                             "mSetting",
                             "mSQLPost",
                             "mSQLPre",
                             "mTarget",
                             "rbSendAllways",
                             "rbSendError",
                             "rbSendNever",
                             "eBatPost",
                             "eBatPre",
                             "chBatPreWait",
                             "eBatWaitInterval",
                             "chUpdateAppendLog",
                             "chUpdLog",
                             "cbCfg",
                             "btCfgNew",
                             "btCfgDuplic",
                             "btImportData",
                             "btAbort",
                             "btHelp",
                             "btSelFile",
                             "btNewCon",
                             "btConTest",
                             "btShowData",
                             "btDiscon",
                             "cbTable",
                             "btLoadTabs",
                             "btCondEdit",
                             "btDefImport",
                             "cmd1Test",
                             "btBat1",
                             "btBat2",
                             "lblCheckEmail",
                             "mLog",
                             "lblProgress",
                             "tsConf",
                             "tsDefCon",
                             "tsDefImport",
                             "tsDetails",
                             "tsLogs",
                             "tsBat",
                             "TabSheet1"})
        EXPECT_NE(w.findChild<QWidget*>(name), nullptr) << name;
    // Built-in defaults shown before any configuration is loaded.
    EXPECT_TRUE(w.chLogInfo->isChecked());
    EXPECT_FALSE(w.chUpdateAppendLog->isChecked());
    // rbSendNever is read through its "checked" property because it is found by name as a plain
    // QWidget.
    EXPECT_TRUE(w.findChild<QWidget*>("rbSendNever")->property("checked").toBool());
    EXPECT_EQ(w.eBatWaitInterval->text(), "60");
    EXPECT_FALSE(w.btAbort->isEnabled());
    EXPECT_EQ(w.eSMTPPwd->echoMode(), QLineEdit::Password);
}

TEST_F(MainWindowTest, TheLogoIsShownWhenThereIsOneAndABrokenOneIsReported) {
    {
        TMain& w = window();
        // With no logo.jpg in the home the logo stays empty.
        EXPECT_TRUE(w.ImgLogo->pixmap().isNull());
    }
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(m_home.filePath("logo.jpg"), "JPG"));
    {
        TMain& w = window();
        // A valid 40x20 logo is shown at its own size.
        EXPECT_EQ(w.ImgLogo->pixmap().size(), QSize(40, 20));
    }
    // A file that is not a picture leaves the logo empty and gives exactly one message.
    tp::test::WriteAll(m_home.filePath("logo.jpg"), "not a picture");
    TMain& w = window();
    EXPECT_TRUE(w.ImgLogo->pixmap().isNull());
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(MainWindowTest, NewAndDuplicateNameTheConfigurationAndRefuseAListedName) {
    // The file name has an upper-case extension, and it is listed as written.
    writeConfiguration("Daily.CFG", {"[Main.mSQLPre]", "ItemsCount=1", "Item0=DELETE FROM dest"});
    TMain& w = window();
    select(w, "Daily.CFG");
    // Loading a configuration leaves just the loaded line in the pane.
    EXPECT_EQ(paneLines(w), QStringList{"Configuration \"Daily.CFG\" loaded."});

    // Duplicate asks for the name with an empty start value. The space becomes an underscore and
    // .cfg is appended. The target, setting and details are copied, and the file is written at
    // once.
    answers = {"daily copy"};
    QTest::mouseClick(w.btCfgDuplic, Qt::LeftButton);
    EXPECT_EQ(asked.value(0), "Input|Configuration name:|");
    EXPECT_EQ(w.cbCfg->currentText(), "daily_copy.cfg");
    EXPECT_TRUE(w.mTarget->toPlainText().contains("TableName=dest"));
    EXPECT_FALSE(w.mSetting->toPlainText().isEmpty());
    EXPECT_EQ(w.mSQLPre->toPlainText(), "DELETE FROM dest");
    EXPECT_TRUE(QFile::exists(m_home.filePath("config/daily_copy.cfg")));

    // New appends .cfg even to a name that has another extension, and empties the target and
    // setting. The import type goes back to 0.
    answers = {"x.txt"};
    QTest::mouseClick(w.btCfgNew, Qt::LeftButton);
    EXPECT_EQ(w.cbCfg->currentText(), "x.txt.cfg");
    EXPECT_TRUE(w.mTarget->toPlainText().isEmpty());
    EXPECT_TRUE(w.mSetting->toPlainText().isEmpty());
    EXPECT_EQ(w.cbImportTyp_nostore->currentIndex(), 0);
    EXPECT_EQ(w.mSQLPre->toPlainText(), "DELETE FROM dest"); // the details are kept

    const int count = w.cbCfg->count();
    // "DAILY.cfg" clashes with the listed Daily.CFG although the case differs, so nothing is added
    // and the current entry stays.
    answers = {"DAILY.cfg"};
    QTest::mouseClick(w.btCfgNew, Qt::LeftButton);
    EXPECT_EQ(messages, QStringList{"Configuration \"DAILY.cfg\" already exists."});
    EXPECT_EQ(w.cbCfg->count(), count);
    EXPECT_EQ(w.cbCfg->currentText(), "x.txt.cfg");

    // The answer queue is empty, so the prompt reports a cancel.
    QTest::mouseClick(w.btCfgNew, Qt::LeftButton); // cancelled
    EXPECT_EQ(w.cbCfg->count(), count);
}

TEST_F(MainWindowTest, LoadingAConfigurationEmptiesThePaneAndShowsItsValues) {
    // Controls are set through their sections by Text, Checked and State keys.
    writeConfiguration("a.cfg",
                       {"[Main.eSMTPAddress]", "Text=smtp.example.org", "[Main.rbSendError]", "Checked=1",
                        "[Main.rbSendNever]", "Checked=0", "[Main.chLogInfo]", "State=0"});
    TMain& w = window();
    // A line logged before the selection is cleared when the configuration loads.
    w.Model().Log.AddLog("an older line");
    select(w, "a.cfg");
    EXPECT_EQ(paneLines(w), QStringList{"Configuration \"a.cfg\" loaded."});
    EXPECT_EQ(w.eSMTPAddress->text(), "smtp.example.org");
    EXPECT_TRUE(w.rbSendError->isChecked());
    EXPECT_FALSE(w.chLogInfo->isChecked());
    // Loading a configuration does not fill the table list.
    EXPECT_EQ(w.cbTable->count(), 0);
    // An operator's edit reaches the model at once.
    QTest::keyClicks(w.eFromName, "Night run");
    EXPECT_EQ(w.Model().eFromName->Text(), "Night run");
    w.chLogInfo->click(); // on a tab that is not shown
    EXPECT_TRUE(w.Model().chLogInfo->Checked());
}

TEST_F(MainWindowTest, StartImportRunsTheDemoAndHoldsTheLogWhileRefreshIsOff) {
    TMain& w = window();
    // The demo configuration comes from the program data installed on first start.
    ASSERT_GE(w.cbCfg->findText("demo_products.cfg"), 0);
    select(w, "demo_products.cfg");
    // With chShowLogs off, the pane is held from painting during the guarded part of the run.
    w.chShowLogs->setChecked(false);
    QList<bool> painting;
    // Records whether the pane was painting when each line was added.
    QObject::connect(&w.Model().Log, &LogPane::lineAdded, [&] { painting << w.mLog->updatesEnabled(); });
    bool abortDuringRun = false;
    // When the run starts, records whether Abort is enabled and Import disabled.
    QObject::connect(&w.Model(), &TMainModel::runningChanged, [&](bool running) {
        if (running)
            abortDuringRun = w.btAbort->isEnabled() && !w.btImportData->isEnabled();
    });

    // The click returns only after the run, so the checks below read the finished state.
    QTest::mouseClick(w.btImportData, Qt::LeftButton);

    const QStringList lines = paneLines(w);
    // lines[0] is the "loaded" line of the demo configuration.
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[1].endsWith(": Import started.")) << lines[1].toStdString();
    EXPECT_TRUE(lines.last().endsWith(": Import finished.")) << w.mLog->toPlainText().toStdString();
    EXPECT_FALSE(w.mLog->toPlainText().contains("Error:")) << w.mLog->toPlainText().toStdString();
    EXPECT_TRUE(w.mLog->toPlainText().contains("#RESULT#: Total=4;"));
    EXPECT_TRUE(abortDuringRun);
    EXPECT_FALSE(painting.first()); // "Import started." arrives while the pane is held
    EXPECT_TRUE(painting.last());   // "Import finished." after the guarded part
    EXPECT_TRUE(w.mLog->updatesEnabled());
    EXPECT_TRUE(w.btImportData->isEnabled());
    EXPECT_FALSE(w.btAbort->isEnabled());
    // A manual run starts no automatic close, and its exit code is 0.
    EXPECT_FALSE(w.TimerAutoClose.isActive());
    EXPECT_EQ(w.ExitCode(), 0);
}

TEST_F(MainWindowTest, AbortWhileTheStartIsPlannedKeepsTheWindow) {
    writeConfiguration("daily.cfg", {});
    // The upper-case "/AUTORUN" and the "-" and "--" prefixes are all accepted. DAILY.CFG matches
    // daily.cfg in any case, and a delay of 60 becomes 60000 ms.
    TMain& w = window({"/AUTORUN", "-cfg=DAILY.CFG", "--delay=60"});
    EXPECT_EQ(w.cbCfg->currentText(), "daily.cfg");
    EXPECT_TRUE(w.TimerAutoRun.isActive());
    EXPECT_EQ(w.TimerAutoRun.interval(), 60000);
    // While the start is planned, Import is disabled and Abort is enabled.
    EXPECT_FALSE(w.btImportData->isEnabled());
    EXPECT_TRUE(w.btAbort->isEnabled());
    EXPECT_TRUE(paneLines(w).last().endsWith(": Automatic start planned."));

    QTest::mouseClick(w.btAbort, Qt::LeftButton);
    EXPECT_TRUE(paneLines(w).last().endsWith(": Automatic start aborted."));
    EXPECT_FALSE(w.TimerAutoRun.isActive());
    EXPECT_TRUE(w.btImportData->isEnabled());
    EXPECT_FALSE(w.btAbort->isEnabled());
    // Abort stops the timer and clears AutoRun, so no automatic close follows.
    EXPECT_FALSE(w.Model().AutoRun);

    // A later manual run works and does not close the window.
    QTest::mouseClick(w.btImportData, Qt::LeftButton);
    EXPECT_TRUE(paneLines(w).last().endsWith(": Import finished."));
    EXPECT_FALSE(w.TimerAutoClose.isActive());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindowTest, AnUnknownConfigurationIsLoggedAndTheDelayKeepsItsDefaultForBadValues) {
    // A delay of "abc" or of 0 leaves the default of 3000 ms. Without /autorun the timer is not
    // started.
    TMain& w = window({"/cfg=nothere.cfg", "/delay=abc", "/delay=0"});
    EXPECT_EQ(paneLines(w), QStringList{"Configuration \"nothere.cfg\" not found!"});
    EXPECT_EQ(w.TimerAutoRun.interval(), 3000);
    EXPECT_FALSE(w.TimerAutoRun.isActive());
}

TEST_F(MainWindowTest, AConfigurationSavedFromTheWindowEqualsTheOneTheModelSaves) {
    writeConfiguration("base.cfg", {"[Main.mSQLPost]", "ItemsCount=1", "Item0=UPDATE dest SET Name = Name"});
    // A password stored encrypted, as the model stores it.
    {
        // A model run saves the SMTP password and the target password into base.cfg.
        TMainModel model;
        model.ListConfigurations();
        model.LoadConfiguration("base.cfg");
        model.eSMTPPwd->SetClearText("s3cret");
        model.SetTargetValue("ConnectionString", targetConnection() + ";Password=pw1");
        model.SaveAll();
    }
    const QByteArray base = tp::test::ReadAll(m_home.filePath("config/base.cfg"));
    // The SMTP password is stored with an "enc:" prefix and never in clear.
    ASSERT_TRUE(base.contains("enc:"));
    ASSERT_FALSE(base.contains("s3cret"));
    // Two byte-equal copies: one is edited through the window, the other through the model.
    tp::test::WriteAll(m_home.filePath("config/w.cfg"), base);
    tp::test::WriteAll(m_home.filePath("config/m.cfg"), base);

    {
        TMain& w = window({"/cfg=w.cfg"});
        // The window shows the SMTP password in clear, but masks the target password.
        EXPECT_EQ(w.eSMTPPwd->text(), "s3cret");
        EXPECT_TRUE(w.mTarget->toPlainText().contains(";Password=***"))
            << w.mTarget->toPlainText().toStdString();
        EXPECT_FALSE(w.mTarget->toPlainText().contains("pw1"));
        QTest::keyClicks(w.eSMTPAddress, "smtp.example.org");
        // chUpdateAppendLog is off by default, so the click turns it on.
        w.chUpdateAppendLog->click();
        w.rbSendAllways->click();
        w.mSQLPre->setPlainText("DELETE FROM dest\nGO\nVACUUM");
        // An edit of the target memo keeps the password behind "***".
        w.mTarget->setPlainText(w.mTarget->toPlainText() + "\nWhereCond=Code > 'A'");
        // Closing the window saves the configuration.
        w.close();
    }
    {
        TMainModel model;
        model.ListConfigurations();
        model.LoadConfiguration("m.cfg");
        model.eSMTPAddress->SetText("smtp.example.org");
        model.chUpdateAppendLog->SetChecked(true);
        model.rbSendAllways->SetChecked(true);
        // The window's radio group clears rbSendNever by itself, but the model needs it cleared
        // explicitly.
        model.rbSendNever->SetChecked(false);
        model.mSQLPre->SetLines({"DELETE FROM dest", "GO", "VACUUM"});
        model.SetTargetValue("WhereCond", "Code > 'A'");
        model.SaveAll();
    }
    const QByteArray fromWindow = tp::test::ReadAll(m_home.filePath("config/w.cfg"));
    const QByteArray fromModel = tp::test::ReadAll(m_home.filePath("config/m.cfg"));
    EXPECT_NE(fromWindow, base);
    // Both paths must give the same bytes, and the masked target password must still be stored but
    // not in clear.
    EXPECT_EQ(fromWindow, fromModel);
    EXPECT_FALSE(fromWindow.contains("pw1"));
}

TEST_F(MainWindowTest, TheTargetPageWritesTheTargetLinesAndShowsTheSelectedRecords) {
    writeConfiguration("t.cfg", {});
    TMain& w = window({"/cfg=t.cfg"});
    // The file prompt stub records its filter and returns the demo products.csv.
    w.AskOpenFile = [this](const QString&, const QString&, const QString& filter) {
        asked << filter;
        return m_home.filePath("demo/products.csv");
    };
    w.btSelFile->click();
    EXPECT_TRUE(asked.value(0).startsWith("All files (*.*);;Database MS Access (*.mdb)"))
        << asked.value(0).toStdString();
    // A csv file gives one table named after the file.
    ASSERT_EQ(w.cbTable->count(), 1) << w.mLog->toPlainText().toStdString();
    EXPECT_EQ(w.cbTable->currentText(), "products.csv");
    EXPECT_TRUE(w.mTarget->toPlainText().contains("TableName=products.csv"));

    // The connection editor stub sets data.db and reports the edit as accepted.
    w.EditConnectionString = [this](QString& connectionString) {
        connectionString = targetConnection();
        return true;
    };
    // A new connection writes its line into the target and loads that database's tables.
    w.btNewCon->click();
    EXPECT_TRUE(w.mTarget->toPlainText().contains("ConnectionString=" + targetConnection()));
    ASSERT_GE(w.cbTable->findText("src"), 0);
    w.cbTable->setCurrentIndex(w.cbTable->findText("src"));
    // Picking a table writes the SelectCmd for it.
    w.cbTableChange();
    EXPECT_TRUE(w.mTarget->toPlainText().contains("SelectCmd=SELECT * FROM src"));

    answers = {"Code > 'A1'"};
    // Import type 2 asks for the condition, enables btCondEdit, and writes ImportTyp and
    // WhereCond.
    w.cbImportTyp_nostore->setCurrentIndex(2);
    w.cbImportTyp_nostoreChange(w.cbImportTyp_nostore);
    EXPECT_EQ(asked.last(), "Input|Condition for data selection:|");
    EXPECT_TRUE(w.btCondEdit->isEnabled());
    EXPECT_TRUE(w.mTarget->toPlainText().contains("ImportTyp=2"));
    EXPECT_TRUE(w.mTarget->toPlainText().contains("WhereCond=Code > 'A1'"));

    // Only B2 meets Code > 'A1', so the data viewer shows one record.
    w.btShowData->click();
    QWidget* grid = nullptr;
    // Keeps the last top-level widget named "Grid".
    for (QWidget* top : QApplication::topLevelWidgets())
        grid = top->objectName() == "Grid" ? top : grid;
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->windowTitle(), "Data");
    auto* view = grid->findChild<tp::grid::TxDBGrid*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->model()->rowCount(), 1);
    EXPECT_TRUE(paneLines(w).last().endsWith("Selected 1 records."));
    // The viewer is a multi-select data grid with funnels and the record count in its top-left button.
    auto* data = qobject_cast<tp::grid::TxDBGrid_MS*>(view);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->UseMultiSelect);
    EXPECT_NE(data->findChild<QToolButton*>("Funnel_0"), nullptr);
    EXPECT_EQ(data->TitleExButton()->toolTip(), "Total count of records: 1");

    // Disconnecting empties the table list and also the model of the open viewer.
    w.btDiscon->click();
    EXPECT_EQ(w.cbTable->count(), 0);
    EXPECT_EQ(view->model()->rowCount(), 0);
}

// tallyport /autorun with the offscreen platform: each case in a program directory of its own.
TEST_F(MainWindowTest, AnUnattendedRunExitsWithTheRunnersCodes) {
    // The target field overrides data.db. The sql case fails in its post-SQL and expects 1. The
    // target case has an unreachable database file and the missing case names a configuration that
    // does not exist; both expect 2.
    struct Case {
        const char* name;
        QStringList extra;
        QString target;
        QString cfgArgument;
        int code;
    };
    const QList<Case> cases = {
        {"clean", {}, {}, "clean.cfg", 0},
        {"sql",
         {"[Main.mSQLPost]", "ItemsCount=1", "Item0=INSERT INTO nowhere VALUES (1)"},
         {},
         "sql.cfg",
         1},
        {"target", {}, "Provider=SQLite;Data Source=/nonexistent/dir/x.db", "target.cfg", 2},
        {"missing", {}, {}, "other.cfg", 2},
    };
    const QString program = qEnvironmentVariable("TALLYPORT_RUNTIME_DIR") + "/tallyport";
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
    std::vector<std::unique_ptr<QTemporaryDir>> homes;
    for (const Case& c : cases) {
        // Each case gets its own home. The configuration is written in m_home, then moved into
        // that home.
        homes.push_back(std::make_unique<QTemporaryDir>());
        QDir().mkpath(homes.back()->filePath("config"));
        writeConfiguration(c.name + QStringLiteral(".cfg"), c.extra, c.target);
        QFile::rename(m_home.filePath("config/") + c.name + ".cfg",
                      homes.back()->filePath("config/") + c.name + ".cfg");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        // /home= points the program at the case's own directory, and /delay=1 shortens the planned
        // start.
        p.start(program, {"/home=" + homes.back()->path(), "/autorun", "/cfg=" + c.cfgArgument, "/delay=1"});
        ASSERT_TRUE(p.waitForFinished(60000)) << c.name;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(p.exitCode(), c.code) << c.name << "\n" << p.readAllStandardError().toStdString();
        // The configuration file is still there after each run.
        EXPECT_TRUE(QFile::exists(homes.back()->filePath("config/") + c.name + ".cfg"));
    }
    // The run log of the clean run was written and the configuration saved on close.
    const QStringList logs = QDir(homes[0]->filePath("log")).entryList({"clean_2*.log"}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    const QString log = QString::fromUtf8(tp::test::ReadAll(homes[0]->filePath("log/" + logs[0])));
    EXPECT_TRUE(log.contains("Automatic start planned.")) << log.toStdString();
    EXPECT_TRUE(log.contains("Import finished.")) << log.toStdString();
}

TEST_F(MainWindowTest, WhileARunIsInProgressItsConfigurationStaysAndClosingAsksAndAbortsCleanly) {
    // The batch file before the import is waited for and never deletes its marker: the run stays in progress.
    const QString bat = m_home.filePath("slow.sh");
    // The script itself exits at once; the run waits on the marker instead.
    tp::test::WriteAll(bat, "exit 0\n");
    // The wait for the batch file is limited to 60 seconds.
    writeConfiguration("daily.cfg", {"[Main.eBatPre]", "Text=" + bat, "[Main.chBatPreWait]", "State=1",
                                     "[Main.eBatWaitInterval]", "Text=60"});
    writeConfiguration("other.cfg", {});
    TMain& w = window({"/cfg=daily.cfg"});
    int asks = 0;
    // Counts the close confirmations and accepts each one.
    w.ConfirmCloseDuringRun = [&] {
        ++asks;
        return true;
    };
    QList<QWidget*> disabled;
    // 700 ms in, while the run is waiting, records which of the ten controls are disabled, then
    // asks the window to close.
    QTimer::singleShot(700, &w, [&] {
        for (QWidget* c : std::initializer_list<QWidget*>{w.cbCfg, w.btCfgNew, w.btCfgDuplic, w.btSelFile,
                                                          w.btNewCon, w.btConTest, w.btShowData, w.btDiscon,
                                                          w.cbTable, w.btDefImport}) {
            if (!c->isEnabled())
                disabled << c;
        }
        w.close();
    });
    // The click returns once the close has aborted the run.
    QTest::mouseClick(w.btImportData, Qt::LeftButton);
    // All ten controls must be disabled while the run is in progress.
    EXPECT_EQ(disabled.size(), 10);
    EXPECT_EQ(asks, 1);
    const QString log = w.mLog->toPlainText();
    EXPECT_TRUE(log.contains("Action aborted.")) << log.toStdString();
    EXPECT_TRUE(paneLines(w).last().endsWith(": Import finished.")) << log.toStdString();
    EXPECT_EQ(QDir(m_home.filePath("log")).entryList({"daily_2*.log"}).size(), 1);
    // The close happens after the run returns, so the event loop is given time before visibility
    // is checked.
    QTest::qWait(50);
    EXPECT_FALSE(w.isVisible());
    // An aborted run gives exit code 1, and the controls are enabled again.
    EXPECT_EQ(w.ExitCode(), 1);
    EXPECT_TRUE(w.cbCfg->isEnabled());
}

TEST_F(MainWindowTest, SelectFileOnTheTargetPageConnectsTheFileThroughItsTemplate) {
    writeConfiguration("t.cfg", {});
    TMain& w = window({"/cfg=t.cfg"});
    const QString workbook = m_home.filePath("demo/prices.xlsx");
    ASSERT_TRUE(QFile::exists(workbook));
    w.AskOpenFile = [&](const QString&, const QString&, const QString&) { return workbook; };
    // Picking the file twice checks that the second pick replaces the connection built from the
    // template, with no empty ";;" parts left.
    for (int pick = 0; pick < 2; ++pick) {
        w.btSelFile->click();
        const QString target = w.mTarget->toPlainText();
        EXPECT_TRUE(target.contains("Data Source=" + workbook)) << target.toStdString();
        EXPECT_FALSE(target.contains(";;")) << target.toStdString();
        EXPECT_FALSE(target.contains("Provider=SQLite")) << target.toStdString();
        EXPECT_GE(w.cbTable->count(), 1) << w.mLog->toPlainText().toStdString();
    }
    // SQLite is not "connected" to a workbook: reading its schema fails first.
    tp::db::Connection sqlite("Provider=SQLite;Data Source=" + workbook);
    EXPECT_THROW(sqlite.open(), std::runtime_error);
}

TEST_F(MainWindowTest, TheWindowRunsWithoutADisplayPrintsItsOptionsAndEndsCleanlyOnATerminationRequest) {
    const QString program = qEnvironmentVariable("TALLYPORT_RUNTIME_DIR") + "/tallyport";
    QProcess help;
    help.start(program, {"--help"});
    ASSERT_TRUE(help.waitForFinished(10000));
    EXPECT_EQ(help.exitCode(), 0);
    const QString usage = QString::fromUtf8(help.readAllStandardOutput());
    // The help output lists the options and exits with 0.
    EXPECT_TRUE(usage.contains("/autorun") && usage.contains("/codepage=NAME")) << usage.toStdString();

    // No display and no platform chosen: the window runs offscreen.
    writeConfiguration("clean.cfg", {});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With the platform and display variables removed, the window has to run offscreen.
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(program, {"/home=" + m_home.path(), "/autorun", "/cfg=clean.cfg", "/delay=1"});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << run.readAllStandardError().toStdString();
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

    // A termination request during the wait for the batch file aborts the run, which finishes its sequence.
    const QString bat = m_home.filePath("slow.sh");
    tp::test::WriteAll(bat, "exit 0\n");
    writeConfiguration("wait.cfg", {"[Main.eBatPre]", "Text=" + bat, "[Main.chBatPreWait]", "State=1",
                                    "[Main.eBatWaitInterval]", "Text=60"});
    QProcess waiting;
    waiting.setProcessEnvironment(env);
    waiting.start(program, {"/home=" + m_home.path(), "/autorun", "/cfg=wait.cfg", "/delay=1"});
    ASSERT_TRUE(waiting.waitForStarted());
    // Polls up to 100 times, 50 ms apart, for the import.wait marker in the home, then waits 300
    // ms more so the batch wait has begun.
    for (int i = 0; i < 100 && !QFile::exists(m_home.filePath("import.wait")); ++i)
        QThread::msleep(50);
    QThread::msleep(300);
    ::kill(pid_t(waiting.processId()), SIGTERM);
    ASSERT_TRUE(waiting.waitForFinished(20000));
    EXPECT_EQ(waiting.exitStatus(), QProcess::NormalExit);
    // The signal ends the process normally with the abort code 1, after the run has logged its
    // abort and its end.
    EXPECT_EQ(waiting.exitCode(), 1);
    const QStringList logs = QDir(m_home.filePath("log")).entryList({"wait_2*.log"}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    const QString log = QString::fromUtf8(tp::test::ReadAll(m_home.filePath("log/" + logs[0])));
    EXPECT_TRUE(log.contains("Action aborted.")) << log.toStdString();
    EXPECT_TRUE(log.contains("Import finished.")) << log.toStdString();
}

TEST_F(MainWindowTest, TheStatusLinkNamesTheProgramWithTheVersionAndOpensItsAboutBox) {
    QProcess version;
    version.start(qEnvironmentVariable("TALLYPORT_RUNTIME_DIR") + "/tallyport", {"--version"});
    ASSERT_TRUE(version.waitForFinished(10000));
    const QString printed = QString::fromUtf8(version.readAllStandardOutput()).trimmed();
    ASSERT_TRUE(printed.startsWith("tallyport ")) << printed.toStdString();
    // Drops the 10 characters of the program name and its space, which leaves the version number.
    const QString number = printed.mid(10);

    TMain& w = window();
    // The status link's caption wraps the program name and version in an About anchor.
    EXPECT_EQ(w.lblMaker->Caption(), "<A NAME=About>Tallyport " + number + "</A>");
    QStringList shown;
    // The about-box stub records the text it would show.
    w.ShowAbout = [&](const QString& text) { shown << text; };
    // Renders the label before its anchors are read.
    w.lblMaker->grab();
    const auto anchors = w.lblMaker->AnchorInfoList();
    ASSERT_EQ(anchors.size(), 1);
    // A click at the centre of the single anchor opens the about box.
    QTest::mouseClick(w.lblMaker, Qt::LeftButton, {}, anchors[0].Rect.center());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("Tallyport " + number));
    EXPECT_TRUE(shown[0].contains("Licence"));
    EXPECT_TRUE(shown[0].contains("Project page: <a href=\"https://"));
    // Opening the about box adds no message.
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(MainWindowTest, TheWindowResizesAndFitsASmallScreenWithAnyLogo) {
    QImage logo(1600, 1200, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(m_home.filePath("logo.jpg"), "JPG"));
    TMain& w = window();
    // Differing minimum and maximum sizes mean the window can be resized.
    EXPECT_NE(w.minimumSize(), w.maximumSize());
    ASSERT_FALSE(w.ImgLogo->pixmap().isNull());
    // A 1600x1200 logo is shown scaled to at most 200x150.
    EXPECT_LE(w.ImgLogo->pixmap().width(), 200);
    EXPECT_LE(w.ImgLogo->pixmap().height(), 150);
    // 1366x768 at 150% leaves about 910x470 logical pixels below the title bar and above a panel.
    for (const QSize size : {QSize(910, 470), QSize(680, 525), QSize(1200, 800)}) {
        w.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(w.size(), size);
        // The logo's rectangle in window coordinates; no listed control may overlap it at any
        // size.
        const QRect logoRect(w.ImgLogo->mapTo(&w, QPoint()), w.ImgLogo->size());
        for (QWidget* control : std::initializer_list<QWidget*>{
                 w.cbCfg, w.btCfgNew, w.btCfgDuplic, w.btImportData, w.btAbort, w.btHelp, w.chShowLogs}) {
            const QRect r(control->mapTo(&w, QPoint()), control->size());
            EXPECT_FALSE(r.intersects(logoRect))
                << control->objectName().toStdString() << " at " << size.width() << "x" << size.height();
        }
    }
    // The minimum size hint has to fit the small-screen size.
    EXPECT_LE(w.minimumSizeHint().height(), 470);
    EXPECT_LE(w.minimumSizeHint().width(), 910);
}

TEST_F(MainWindowTest, ButtonsShowGlyphsTheProgramHasAnIconAndLinksTakeTheKeyboard) {
    TMain& w = window();
    // A run disables and enables the buttons again; their glyphs stay.
    emit w.Model().runningChanged(true);
    emit w.Model().runningChanged(false);
    const auto buttons = w.findChildren<tp::controls::TxButton*>();
    // At least 14 buttons.
    ASSERT_GE(buttons.size(), 14);
    for (const tp::controls::TxButton* b : buttons) {
        if (b->isHidden() || b->parentWidget()->isHidden())
            continue; // a page control's corner button that is not in use
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
        // Each shown button has text or an accessible name.
        EXPECT_FALSE(b->accessibleName().isEmpty() && b->text().isEmpty()) << b->objectName().toStdString();
    }
    EXPECT_FALSE(w.windowIcon().isNull());
    // The named glyphs and the program icon ship with the program.
    for (const char* name : {"document-open", "process-stop", "media-playback-start", "tallyport"})
        EXPECT_FALSE(tp::controls::ShippedGlyph(name).isNull()) << name;
    const auto links = w.findChildren<tp::controls::TxURLLabel*>();
    ASSERT_GE(links.size(), 4);
    // Every link label can be reached with the Tab key.
    for (const tp::controls::TxURLLabel* link : links)
        EXPECT_TRUE(link->focusPolicy() & Qt::TabFocus) << link->objectName().toStdString();
    // Fields are named by the caption beside them.
    for (const QWidget* field : std::initializer_list<const QWidget*>{
             w.cbCfg, w.cbTable, w.cbImportTyp_nostore, w.mTarget, w.mSetting, w.mSQLPre, w.mSQLPost,
             w.eBatPre, w.eBatPost, w.eBatWaitInterval, w.eSMTPPwd, w.eSubjectAllways, w.eSubjectError,
             w.mLog})
        EXPECT_FALSE(field->accessibleName().isEmpty()) << field->objectName().toStdString();
    // The accessible name is the caption text itself.
    EXPECT_EQ(w.cbTable->accessibleName(), "Table name:");
    const QString desktop =
        QString::fromUtf8(tp::test::ReadAll(tp::test::SourceDir() + "/data/tallyport.desktop"));
    EXPECT_TRUE(desktop.contains("\nExec=tallyport\n") && desktop.contains("\nIcon=tallyport\n"));
}

} // namespace
