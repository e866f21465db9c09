/*
 * Exercises the import wizard window through its own widgets, over a SQLite target kept in a
 * temporary folder. Each test creates its target table, then calls open(), which builds the target
 * dataset, an engine in design mode and the window in that order. The tests then move through the
 * pages with NextClick, PreviousClick and AnchorClick, checking the page index, widget states, the
 * rows written to the target and the settings text in definition. Message and error-box hooks
 * collect user-facing texts in messages, and the engine's log callback fills log. Because the
 * engine's AutoSetting points at definition, a test that fills definition before open() hands the
 * engine its stored settings.
 */
#include "Connection.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "TestSupport.h"
#include "xDBExportForm.h"
#include "xDBGrid.h"
#include "xDBGridPropsForm.h"
#include "xHTMLLabel.h"
#include "xHTMLLabelAnchors.h"
#include "xLoadwell.h"
#include "xLoadwellWindow.h"
#include "xdbtool_ADO_grid.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace tp;
using namespace tp::import;

namespace {

// A folder with the data-link templates, a csv source and a SQLite target; the wizard window over an engine
// in design mode with the target open.
class WizardWindowTest : public ::testing::Test {
protected:
    // Copies every file of the data-link template folder into "udl" under the temporary folder,
    // which is where open() points UDLFilePath.
    void SetUp() override {
        QDir().mkpath(m_dir.filePath("udl"));
        for (const QString& t : QDir(test::SourceDir() + "/data/udl_import").entryList(QDir::Files))
            QFile::copy(test::SourceDir() + "/data/udl_import/" + t, m_dir.filePath("udl/" + t));
        // Both hooks capture this, so TearDown has to put the previous hooks back before the
        // fixture is destroyed.
        m_previousMessages = sys::SetMessageHook([this](const QString& text) { messages << text; });
        m_previousBoxes = sys::SetErrorBoxHook([this](const QString&, const QString& m) { messages << m; });
        // The database file t.db lives in the temporary folder. The stored-source test names this
        // same file as its source connection.
        m_con = std::make_unique<db::Connection>("Provider=SQLite;Data Source=" + m_dir.filePath("t.db"));
        m_con->open();
    }
    // Teardown runs in reverse order of creation. The window was built on *m_engine and the engine
    // was given m_dest, so each object is reset before the one it was handed.
    void TearDown() override {
        m_window.reset();
        m_engine.reset();
        m_dest.reset();
        sys::SetMessageHook(m_previousMessages);
        sys::SetErrorBoxHook(m_previousBoxes);
    }
    // Writes the bytes as given, with no conversion of line ends, and returns the full path for
    // OpenSourceFile.
    QString writeCsv(const QString& name, const QByteArray& text) {
        test::WriteAll(m_dir.filePath(name), text);
        return m_dir.filePath(name);
    }
    // The caller must have created destTable first. Each call replaces the dataset, the engine and
    // the window, and the engine keeps pointers into this fixture's definition and m_dest.
    TxLoadwellWindow& open(const QString& destTable) {
        m_dest = std::make_unique<db::QueryDataSet>(m_con.get());
        m_dest->setSql("SELECT * FROM " + destTable);
        m_dest->open();
        m_engine = std::make_unique<TxLoadwellForm>(TxLoadwellForm::DesignMode);
        m_engine->SetTarget(m_dest.get());
        m_engine->AutoSetting = &definition;
        m_engine->UDLFilePath = m_dir.filePath("udl") + '/';
        // Level 2 entries are dropped. Every other entry is stored as "level:text", which gives
        // lines such as "6:#RESULT#: ..." after a run. The bool& argument is left untouched.
        m_engine->LogCallBack = [this](const QString& text, int level, bool&) {
            if (level != 2)
                log << QString::number(level) + ":" + text;
        };
        // The window is shown and made active so that setFocus and key clicks in the tests reach
        // its widgets.
        m_window = std::make_unique<TxLoadwellWindow>(*m_engine, nullptr);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        return *m_window;
    }
    // Returns null when no child has that name and type, so tests ASSERT on it before using it.
    template <class W> W* child(const QString& name) const { return m_window->findChild<W*>(name); }
    // Each record becomes one string of its cells joined by '|', with nulls written as "NULL"; for
    // example, "C|Cherry|3|new".
    QStringList rows(const QString& sql) const {
        db::QueryDataSet ds(m_con.get());
        ds.setSql(sql);
        ds.open();
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next()) {
            QStringList cells;
            for (int i = 0; i < ds.fieldCount(); ++i)
                cells << (ds.field(i)->isNull() ? QStringLiteral("NULL") : ds.field(i)->asString());
            out << cells.join('|');
        }
        return out;
    }

    // Declared first, so it is destroyed last, after the connection that holds t.db inside it.
    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_con;
    std::unique_ptr<db::QueryDataSet> m_dest;
    std::unique_ptr<TxLoadwellForm> m_engine;
    std::unique_ptr<TxLoadwellWindow> m_window;
    // definition holds the engine's stored settings lines, messages holds every text sent to the
    // message and error-box hooks, and log holds the engine's log lines.
    QStringList definition, messages, log;
    sys::MessageHook m_previousMessages;
    sys::ErrorBoxHook m_previousBoxes;
};

// The window starts on the loading page of five, with Previous off and Next on.
TEST_F(WizardWindowTest, PagesButtonsAndTheRefusalWithoutASource) {
    m_con->execute("CREATE TABLE dest (code TEXT, name TEXT)");
    TxLoadwellWindow& w = open("dest");
    EXPECT_EQ(w.windowTitle(), "Import of records");
    EXPECT_EQ(w.minimumSize(), QSize(640, 510));
    EXPECT_EQ(child<QStackedWidget>("pc")->count(), 5);
    EXPECT_EQ(w.PageIndex(), TxLoadwellWindow::pgLoading);
    EXPECT_FALSE(child<QPushButton>("btPrev")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("btNext")->isEnabled());
    // Each caption must appear on some push button, both as its text and as its accessible name.
    for (const char* caption : {"Select file", "New connection", "Save log", "Previous", "Next", "Close",
                                "Run import", "Save import settings"}) {
        bool found = false;
        for (QPushButton* b : w.findChildren<QPushButton*>())
            found = found || (b->text() == caption && b->accessibleName() == caption);
        EXPECT_TRUE(found) << caption;
    }
    // The grids are named by the captions above them.
    EXPECT_EQ(child<QWidget>("grData")->accessibleName(), "Destination table");
    EXPECT_EQ(child<QWidget>("grImp2")->accessibleName(), "Table with data to import");
    EXPECT_EQ(child<QWidget>("grImp")->accessibleName(), "Data for import");

    // Next without an opened source stays on the loading page and sends exactly one message.
    w.NextClick();
    EXPECT_EQ(w.PageIndex(), TxLoadwellWindow::pgLoading);
    EXPECT_EQ(messages, QStringList{"Select and open table with data to import."});
}

TEST_F(WizardWindowTest, AnchorsAreLinksByTheirTextForKeyboardAndAssistiveTechnology) {
    m_con->execute("CREATE TABLE dest (code TEXT)");
    TxLoadwellWindow& w = open("dest");
    int asked = 0;
    // Stands in for the file dialog so that each activation of the link can be counted.
    w.AskSourceFile = [&asked] {
        ++asked;
        return QString();
    };
    auto* label = child<controls::TxHTMLLabel>("lblOpen");
    ASSERT_NE(label, nullptr);
    label->repaint();
    QStringList texts;
    for (controls::TxHTMLAnchorButton* b : label->AnchorButtons()) {
        texts << b->Text();
        QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(b);
        ASSERT_NE(acc, nullptr);
        EXPECT_EQ(acc->role(), QAccessible::Link);
        EXPECT_EQ(acc->text(QAccessible::Name), b->Text());
        EXPECT_TRUE(
            acc->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    ASSERT_EQ(texts, QStringList{"Select file"});
    EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name),
              "Select file with data to import (XLS, CSV, TXT, DBF, MDB, or drag and drop to window).");

    // The link acts when pressed through assistive technology and with the keyboard.
    controls::TxHTMLAnchorButton* link = label->AnchorButtons().front();
    QAccessible::queryAccessibleInterface(link)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(link->focusPolicy(), Qt::TabFocus);
    // The link takes focus by Tab only, and Space on it asks for a file a second time.
    QTest::keyClick(link, Qt::Key_Space);
    EXPECT_EQ(asked, 2);
}

TEST_F(WizardWindowTest, AWholeDefinitionIsDesignedCheckedRunAndStored) {
    // total is a generated column, so it cannot be written. A and B already exist, with note
    // 'old'.
    m_con->execute("CREATE TABLE dest (code TEXT PRIMARY KEY, name TEXT, price REAL, note TEXT, "
                   "total REAL GENERATED ALWAYS AS (price * 2) VIRTUAL)");
    m_con->execute("INSERT INTO dest (code, name, price, note) VALUES ('A', 'Apple', 1.5, 'old'), "
                   "('B', 'Bean', 2, 'old')");
    // The csv matches A exactly, differs from B in name (padded "  Beans") and price, and adds C.
    const QString csv =
        writeCsv("prices.csv", "code,name,price\r\nA,Apple,1.5\r\nB,  Beans,2.25\r\nC,Cherry,3\r\n");
    TxLoadwellWindow& w = open("dest");

    w.OpenSourceFile(csv);
    EXPECT_EQ(child<QComboBox>("cbTable")->currentText(), "prices.csv")
        << child<QPlainTextEdit>("mConInfo")->toPlainText().toStdString();
    EXPECT_EQ(m_engine->SelectCmd(), "SELECT * FROM prices.csv WHERE 1=1");
    EXPECT_EQ(child<QLabel>("lFile")->text(), csv);
    ASSERT_TRUE(m_engine->SourceOpen());

    w.NextClick();
    ASSERT_EQ(w.PageIndex(), TxLoadwellWindow::pgMapping) << messages.join('\n').toStdString();
    // There is one row per target column: code, name, price, note and total.
    ASSERT_EQ(w.RowCount(), 5);
    EXPECT_EQ(w.ImportBox(0)->currentText(), "code");
    EXPECT_EQ(w.ImportBox(2)->currentText(), "price");
    // The csv has no note column, so that row's import box stays empty.
    EXPECT_EQ(w.ImportBox(3)->currentText(), "");
    // The generated column cannot be written: its import box is off, its compare box is not.
    EXPECT_FALSE(w.ImportBox(4)->isEnabled());
    EXPECT_TRUE(w.CompareBox(4)->isEnabled());

    // The calculation trims name, which turns "  Beans" into "Beans". The fixed value sets note.
    child<QPlainTextEdit>("mCalc")->setPlainText("name = Trim");
    child<QPlainTextEdit>("mVal")->setPlainText("note=new");
    // rgTyp2 shows the compare rows. Here, code is chosen as the field that matches source records
    // to target records.
    child<QRadioButton>("rgTyp2")->click();
    EXPECT_TRUE(w.CompareRowsVisible());
    w.CompareBox(0)->setEditText("code");
    // "Add all records" hides the compare rows but keeps them.
    child<QRadioButton>("rgTyp0")->click();
    EXPECT_FALSE(w.CompareRowsVisible());
    EXPECT_EQ(w.CompareBox(0)->currentText(), "code");
    child<QRadioButton>("rgTyp2")->click();

    w.NextClick();
    ASSERT_EQ(w.PageIndex(), TxLoadwellWindow::pgCheck) << messages.join('\n').toStdString();
    // Of the 3 source records, C has no matching code and counts as an add, while A and B match by
    // code and count as edits.
    EXPECT_EQ(w.Parameter("sum"), "3");
    EXPECT_EQ(w.Parameter("add"), "1");
    EXPECT_EQ(w.Parameter("edit"), "2");
    EXPECT_EQ(w.Parameter("skip"), "0");
    EXPECT_FALSE(w.FinalResultVisible());
    EXPECT_TRUE(child<controls::TxHTMLLabel>("lbl_add")->GetLabelText().contains("<B>1</B>"));

    // After the run, A's values already equal the source and it counts as same, while B changes.
    // Only C, the new record, gets note=new; A and B keep 'old'.
    w.RunImportClick();
    EXPECT_TRUE(w.FinalResultVisible());
    EXPECT_EQ(w.Parameter("sum2"), "3");
    EXPECT_EQ(w.Parameter("add2"), "1");
    EXPECT_EQ(w.Parameter("edit2"), "1");
    EXPECT_EQ(w.Parameter("same2"), "1");
    EXPECT_EQ(w.Parameter("err2"), "0");
    EXPECT_TRUE(log.contains("6:#RESULT#: Total=3;Add=1;Edit=1;Same=1;Skip=0;Error=0;Warning=0;"));
    EXPECT_EQ(rows("SELECT code, name, price, note FROM dest ORDER BY code"),
              (QStringList{"A|Apple|1.5|old", "B|Beans|2.25|old", "C|Cherry|3|new"}));

    w.AnchorClick("UpdateLog");
    EXPECT_EQ(w.PageIndex(), TxLoadwellWindow::pgUpdateLog);
    const QString updateLog = child<QPlainTextEdit>("mUpdLog")->toPlainText();
    EXPECT_TRUE(updateLog.contains("Record: code = B")) << updateLog.toStdString();
    EXPECT_TRUE(updateLog.contains("name: Bean => Beans")) << updateLog.toStdString();
    // The update log is saved as Import_UpdateLog.txt in the udl folder, with CRLF line ends, and
    // a message names the file with native separators.
    child<QPushButton>("btSaveUpd")->click();
    EXPECT_EQ(messages.last(),
              QString("File \"%1\" was saved.")
                  .arg(QDir::toNativeSeparators(m_dir.filePath("udl/Import_UpdateLog.txt"))));
    EXPECT_TRUE(test::ReadAll(m_dir.filePath("udl/Import_UpdateLog.txt")).contains("Record: code = B\r\n"));
    // Going back from the update log lands on the errors page, not the check page.
    w.PreviousClick();
    EXPECT_EQ(w.PageIndex(), TxLoadwellWindow::pgErrors);

    // The target table's structure goes to a file through the export dialog.
    QTimer::singleShot(0, [this] {
        auto* form = qobject_cast<exporting::TxDBExportForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), "Export data");
        form->findChild<QComboBox*>("cbAction_nostore")->setCurrentIndex(0);
        form->AskSaveFile = [this](const QString&, const QString&) {
            return m_dir.filePath("structure.txt");
        };
        form->OkClick();
        form->reject();
    });
    w.AnchorClick("ExpStruct");
    // The structure file is one line of all five target column names joined by ';', and it
    // includes the generated total.
    EXPECT_EQ(test::ReadAll(m_dir.filePath("structure.txt")), "code;name;price;note;total\r\n");

    // Nothing is stored until "Save import settings".
    EXPECT_TRUE(definition.isEmpty());
    // Back to the check page, where saving is possible.
    w.PreviousClick();
    auto* save = child<QPushButton>("btSaveSetting");
    ASSERT_TRUE(save->isEnabled());
    // Compare rows hidden by "Add all records" are still stored.
    w.PreviousClick();
    child<QRadioButton>("rgTyp0")->click();
    // Saving fills definition and turns the button off again. The stored lines include ItemIndex=0
    // for "Add all records", compare row 0 (sb2cb0) holding code and import row 1 (sb1cb1) holding
    // name.
    save->click();
    EXPECT_FALSE(save->isEnabled());
    const QString stored = definition.join('\n');
    for (const char* line :
         {"[xLoadwellForm.rgTyp]\nItemIndex=0", "[xLoadwellForm.sb2cb0_nostore]\nText=code",
          "[xLoadwellForm.sb1cb1_nostore]\nText=name", "Item0=name = Trim", "Item0=note=new",
          "TableName=prices.csv", "SelectCmd=SELECT * FROM prices.csv WHERE 1=1"})
        EXPECT_TRUE(stored.contains(line)) << line << "\n" << stored.toStdString();
}

// Five target columns match five csv columns, so the automatic mapping fills every row with its
// own name.
TEST_F(WizardWindowTest, RowEditingAndTheRefusalsOfTheMappingPage) {
    m_con->execute("CREATE TABLE dest (f0 TEXT, f1 TEXT, f2 TEXT, f3 TEXT, f4 TEXT)");
    const QString csv = writeCsv("five.csv", "f0,f1,f2,f3,f4\r\na,b,c,d,e\r\n");
    TxLoadwellWindow& w = open("dest");
    w.OpenSourceFile(csv);
    w.NextClick();
    ASSERT_EQ(w.RowCount(), 5);

    // "Down" with the focus in row 2: rows 3 and 4 take the texts of rows 2 and 3, row 2 is emptied.
    w.ImportBox(2)->setFocus();
    QApplication::processEvents();
    w.AnchorClick("Down");
    QStringList texts;
    for (int i = 0; i < 5; ++i)
        texts << w.ImportBox(i)->currentText();
    EXPECT_EQ(texts, (QStringList{"f0", "f1", "", "f2", "f3"}));
    // Each row edit through an anchor reports "Ok".
    EXPECT_EQ(messages.last(), "Ok");

    // "Up" with the focus in row 3: the text above is dropped, the last box is emptied.
    w.ImportBox(3)->setFocus();
    QApplication::processEvents();
    w.AnchorClick("Up");
    texts.clear();
    for (int i = 0; i < 5; ++i)
        texts << w.ImportBox(i)->currentText();
    EXPECT_EQ(texts, (QStringList{"f0", "f1", "f2", "f3", ""}));

    // Only a compare box filled: the page is not left.
    w.AnchorClick("DelAll");
    w.CompareBox(0)->setEditText("f0");
    messages.clear();
    w.NextClick();
    EXPECT_EQ(w.PageIndex(), TxLoadwellWindow::pgMapping);
    EXPECT_EQ(messages, QStringList{"Select fields to import."});

    // An update without a compare field is refused by the check.
    w.CompareBox(0)->setEditText("");
    w.ImportBox(0)->setEditText("f0");
    // rgTyp1 needs a compare field, and none is set now.
    child<QRadioButton>("rgTyp1")->click();
    messages.clear();
    w.NextClick();
    EXPECT_EQ(w.PageIndex(), TxLoadwellWindow::pgMapping);
    EXPECT_EQ(messages, QStringList{"Select fields to compare for update records."});

    // Leaving the loading page again rebuilds the rows from the automatic choices.
    w.PreviousClick();
    w.NextClick();
    EXPECT_EQ(w.ImportBox(1)->currentText(), "f1");
}

TEST_F(WizardWindowTest, TheStoredSourceIsOpenedAgainAtTheFirstShow) {
    m_con->execute("CREATE TABLE dest (code TEXT)");
    m_con->execute("CREATE TABLE src (code VARCHAR(10))");
    m_con->execute("INSERT INTO src VALUES ('x'), ('y')");
    // These settings name t.db itself as the source, with a statement that selects only the 'y'
    // record.
    definition =
        QStringList{"[SourceData]", "ConnectionString=Provider=SQLite;Data Source=" + m_dir.filePath("t.db"),
                    "TableName=src", "SelectCmd=SELECT * FROM src WHERE code = 'y'"};
    TxLoadwellWindow& w = open("dest");
    ASSERT_TRUE(m_engine->SourceOpen()) << messages.join('\n').toStdString();
    EXPECT_EQ(m_engine->Source()->recordCount(), 1);
    EXPECT_EQ(child<QComboBox>("cbTable")->currentText(), "src");
    EXPECT_EQ(m_engine->SelectCmd(), "SELECT * FROM src WHERE code = 'y'");
    // An edit of the statement closes the source until "Load data".
    child<QLineEdit>("eSelectCmd")->setText("SELECT * FROM src");
    // QLineEdit::setText does not emit textEdited, so the signal is emitted by hand to act as a
    // user edit.
    emit child<QLineEdit>("eSelectCmd")->textEdited("SELECT * FROM src");
    EXPECT_FALSE(m_engine->SourceOpen());
    w.AnchorClick("Load");
    ASSERT_TRUE(m_engine->SourceOpen());
    EXPECT_EQ(m_engine->Source()->recordCount(), 2);

    // The grid reads its data again and keeps the record and the sort.
    auto* grid = child<grid::TxDBGrid>("grImp");
    // The first click sorts code ascending and the second turns it to descending.
    grid->horizontalHeader()->sectionClicked(0);
    grid->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(m_engine->Source()->sort(), "code DESC");
    // Under descending order, y then x, the last record is x.
    m_engine->Source()->last(); // x
    m_con->execute("INSERT INTO src VALUES ('z')");
    // After the refresh, z is counted and sorted first, while the current record stays x and the
    // sort stays descending.
    EXPECT_TRUE(connect::RefreshGridData(grid, false));
    EXPECT_EQ(m_engine->Source()->recordCount(), 3);
    EXPECT_EQ(m_engine->Source()->fieldByName("code").asString(), "x");
    EXPECT_EQ(m_engine->Source()->sort(), "code DESC");
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "z");
    // The top-left button of a grid tells the record count.
    messages.clear();
    grid->TitleExButton()->click();
    EXPECT_EQ(messages, QStringList{"Selected 3 records."});

    // The popup menu filters by the selected cell and switches the filter off and on.
    const auto action = [&w](const char* text) {
        for (QAction* a : w.findChild<QMenu*>("pmGrid")->actions()) {
            if (a->text() == text)
                return a;
        }
        return static_cast<QAction*>(nullptr);
    };
    // Row 1 under the order z, y, x is y.
    grid->setCurrentIndex(grid->model()->index(1, 0)); // y
    action("Filter by selection")->trigger();
    EXPECT_EQ(m_engine->Source()->filter(), "(code = 'y')");
    EXPECT_EQ(m_engine->Source()->recordCount(), 1);
    action("Switch filter on/off")->trigger();
    EXPECT_EQ(m_engine->Source()->recordCount(), 3);
    action("Switch filter on/off")->trigger();
    EXPECT_EQ(m_engine->Source()->recordCount(), 1);
}

TEST_F(WizardWindowTest, GridPopupAndDoubleClickOpenTheGridDialogs) {
    m_con->execute("CREATE TABLE dest (code TEXT, name TEXT)");
    m_con->execute("INSERT INTO dest VALUES ('a', 'b')");
    TxLoadwellWindow& w = open("dest");
    QStringList items;
    for (QAction* a : w.findChild<QMenu*>("pmGrid")->actions())
        items << a->text();
    // The empty text is the menu separator between the dialog items and the filter items.
    EXPECT_EQ(items,
              QStringList({"Find record...", "Fields selection and properties...", "Table properties...", "",
                           "Filter by selection", "Enter filter manually...", "Switch filter on/off"}));

    QStringList opened;
    const auto previous = grid::GridDialogRunModal();
    // Records the title of each grid dialog and rejects it instead of running it. The previous
    // runner is put back afterwards.
    grid::GridDialogRunModal() = [&opened](QDialog& dialog) {
        opened << dialog.windowTitle();
        return int(QDialog::Rejected);
    };
    auto* dest = child<grid::TxDBGrid>("grData");
    ASSERT_TRUE(dest);
    dest->OptionsEx2.Editors.NotProcDblClick = true; // stops the grid's own cell actions only
    // A double click on the first cell of the target grid opens "Table properties".
    QTest::mouseDClick(dest->viewport(), Qt::LeftButton, Qt::NoModifier,
                       dest->visualRect(dest->model()->index(0, 0)).center());
    // The Fields action opens "Fields selection and properties" for the grid double-clicked last.
    for (QAction* a : w.findChild<QMenu*>("pmGrid")->actions()) {
        if (a->text().startsWith("Fields"))
            a->trigger(); // on the grid double-clicked last
    }
    grid::GridDialogRunModal() = previous;
    EXPECT_EQ(opened, QStringList({"Table properties", "Fields selection and properties"}));
}

} // namespace
