// The dialog "Conditions for colored records": editing the table by its cells, the greyed cells of AND
// and OR rows, "Value to compare", and "Use" and "Ok" storing the rules the grid paints with.

#include "Connection.h"
#include "QueryDataSet.h"
#include "xDBGridCellParamsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tp;
using namespace tp::grid;

namespace {

using T = TCellCondTable;

// Each test gets its own SQLite file in a temporary directory. Members are destroyed in reverse
// order, so the condition list, the dataset and the connection all go before the directory is
// removed.
class CellParamsFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_con = std::make_unique<db::Connection>("Provider=SQLite;Data Source=" + m_dir.filePath("t.db"));
        m_con->open();
        m_con->execute("CREATE TABLE t (Amount REAL, Status VARCHAR(10), Due DATE)");
        // The three records are chosen so a rule of "Amount > 100 AND Status = open" holds only
        // for the first record (150, open). The second fails on status and the third fails on
        // amount.
        m_con->execute(
            "INSERT INTO t VALUES (150, 'open', '2024-01-01'), (50, 'closed', NULL), (20, 'open', NULL)");
        ds = std::make_unique<db::QueryDataSet>(m_con.get());
        ds->setSql("SELECT * FROM t");
        ds->open();
        // The condition list is bound to the open dataset, which the rules later read field values
        // from.
        list.LinkGrid(ds.get(), {});
    }
    // QTableWidget::item returns null for a cell without an item, so this assumes the form has
    // already filled every cell of the row.
    static void setCell(QTableWidget* table, int row, int column, const QString& text) {
        table->item(row, column)->setText(text);
    }
    // Buttons are found by accessible name, as assistive tools see them. A missing one records a
    // non-fatal failure and returns null.
    static QPushButton* button(QWidget& form, const QString& accessibleName) {
        for (QPushButton* b : form.findChildren<QPushButton*>())
            if (b->accessibleName() == accessibleName)
                return b;
        ADD_FAILURE() << "no button " << accessibleName.toStdString();
        return nullptr;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_con;
    std::unique_ptr<db::QueryDataSet> ds;
    TCellParamsCondList list;
};

TEST_F(CellParamsFormTest, RulesEditedInTheTableAreStored) {
    // Each pair gives a caption shown in the dialog and the dataset field behind it. "State" is
    // the caption of the field Status, which lets the test check that the field name, not the
    // caption, is stored.
    TxDBGridCellParamsForm form(list, *ds, {{"Amount", "Amount"}, {"State", "Status"}, {"Due", "Due"}}, 3);
    EXPECT_EQ(form.windowTitle(), "Conditions for colored records");
    // The table starts with one empty row for the first rule.
    auto* table = form.findChild<QTableWidget*>("grConditions");
    ASSERT_EQ(table->rowCount(), 1);
    // Entering a field fills the row's sign with "=" and its action with ">>>". The table then
    // gains a fresh empty row for the next rule.
    setCell(table, 0, T::ColField, "Amount");
    EXPECT_EQ(table->item(0, T::ColSign)->text(), "=");
    EXPECT_EQ(table->item(0, T::ColAction)->text(), ">>>");
    EXPECT_EQ(table->rowCount(), 2) << "a new empty row";
    setCell(table, 0, T::ColSign, ">");
    setCell(table, 0, T::ColValue, "100");
    // Setting the action to AND joins this row to the next. A joined row has no look of its own,
    // so its colour cells stop being editable.
    setCell(table, 0, T::ColAction, "AND");
    EXPECT_FALSE(table->item(0, T::ColBkColor)->flags() & Qt::ItemIsEditable) << "greyed in an AND row";
    setCell(table, 1, T::ColField, "State");
    setCell(table, 1, T::ColValue, "open");
    setCell(table, 1, T::ColBkColor, "Red");
    // Ticking the Bold checkbox is mirrored in the form's table model as the text "1".
    table->item(1, T::ColBold)->setCheckState(Qt::Checked);
    EXPECT_EQ(form.Table().Cell(1, T::ColBold), "1");

    // "Use" copies the edited rows into the list and switches the highlighting on.
    button(form, "Use entered conditions")->click();
    ASSERT_EQ(list.Items().size(), 2u);
    EXPECT_TRUE(list.Active);
    EXPECT_EQ(list.Items()[1].FieldName, "Status");
    // The colour name "Red" is stored as the numeric value 0x0000FF.
    EXPECT_EQ(list.Items()[1].BkColor, 0x0000FFu);
    EXPECT_TRUE(list.Items()[1].Bold);
    TCellLook look;
    // Record 0 has Amount 150, which is above 100, and Status "open", so both joined rows hold and
    // the look gets the second row's background.
    list.GetFieldCond(ds->fieldByName("Status"), 0, look, false, true);
    EXPECT_EQ(look.Background, 0x0000FFu) << "150 > 100 and open";
    TCellLook other;
    // Record 2 is "open" but its Amount of 20 fails the AND row, so no background is set.
    list.GetFieldCond(ds->fieldByName("Status"), 2, other, false, true);
    EXPECT_EQ(other.Background, clNone) << "20 is not above 100";

    // Without a current cell the move button leaves the rows where they are.
    button(form, "Move selected row up")->click(); // no current row: nothing moves
    table->setCurrentCell(1, T::ColField);
    button(form, "Move selected row up")->click();
    EXPECT_EQ(form.Table().Cell(0, T::ColField), "State");
    // Deleting all rows still leaves one empty row to type into.
    button(form, "Delete all rows")->click();
    EXPECT_EQ(table->rowCount(), 1);
    // Cancel discards the table's edits and leaves the list that "Use" stored untouched.
    button(form, "Cancel changes")->click();
    EXPECT_EQ(list.Items().size(), 2u) << "cancel keeps the stored rules";
}

TEST_F(CellParamsFormTest, ValueToCompareOffersTheFieldsValuesAndOtherFields) {
    TxDBGridCellParamsForm form(list, *ds, {{"Amount", "Amount"}, {"Status", "Status"}}, 0);
    // The cell is written in the form's model and then pushed to the widgets by Reload, so
    // EditValue sees Status as the row's field.
    form.Table().SetCell(0, T::ColField, "Status");
    form.Reload();
    QStringList offered;
    // RunModal stands in for showing the "Value to compare" dialog. The lambda inspects and fills
    // it, then returns the result the dialog would have ended with.
    form.RunModal = [&offered](QDialog& window) {
        EXPECT_EQ(window.windowTitle(), "Value to compare");
        // The first combo offers the field's distinct values. The three records hold open, closed
        // and open, which gives two entries in sorted order.
        auto* fixed = window.findChildren<QComboBox*>().first();
        for (int i = 0; i < fixed->count(); ++i)
            offered << fixed->itemText(i);
        for (QRadioButton* r : window.findChildren<QRadioButton*>()) {
            if (r->text() == "Value of other field") {
                EXPECT_FALSE(r->isChecked());
            }
        }
        QList<QComboBox*> combos = window.findChildren<QComboBox*>();
        // The second combo picks the other field and the third picks the summary applied to it.
        // Together they build a computed value instead of a fixed one.
        combos[1]->setCurrentText("Amount"); // the other field
        combos[2]->setCurrentText("MAX");    // its summary
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(form.EditValue(0));
    EXPECT_EQ(offered, QStringList({"closed", "open"}));
    // Comparing with another field's summary is stored as an expression, "=" followed by the
    // function and the field.
    EXPECT_EQ(form.Table().Cell(0, T::ColValue), "=MAX(Amount)");
}

} // namespace
