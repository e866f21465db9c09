// The condition dialog's table: rows loaded from rules and stored back, the editing rules of its cells,
// moving and deleting rows.

#include "xDBGridCellCondTable.h"

#include <gtest/gtest.h>

using namespace tp::grid;

namespace {

using T = TCellCondTable;

// Two rules load as three rows because an empty row follows the last rule. A rule whose field is
// not offered shows an empty field cell, but still stores an empty FieldName and its Deactive
// mark.
TEST(CellCondTable, RulesMakeRowsAndRowsMakeTheSameRules) {
    TCellParamsCondList list;
    TCellParamsCond a;
    a.FieldName = "amount";
    a.CondOperator = cpoGreater;
    a.Value = "=AVG(Amount)";
    a.FontColor = 0x0000FF;
    a.BkColor = 0x123456;
    a.Bold = true;
    a.ImageDef = {true, -3, "A", "+"};
    a.StopIfTrue = true;
    TCellParamsCond b;
    b.FieldName = "Gone";
    b.Action = cpaOR;
    b.Deactive = true;
    list.Items() = {a, b};

    // Each pair gives the caption shown in the table and the field name stored. Cells show
    // captions, and Store writes the field names back.
    T table({{"Amount of money", "Amount"}, {"State", "Status"}});
    table.Load(list);
    ASSERT_EQ(table.RowCount(), 3);
    EXPECT_EQ(table.Cell(0, T::ColField), "Amount of money");
    EXPECT_EQ(table.Cell(0, T::ColSign), ">");
    EXPECT_EQ(table.Cell(0, T::ColFontColor), "Red");
    EXPECT_EQ(table.Cell(0, T::ColBkColor), "$00123456");
    EXPECT_EQ(table.Cell(0, T::ColIcon), "#");
    EXPECT_EQ(table.Cell(0, T::ColShownText), "+");
    EXPECT_EQ(table.Cell(0, T::ColStopIfTrue), "1");
    EXPECT_EQ(table.Cell(1, T::ColField), "") << "a field that is not offered";
    EXPECT_EQ(table.Cell(1, T::ColAction), "OR");
    EXPECT_EQ(table.Cell(1, T::ColSkip), "1");

    TCellParamsCondList stored;
    int repaints = 0;
    // Store must call OnChanged exactly once and leave the list Active.
    stored.OnChanged = [&repaints] { ++repaints; };
    table.Store(stored);
    ASSERT_EQ(stored.Items().size(), 2u);
    const TCellParamsCond& back = stored.Items()[0];
    EXPECT_EQ(back.FieldName, "Amount");
    EXPECT_EQ(back.CondOperator, cpoGreater);
    EXPECT_EQ(back.Value, "=AVG(Amount)");
    EXPECT_EQ(back.FontColor, 0x0000FFu);
    EXPECT_EQ(back.BkColor, 0x123456u);
    EXPECT_TRUE(back.Bold && back.StopIfTrue && !back.WholeRow);
    EXPECT_EQ(back.ImageDef, (TDataImageDef{true, -3, "A", "+"}));
    EXPECT_EQ(stored.Items()[1].FieldName, "");
    EXPECT_TRUE(stored.Items()[1].Deactive);
    EXPECT_TRUE(stored.Active);
    EXPECT_EQ(repaints, 1);
}

TEST(CellCondTable, EditingRules) {
    T table({{"Amount", "Amount"}, {"Status", "Status"}});
    // Choosing a field on the empty row fills in the defaults '=' and ">>>", and adds a new empty
    // row.
    table.SetCell(0, T::ColField, "Status");
    EXPECT_EQ(table.Cell(0, T::ColSign), "=");
    EXPECT_EQ(table.Cell(0, T::ColAction), ">>>");
    EXPECT_EQ(table.RowCount(), 2) << "filling the last row adds an empty one";
    table.SetCell(0, T::ColBkColor, "Red");
    table.SetCell(0, T::ColBold, "1");
    table.SetCell(0, T::ColIcon, "3");
    EXPECT_TRUE(table.Editable(0, T::ColBold));
    // Switching the action to AND empties the colour and bold cells and makes bold and skip no
    // longer editable, while the value stays editable.
    table.SetCell(0, T::ColAction, "AND");
    EXPECT_EQ(table.Cell(0, T::ColBkColor), "");
    EXPECT_EQ(table.Cell(0, T::ColBold), "");
    EXPECT_EQ(table.Cell(0, T::ColIcon), "3") << "only colours, bold, whole row and stop-if-true are emptied";
    EXPECT_FALSE(table.Editable(0, T::ColBold));
    EXPECT_FALSE(table.Editable(0, T::ColSkip));
    EXPECT_TRUE(table.Editable(0, T::ColValue));

    table.SetCell(1, T::ColField, "Amount");
    ASSERT_EQ(table.RowCount(), 3);
    // MoveUp and MoveDown return the row the cursor ends on, so a refused move returns the row it
    // started from.
    EXPECT_EQ(table.MoveUp(0), 0) << "the first rule does not move up";
    EXPECT_EQ(table.MoveDown(1), 1) << "the last rule does not move into the empty row";
    EXPECT_EQ(table.MoveUp(2), 1) << "on the empty row up only moves the cursor";
    EXPECT_EQ(table.Cell(1, T::ColField), "Amount");
    EXPECT_EQ(table.MoveDown(0), 1);
    EXPECT_EQ(table.Cell(0, T::ColField), "Amount");
    // Deleting row 2, the empty last row, leaves the count unchanged, and DeleteAll leaves only
    // the empty row.
    table.Delete(2);
    EXPECT_EQ(table.RowCount(), 3) << "the empty last row is not deleted";
    table.Delete(0);
    EXPECT_EQ(table.Cell(0, T::ColField), "Status");
    table.DeleteAll();
    EXPECT_EQ(table.RowCount(), 1);
}

} // namespace
