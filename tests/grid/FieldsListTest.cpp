// The fields dialog's item list without a window: checks applied at once, "All" alternating, moves that
// never pass the row-header item, and the "Use changes?" question on selecting and closing.

#include "xDBFieldsList.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace tp::grid;

namespace {

// Columns held as names in their order with their visibility, as a grid keeps them.
class ColumnsTarget : public TFieldsTarget {
public:
    // Passing false makes a target that refuses moves, as dataset fields do in
    // DatasetFieldsKeepTheirOrder.
    explicit ColumnsTarget(bool movable = true) : m_movable(movable) {}
    // Names and Shown are parallel lists with one entry per column. Move shifts both so that each
    // visibility stays with its column.
    QStringList Names{"Id", "Name", "Qty", "Note"};
    QList<bool> Shown{true, false, true, true};
    // Row-header visibility, reached only through RowHeaderVisible and SetRowHeaderVisible.
    bool Indicator = true;

    int Count() const override { return static_cast<int>(Names.size()); }
    QString Caption(int p) const override { return Names[p]; }
    bool Visible(int p) const override { return Shown[p]; }
    void SetVisible(int p, bool on) override { Shown[p] = on; }
    bool Movable() const override { return m_movable; }
    void Move(int from, int to) override {
        Names.move(from, to);
        Shown.move(from, to);
    }
    bool RowHeaderVisible() const override { return Indicator; }
    void SetRowHeaderVisible(bool on) override { Indicator = on; }

private:
    bool m_movable;
};

// Renders each item as its text plus "+" when checked or "-" when not, so a whole list can be
// compared in one line.
QStringList texts(const TFieldsList& list) {
    QStringList out;
    for (const TFieldsItem& item : list.Items())
        out << item.Text + (item.Checked ? "+" : "-");
    return out;
}

TEST(FieldsListTest, ChecksAndAllApplyAtOnce) {
    ColumnsTarget target;
    TFieldsList list;
    // false loads no row-header item, so list indices match column indices.
    list.Load(target, false);
    EXPECT_EQ(texts(list), QStringList({"Id+", "Name-", "Qty+", "Note+"})) << "one item per column";
    // Right after loading, the first item is the one shown.
    EXPECT_EQ(list.Shown(), 0);
    // SetChecked writes straight to the target, with no separate apply step.
    list.SetChecked(1, true);
    list.SetChecked(3, false);
    EXPECT_EQ(target.Shown, QList<bool>({true, true, true, false}));
    // All alternates: the first call checks every item, the second unchecks all, and the third
    // checks all again.
    list.All();
    EXPECT_EQ(target.Shown, QList<bool>({true, true, true, true})) << "the first All checks";
    list.All();
    EXPECT_EQ(target.Shown, QList<bool>({false, false, false, false})) << "the next unchecks";
    list.All();
    EXPECT_EQ(texts(list), QStringList({"Id+", "Name+", "Qty+", "Note+"}));
}

TEST(FieldsListTest, MovesGoToTheTargetAndNeverPassTheRowHeader) {
    ColumnsTarget target;
    TFieldsList list;
    // With true, a row-header item comes first, so list index i stands for column i - 1. For
    // example, list item 4 is "Note", column 3.
    list.Load(target, true);
    ASSERT_EQ(list.SpecialCount(), 1);
    EXPECT_EQ(texts(list).first(), "- Row header -+");
    // Unchecking the row-header item hides the row header on the target.
    list.SetChecked(0, false);
    EXPECT_FALSE(target.Indicator);

    struct Case {
        int from, to;
        bool moved;
        QStringList names;
    };
    const Case cases[] = {
        {4, 1, true, {"Note", "Id", "Name", "Qty"}},  // Ctrl+Up to the top of the columns
        {1, 0, false, {"Note", "Id", "Name", "Qty"}}, // nothing above the row header
        {0, 2, false, {"Note", "Id", "Name", "Qty"}}, // the row header never moves
        {2, 3, true, {"Note", "Name", "Id", "Qty"}},  // Down
        {4, 4, false, {"Note", "Name", "Id", "Qty"}},
        {4, 5, false, {"Note", "Name", "Id", "Qty"}}, // past the end
    };
    // Trace of the first case: list item 4 ("Note") goes to list position 1, which is column 0,
    // giving Note, Id, Name, Qty. A move onto item 0, from item 0, onto itself or past the last
    // item returns false and leaves the columns as they are.
    for (const Case& c : cases) {
        EXPECT_EQ(list.Move(c.from, c.to), c.moved) << c.from << "->" << c.to;
        EXPECT_EQ(target.Names, c.names) << c.from << "->" << c.to;
    }
    // Name stays unchecked and Note checked after moving, and the row header shows "-" because it
    // was unchecked earlier.
    EXPECT_EQ(texts(list), QStringList({"- Row header --", "Note+", "Name-", "Id+", "Qty+"}))
        << "checks move with their items";
}

TEST(FieldsListTest, DatasetFieldsKeepTheirOrder) {
    ColumnsTarget fields(false);
    TFieldsList list;
    list.Load(fields, false);
    // A target that is not movable makes Move return false, and the column order stays as it was.
    EXPECT_FALSE(list.Move(0, 1));
    EXPECT_EQ(fields.Names.first(), "Id");
}

TEST(FieldsListTest, ShownItemFollowsItsMove) {
    ColumnsTarget target;
    TFieldsList list;
    list.Load(target, false);
    // With nothing pending, Select succeeds without calling either callback, so empty callbacks
    // are enough.
    ASSERT_TRUE(list.Select(2, {}, {}));
    list.Move(2, 0);
    EXPECT_EQ(list.Shown(), 0);
    // Item 3 moves to the top, above the shown item at 0, so the shown index becomes 1.
    list.Move(3, 0);
    EXPECT_EQ(list.Shown(), 1) << "an item moved above it pushes it down";
}

TEST(FieldsListTest, PendingChangesAskBeforeAnotherItemIsShown) {
    ColumnsTarget target;
    TFieldsList list;
    list.Load(target, false);
    int asked = 0;
    int used = 0;
    TUseAnswer answer = TUseAnswer::Cancel;
    // Counts each question and returns whatever answer the test has set at that moment.
    const auto ask = [&] {
        ++asked;
        return answer;
    };
    const auto use = [&] { ++used; };

    EXPECT_TRUE(list.Select(1, ask, use));
    EXPECT_EQ(asked, 0) << "nothing changed: no question";
    list.MarkChanged();
    // Cancel keeps item 1 shown, returns false and leaves the changes pending.
    EXPECT_FALSE(list.Select(2, ask, use)) << "Cancel";
    EXPECT_EQ(list.Shown(), 1);
    EXPECT_TRUE(list.Pending()) << "the typed changes stay";
    answer = TUseAnswer::No;
    // No discards the changes without calling use, and clears Pending.
    EXPECT_TRUE(list.Select(2, ask, use));
    EXPECT_EQ(used, 0);
    EXPECT_FALSE(list.Pending());
    list.MarkChanged();
    answer = TUseAnswer::Yes;
    EXPECT_TRUE(list.Select(3, ask, use));
    EXPECT_EQ(used, 1);
    EXPECT_EQ(list.Shown(), 3);

    list.MarkChanged();
    answer = TUseAnswer::Cancel;
    // Cancel on close returns false and keeps the changes pending, so the next Close asks again.
    EXPECT_FALSE(list.Close(ask, use));
    answer = TUseAnswer::Yes;
    EXPECT_TRUE(list.Close(ask, use));
    EXPECT_EQ(used, 2);
    // Five questions in all: Cancel, No and Yes when selecting, then Cancel and Yes when closing.
    // No question is asked when nothing is pending.
    EXPECT_EQ(asked, 5);
}

} // namespace
