/*
 * Drives the import wizard from the main window against a SQLite target in a private program home.
 * The fixture copies the program data into that home and rebuilds an items table with two old
 * rows. It also writes a three-row csv file and a wizard.cfg naming the target. designImport opens
 * the wizard modally through btDefImportClick and runs the operator's steps from a zero-delay
 * timer, because the modal call blocks until the wizard closes. The tests check the imported rows,
 * what is stored in the configuration, and that an unattended run of the stored definition gives
 * the wizard's counts.
 */
#include "AppDir.h"
#include "Connection.h"
#include "MainModel.h"
#include "Messages.h"
#include "ProgramHome.h"
#include "QueryDataSet.h"
#include "TestSupport.h"
#include "TextCodec.h"
#include "f_main.h"
#include "xLoadwell.h"
#include "xLoadwellWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace tp;

namespace {

// The main window of a program directory of its own, with a SQLite target and a csv source beside it. The
// wizard opens modally from "Setting of import"; each test gives the steps the operator takes in it.
class ImportWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copies every file below the source data directory into the home's data directory,
        // keeping subdirectories.
        QDirIterator it(test::SourceDir() + "/data", QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target =
                m_home.filePath("data/" + QDir(test::SourceDir() + "/data").relativeFilePath(file));
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(file, target);
        }
        resetTarget();
        // Semicolon-delimited with CRLF line ends. A1 has a padded name that the Trim calculation
        // removes and a qty of 5 against 1 in the target. B2 matches the target exactly, and C3 is
        // new.
        test::WriteAll(m_home.filePath("items.csv"),
                       "code;name;qty\r\nA1;  Anna ;5\r\nB2;Boris;7\r\nC3;Cyril;9\r\n");
        // The configuration uses the memo format: a section, ItemsCount, then Item0 up to the last
        // item.
        const QStringList lines = {"[Main.mTarget]",
                                   "ItemsCount=4",
                                   "Item0=ConnectionString=" + target(),
                                   "Item1=TableName=items",
                                   "Item2=SelectCmd=SELECT * FROM items",
                                   "Item3=ImportTyp=1"};
        QDir().mkpath(m_home.filePath("config"));
        test::WriteAll(m_home.filePath("config/wizard.cfg"), sys::JoinLinesCrLf(lines).toUtf8());
    }
    // The window is destroyed at the end of each test, while the program home still exists.
    void TearDown() override { m_window.reset(); }
    QString target() const { return "Provider=SQLite;Data Source=" + m_home.filePath("target.db"); }
    // Rebuilds the target with A1 (qty 1) and B2 (qty 7), both with origin 'old'; code is the
    // primary key.
    void resetTarget() {
        db::Connection con(target());
        con.open();
        con.execute("DROP TABLE IF EXISTS items");
        con.execute("CREATE TABLE items (code TEXT PRIMARY KEY, name TEXT, qty INTEGER, origin TEXT)");
        con.execute("INSERT INTO items VALUES ('A1', 'Anna', 1, 'old'), ('B2', 'Boris', 7, 'old')");
    }
    // Returns the target rows as "code|name|qty|origin" in code order, read through a new
    // connection.
    QStringList items() const {
        db::Connection con(target());
        con.open();
        db::QueryDataSet ds(&con);
        ds.setSql("SELECT code, name, qty, origin FROM items ORDER BY code");
        ds.open();
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next())
            out << QStringList{ds.field(0)->asString(), ds.field(1)->asString(), ds.field(2)->asString(),
                               ds.field(3)->asString()}
                       .join('|');
        return out;
    }
    // Opens the wizard from the main window and runs the steps while it is shown; closes it afterwards.
    void designImport(const std::function<void(import::TxLoadwellWindow&)>& steps) {
        // A new main window with no command-line arguments for each call.
        m_window = std::make_unique<app::TMain>(QStringList{});
        m_window->show();
        m_window->cbCfg->setCurrentIndex(m_window->cbCfg->findText("wizard.cfg"));
        // cbCfgChange is called directly so the selection loads as an operator's change would load
        // it.
        m_window->cbCfgChange(m_window->cbCfg);
        bool shown = false;
        // The timer fires inside the modal loop of btDefImportClick. It finds the visible wizard
        // among the top-level widgets, runs the steps, then rejects the wizard so the modal call
        // returns.
        QTimer::singleShot(0, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* wizard = qobject_cast<import::TxLoadwellWindow*>(top);
                if (!wizard || !wizard->isVisible())
                    continue;
                shown = true;
                steps(*wizard);
                wizard->reject();
            }
        });
        m_window->btDefImportClick();
        // shown stays false when no wizard ever became visible.
        ASSERT_TRUE(shown);
    }
    // The operator's definition: csv source, mapping by name, a calculation, a fixed value for new records,
    // "Update found records and add others" compared on code; checked and run.
    void defineAndRun(import::TxLoadwellWindow& w) {
        w.OpenSourceFile(m_home.filePath("items.csv"));
        w.NextClick();
        // On failure the collected messages show why the wizard did not move to the mapping page.
        ASSERT_EQ(w.PageIndex(), import::TxLoadwellWindow::pgMapping) << messages.join('\n').toStdString();
        // "name=Trim" trims the name field, and "origin=csv" gives origin its fixed value.
        w.findChild<QPlainTextEdit*>("mCalc")->setPlainText("name=Trim");
        w.findChild<QPlainTextEdit*>("mVal")->setPlainText("origin=csv");
        w.findChild<QRadioButton*>("rgTyp2")->click();
        w.CompareBox(0)->setEditText("code");
        w.NextClick();
        ASSERT_EQ(w.PageIndex(), import::TxLoadwellWindow::pgCheck) << messages.join('\n').toStdString();
        // The check page counts 3 source rows: C3 to add, and A1 and B2 found and so counted for
        // edit.
        EXPECT_EQ(w.Parameter("sum"), "3");
        EXPECT_EQ(w.Parameter("add"), "1");
        EXPECT_EQ(w.Parameter("edit"), "2");
        w.RunImportClick();
        // After the run only A1 differs (qty 1 => 5, since the trimmed name equals Anna), so edit2
        // is 1 and B2 is counted as same.
        EXPECT_EQ(QStringList({w.Parameter("sum2"), w.Parameter("add2"), w.Parameter("edit2"),
                               w.Parameter("same2"), w.Parameter("err2")}),
                  (QStringList{"3", "1", "1", "1", "0"}));
        // The UpdateLog anchor fills mUpdLog with the changes of each edited record.
        w.AnchorClick("UpdateLog");
        const QString updateLog = w.findChild<QPlainTextEdit*>("mUpdLog")->toPlainText();
        EXPECT_TRUE(updateLog.contains("Record: code = A1")) << updateLog.toStdString();
        EXPECT_TRUE(updateLog.contains("qty: 1 => 5")) << updateLog.toStdString();
    }

    test::ProgramHome m_home;
    std::unique_ptr<app::TMain> m_window;
    QStringList& messages = m_home.messages;
};

TEST_F(ImportWizardTest, ADesignedDefinitionIsStoredAndRunsUnattendedWithTheSameCounts) {
    designImport([this](import::TxLoadwellWindow& w) {
        defineAndRun(w);
        // Goes back two pages from the check page before saving the settings.
        w.PreviousClick();
        w.PreviousClick();
        w.SaveSettingsClick();
    });
    // Found records keep origin 'old'; only the added C3 gets the fixed value csv.
    const QStringList expected = {"A1|Anna|5|old", "B2|Boris|7|old", "C3|Cyril|9|csv"};
    EXPECT_EQ(items(), expected);
    // mSetting holds the wizard's controls by section: the rgTyp index, the compare box text, and
    // the csv file as the source table.
    const QString stored = m_window->Model().mSetting->Lines().join('\n');
    EXPECT_TRUE(stored.contains("[xLoadwellForm.rgTyp]\nItemIndex=2")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("[xLoadwellForm.sb2cb0_nostore]\nText=code")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("TableName=items.csv")) << stored.toStdString();
    m_window.reset(); // the configuration is written when the program ends

    // The unattended run of the saved configuration on fresh data gives the counts of the wizard's run.
    resetTarget();
    // The target is reset to its old rows, so the unattended run has to make the same changes
    // again.
    QProcess run;
    // Runs the command-line runner with the private home and the configuration name without its
    // extension, for at most 60 seconds.
    run.start(qEnvironmentVariable("TALLYPORT_RUNTIME_DIR") + "/tallyport-run",
              {"--home", m_home.path(), "wizard"});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    EXPECT_EQ(run.exitCode(), 0) << out.toStdString() << run.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("#RESULT#: Total=3;Add=1;Edit=1;Same=1;Skip=0;Error=0;Warning=0;"))
        << out.toStdString();
    EXPECT_EQ(items(), expected);
}

TEST_F(ImportWizardTest, ClosingWithoutSavingKeepsTheDefinitionEvenAfterAnImport) {
    designImport([this](import::TxLoadwellWindow& w) { defineAndRun(w); });
    // The import made in the wizard stays in the target although the settings were not saved.
    EXPECT_EQ(items(), (QStringList{"A1|Anna|5|old", "B2|Boris|7|old", "C3|Cyril|9|csv"}));
    // Closing the wizard without saving leaves mSetting empty.
    EXPECT_TRUE(m_window->Model().mSetting->Lines().isEmpty());
}

} // namespace
