/*
 * Drives the export dialog TxDBExportForm over a two-row SQLite table and checks the exact bytes
 * of the files it writes. Before each test the fixture builds a fresh database in a temporary
 * directory, plus an open dataset over it. The file prompt is replaced by an AskSaveFile lambda,
 * and the step after writing by Desktop.actionAfter, which records "action:file" texts in actions
 * instead of opening anything. The column selection sub-dialog is intercepted by swapping
 * grid::GridDialogRunModal, which is restored afterwards. Other settings are changed through the
 * dialog's named child widgets.
 */
#include "Connection.h"
#include "QueryDataSet.h"
#include "TestSupport.h"
#include "xDBExportForm.h"
#include "xDBFieldsForm.h"
#include "xDBGrid.h"
#include "xDBGridPropsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tp;
using namespace tp::exporting;

namespace {

class ExportDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // m_dir is a member constructed before SetUp runs, so its path exists by the time the
        // database file is placed in it.
        m_con = std::make_unique<db::Connection>("Provider=SQLite;Data Source=" + m_dir.filePath("t.db"));
        m_con->open();
        m_con->execute("CREATE TABLE t (code VARCHAR(4), qty INTEGER, note TEXT)");
        // Row a's note holds a CR LF pair, written out below as "x || y"; row b's NULL note is
        // written as "".
        m_con->execute("INSERT INTO t VALUES ('a', 1, 'x' || char(13, 10) || 'y'), ('b', 2, NULL)");
        m_ds = std::make_unique<db::QueryDataSet>(m_con.get());
        m_ds->setSql("SELECT * FROM t");
        m_ds->open();
    }
    // The dialog's exports report what they would do after writing instead of opening the file.
    void catchActions(TxDBExportForm& form) {
        form.Desktop.actionAfter = [this](const QString& file, TActionAfter action) {
            // Each entry is the action's number, a colon and the file path, e.g.
            // "1:/tmp/x/out.txt".
            actions << QString::number(action) + ":" + file;
        };
    }

    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_con;
    std::unique_ptr<db::QueryDataSet> m_ds;
    QStringList actions;
};

TEST_F(ExportDialogTest, TheTextOptionsReachTheFile) {
    TxDBExportForm form(*m_ds, true, true, true, false, false);
    catchActions(form);
    EXPECT_EQ(form.windowTitle(), "Export data");
    EXPECT_EQ(form.findChildren<QRadioButton*>(QRegularExpression("^rg\\d$")).size(),
              3); // template type removed
    EXPECT_FALSE(form.findChild<QCheckBox*>("chSelRecOnly")->isVisibleTo(&form));
    EXPECT_TRUE(form.findChild<QPushButton*>("btOk")->isEnabled());
    EXPECT_EQ(form.findChild<QComboBox*>("cbSeparator_nostore")->currentText(), "; (semicolon)");
    // The separator is typed into the editable combo box instead of picked from its list; the file
    // checked below separates fields with |.
    form.findChild<QComboBox*>("cbSeparator_nostore")->setEditText("#124");
    QString askedFilter;
    // Receives the filter and default suffix the dialog would offer; returning a path stands in
    // for the user's choice.
    form.AskSaveFile = [&](const QString& filter, const QString& suffix) {
        askedFilter = filter + "|" + suffix;
        return m_dir.filePath("out.txt");
    };
    // OkClick writes the file before returning, so it can be read straight away.
    form.OkClick();
    EXPECT_EQ(askedFilter, "Text file (*.txt);;All files (*)|txt");
    EXPECT_EQ(test::ReadAll(m_dir.filePath("out.txt")),
              "code|qty|note\r\n\"a\"|1|\"x || y\"\r\n\"b\"|2|\"\"\r\n");
    EXPECT_EQ(actions, QStringList{"1:" + m_dir.filePath("out.txt")});
}

TEST_F(ExportDialogTest, ColumnSelectionChoosesTheExportedColumnsAndTheirOrder) {
    TxDBExportForm form(*m_ds, true, true, true, false, false);
    catchActions(form);
    auto* fieldsButton = form.findChild<QPushButton*>("btFields");
    ASSERT_TRUE(fieldsButton->isEnabled());
    QString title;
    // GridDialogRunModal() returns a reference to one shared function object, so the previous one
    // is saved and put back to keep other tests unaffected.
    const auto previous = grid::GridDialogRunModal();
    grid::GridDialogRunModal() = [&title](QDialog& dialog) {
        title = dialog.windowTitle();
        auto& fields = static_cast<grid::TxDBFieldsForm&>(dialog);
        auto* list = fields.findChild<QListWidget*>("lbLabels");
        // Unchecks note, then moves qty up one place; the dialog is rejected, yet ExportedColumns
        // below shows the choice was kept.
        list->item(2)->setCheckState(Qt::Unchecked); // note
        fields.SelectItem(1);
        fields.MoveSelected(-1); // qty before code
        return int(QDialog::Rejected);
    };
    fieldsButton->click();
    grid::GridDialogRunModal() = previous;
    EXPECT_EQ(title, "Fields selection and properties");
    EXPECT_EQ(form.ExportedColumns(), QStringList({"qty", "code"}));
    EXPECT_TRUE(m_ds->fieldByName("note").visible()) << "the dataset's fields stay as they were";

    form.AskSaveFile = [this](const QString&, const QString&) { return m_dir.filePath("out.txt"); };
    form.OkClick();
    // Default semicolon separator: text values are quoted, numbers are not.
    EXPECT_EQ(test::ReadAll(m_dir.filePath("out.txt")), "qty;code\r\n1;\"a\"\r\n2;\"b\"\r\n");

    // All columns keep the order chosen above, with the unchecked note added back at the end.
    form.findChild<QRadioButton*>("rbAllCol")->setChecked(true);
    form.OkClick();
    EXPECT_EQ(test::ReadAll(m_dir.filePath("out.txt")),
              "qty;code;note\r\n1;\"a\";\"x || y\"\r\n2;\"b\";\"\"\r\n")
        << "all columns in the chosen order";

    // SetDefaultColumns goes back to the dataset's own order.
    form.SetDefaultColumns();
    EXPECT_EQ(form.ExportedColumns(), QStringList({"code", "qty", "note"}));
}

TEST_F(ExportDialogTest, TheSourceGridsColumnsAreTheFirstChoice) {
    grid::TxDBGrid shown;
    shown.SetDataSet(m_ds.get());
    // Moving logical section 2 (note) to the front gives the visual order note, code, qty; hiding
    // section 0 (code) then leaves note and qty.
    shown.horizontalHeader()->moveSection(2, 0);
    shown.horizontalHeader()->setSectionHidden(0, true);
    // The grid passed last supplies the starting column choice and order.
    TxDBExportForm form(*m_ds, true, true, true, false, false, nullptr, &shown);
    catchActions(form);
    EXPECT_EQ(form.ExportedColumns(), QStringList({"note", "qty"}));
    form.findChild<QRadioButton*>("rbAllCol")->setChecked(true);
    EXPECT_EQ(form.ExportedColumns(), QStringList({"note", "code", "qty"}));
}

TEST_F(ExportDialogTest, AWorkbookToShowNeedsNoFileNameAndACancelWritesNothing) {
    TxDBExportForm form(*m_ds, true, true, true, false, false);
    catchActions(form);
    // A workbook to be shown needs no file name; the temporary .xlsx reported is removed
    // afterwards.
    form.SetExportType(TxDBExportForm::etExcel);
    EXPECT_TRUE(form.findChild<QCheckBox*>("chBorders2")->isVisibleTo(&form));
    int asked = 0;
    form.AskSaveFile = [&](const QString&, const QString&) {
        ++asked;
        return QString();
    };
    form.OkClick();
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(actions.size(), 1);
    EXPECT_TRUE(actions[0].startsWith("1:") && actions[0].endsWith(".xlsx")) << actions[0].toStdString();
    QFile::remove(actions[0].mid(2));

    // Saved only: the file is asked for; cancelling it exports nothing.
    form.findChild<QComboBox*>("cbAction_nostore")->setCurrentIndex(aaNone);
    form.SetExportType(TxDBExportForm::etSylk);
    EXPECT_FALSE(form.findChild<QCheckBox*>("chBorders2")->isVisibleTo(&form));
    // The empty answer from AskSaveFile cancels: asked goes to 1 and no new action is recorded.
    form.OkClick();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(actions.size(), 1);
}

} // namespace
