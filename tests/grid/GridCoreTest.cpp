/*
 * Tests the grid's core helpers. It covers the sort requests that title clicks make, summary
 * statistics and the placeholders that fill their texts, average rounding, incremental search and
 * its hints, column widths, the bookmark list, and value lists with their progress callback. The
 * fixture tests share a SQLite table p in the United States locale, which TearDown restores. Qty,
 * Price and Born contain NULLs, which the summaries count separately. The sort, average and width
 * tests use no dataset and are plain tests.
 */
#include "Connection.h"
#include "Field.h"
#include "QueryDataSet.h"
#include "TestSupport.h"
#include "xDBGridBookmarks.h"
#include "xDBGridSearch.h"
#include "xDBGridSort.h"
#include "xDBGridSummary.h"
#include "xDBGridValueList.h"
#include "xDBGridWidths.h"
#include "xdbtool.h"

#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace tp;
using namespace tp::grid;

namespace {

// One sqlite table per test: people with surnames, numbers, truth values and dates.
class GridCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_con = std::make_unique<db::Connection>("Provider=SQLite;Data Source=" + m_dir.filePath("t.db"));
        m_con->open();
        m_con->execute("CREATE TABLE p (Id INTEGER PRIMARY KEY, Surname VARCHAR(20), Qty INTEGER, "
                       "Price REAL, Ok BOOLEAN, Born DATE)");
        // Qty holds 1, 2 and three NULLs. Price holds 1 to 4 and one NULL. Ok is true in three
        // rows, and Born has two NULLs.
        m_con->execute("INSERT INTO p VALUES (1, 'Novak', 1, 1.0, 1, '2020-01-01'), "
                       "(2, 'Smith', 2, 2.0, 1, '2021-01-01'), (3, 'Smolik', NULL, 3.0, 0, NULL), "
                       "(4, 'Adams', NULL, 4.0, 1, '2019-06-30'), (5, 'Chlup', NULL, NULL, 0, NULL)");
        ds = std::make_unique<db::QueryDataSet>(m_con.get());
        ds->setSql("SELECT * FROM p");
        ds->open();
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    const db::Field* f(const char* name) const { return &ds->fieldByName(name); }
    TSummaryResults summaryOf(const char* name) {
        // Summarises one field with no selection test and true as the last argument, and returns
        // that field's results.
        return CalculateSummaryResults(*ds, {f(name)}, {}, true).at(0);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_con;
    std::unique_ptr<db::QueryDataSet> ds;
};

TEST(GridSortTest, TitleClicksMakeTheSortRequests) {
    struct Case {
        const char* what;
        TGridSortState state;
        const char* field;
        bool shift, ctrl, ex;
        const char* fields;
        const char* directions;
        bool desc;
    };
    // A state is listed as field names, descending flag and directions. Field names come back in
    // upper case.
    const Case cases[] = {
        {"first click", {}, "name", false, false, false, "NAME", "", false},
        {"same title again toggles", {"NAME", false, ""}, "Name", false, false, false, "NAME", "", true},
        {"another title, current direction",
         {"NAME", true, ""},
         "City",
         false,
         false,
         false,
         "CITY",
         "",
         true},
        {"shift adds", {"NAME", false, ""}, "City", true, false, false, "NAME,CITY", "", false},
        {"ex: same title flips", {"NAME", false, "A"}, "name", false, false, true, "NAME", "D", false},
        {"ex: shift adds ascending",
         {"NAME", false, "D"},
         "City",
         true,
         false,
         true,
         "NAME,CITY",
         "D,A",
         false},
        {"ex: shift on second flips it",
         {"NAME,CITY", false, "D,A"},
         "city",
         true,
         false,
         true,
         "NAME,CITY",
         "D,D",
         false},
        {"ex: ctrl removes", {"NAME,CITY", false, "D,A"}, "Name", true, true, true, "CITY", "A", false},
        {"ex: new title alone takes the first direction",
         {"NAME", false, "D"},
         "City",
         false,
         false,
         true,
         "CITY",
         "D",
         false},
    };
    for (const Case& c : cases) {
        // Worked: outside ex mode, clicking the same title toggles Desc, and another title keeps
        // the current direction. In ex mode, directions are "A" and "D" per field: the same title
        // flips its own direction, Shift adds a field as "A" or flips the one clicked, Ctrl with
        // Shift removes the field and its direction, and a new title alone takes the first field's
        // direction.
        const TTitleClickSort r = TitleClickSort(c.state, c.field, c.shift, c.ctrl, c.ex);
        EXPECT_EQ(r.FieldNames, c.fields) << c.what;
        EXPECT_EQ(r.Ex, c.ex) << c.what;
        // Directions are checked only in ex mode and Desc only outside it.
        if (c.ex)
            EXPECT_EQ(r.Directions, c.directions) << c.what;
        else
            EXPECT_EQ(r.Desc, c.desc) << c.what;
    }
    // The position counts from 1, ignores spaces and case, and skips empty entries, so "b" is at
    // 2. An absent name gives 0.
    EXPECT_EQ(PosInSortField(" a , B ,,c", "b"), 2);
    EXPECT_EQ(PosInSortField("a,b", "x"), 0);
    // With true, the direction comes from the field's own entry, and a lower-case "d" counts as
    // descending. With false, the state's descending flag applies, which is false here.
    EXPECT_TRUE(GetSortDirection({"A,B", false, "A,d"}, "b", true));
    EXPECT_FALSE(GetSortDirection({"A,B", false, "A,d"}, "b", false));
}

TEST_F(GridCoreTest, StatisticsOfNumbersTextsAndTruthValues) {
    const TSummaryResults qty = summaryOf("Qty");
    // Worked for Qty: the sum is 1 + 2 = 3, the average is 3 / 2 = 1.5, and there are 2 values, 3
    // NULLs and 5 records. Placeholders are matched without regard to case.
    EXPECT_EQ(FillSummaryText("%SUM|%avg|%CountVal|%COUNTNULL|%CountAll", qty, 1, false), "3|1.5|2|3|5");
    const TSummaryResults text = summaryOf("Surname");
    // A text field fills its sum, min, max and avg as empty texts.
    EXPECT_EQ(FillSummaryText("[%sum][%min][%max][%avg]", text, 1, false), "[][][][]");
    EXPECT_EQ(FillSummaryText("%countval %distinctvalues", text, 1, false), "5 5");
    // The sum of a truth field counts its true values.
    EXPECT_EQ(FillSummaryText("%SUM", summaryOf("Ok"), 1, false), "3");
    const TSummaryResults born = summaryOf("Born");
    EXPECT_EQ(born.CountValues, 3);
    EXPECT_EQ(FillSummaryText("%MIN", born, 1, false),
              QLocale().toString(QDate(2019, 6, 30), QLocale::ShortFormat));
    QString values;
    // The optional last argument collects each value used, once, joined with "; ", so the repeated
    // %min adds nothing.
    EXPECT_EQ(FillSummaryText("Min = %min, max = %MAX, again %min", summaryOf("Price"), 4, false, &values),
              "Min = 1, max = 4, again 1");
    EXPECT_EQ(values, "1; 4");
    // %recno shows the record number given as the third argument.
    EXPECT_EQ(FillSummaryText("%recno", qty, 4, true), "4");
}

TEST_F(GridCoreTest, StatisticsOfSelectedRecordsAndTheCurrentRecordKept) {
    ds->setRecNo(3);
    // The selection test picks records 1 and 2. Their Price sum is 3 and their average 1.5, while
    // the total of 10 skips the NULL. A null field pointer gives results with a null Field. The
    // current record is restored to 3 afterwards.
    const QList<TSummaryResults> r = CalculateSummaryResults(
        *ds, {f("Price"), nullptr}, [this] { return ds->recNo() <= 2; }, false);
    EXPECT_DOUBLE_EQ(r[0].Sum, 10);
    EXPECT_DOUBLE_EQ(r[0].SelSum, 3);
    EXPECT_EQ(r[0].SelCountValues, 2);
    EXPECT_DOUBLE_EQ(r[0].SelAvg, 1.5);
    EXPECT_EQ(r[1].Field, nullptr);
    EXPECT_EQ(ds->recNo(), 3);
}

TEST(GridSummaryTest, AveragesKeepAboutSixDigits) {
    // Averages keep six significant digits, so 1234567.8 becomes 1234568.
    EXPECT_DOUBLE_EQ(RoundSummaryAverage(10.0 / 3), 3.33333);
    EXPECT_DOUBLE_EQ(RoundSummaryAverage(-2.0 / 3), -0.666667);
    EXPECT_DOUBLE_EQ(RoundSummaryAverage(1234567.8), 1234568);
    EXPECT_DOUBLE_EQ(RoundSummaryAverage(0), 0);
    TSummaryResults r;
    r.Avg = RoundSummaryAverage(10.0 / 3);
    // Results without a field fill value placeholders with empty text.
    EXPECT_EQ(FillSummaryText("%AVG", r, 0, false), ""); // no field: no value texts
}

TEST_F(GridCoreTest, IncrementalSearchLocatesScansAndReportsNotFound) {
    TIncrementalSearch s;
    const db::Field& surname = ds->fieldByName("Surname");
    // "sm" finds Smith, Id 2, before Smolik. The following "x" fails and leaves both the text and
    // the current record as they were, with the failed text shown in the hint.
    EXPECT_TRUE(s.TypeChar(*ds, surname, u's'));
    EXPECT_TRUE(s.TypeChar(*ds, surname, u'm'));
    EXPECT_EQ(ds->fieldByName("Id").asInteger(), 2);
    EXPECT_EQ(s.HintText(false, false), "sm");
    EXPECT_FALSE(s.TypeChar(*ds, surname, u'x'));
    EXPECT_EQ(s.SearchText(), "sm");
    EXPECT_EQ(ds->fieldByName("Id").asInteger(), 2);
    EXPECT_EQ(s.HintText(false, false), "sm (smx not found)");
    EXPECT_EQ(s.HintText(true, false), "sm (smx not found)\n* Ctrl+Right to filter");
    // Searching forward finds Smolik. The next forward search fails and is shown as ">> (not
    // found)", and a backward search succeeds with "<<".
    EXPECT_TRUE(s.SearchFrom(*ds, surname, true));
    EXPECT_EQ(ds->fieldByName("Id").asInteger(), 3);
    EXPECT_FALSE(s.SearchFrom(*ds, surname, true));
    EXPECT_EQ(s.HintText(false, false), "sm >> (not found)");
    EXPECT_TRUE(s.SearchFrom(*ds, surname, false));
    EXPECT_EQ(s.HintText(true, true), "<< sm\n* Filtered, Ctrl+Left to reset");
    s.Backspace();
    s.Backspace();
    // Removing both characters empties the search, and with it the hint.
    EXPECT_FALSE(s.HasHint());

    // A filtered dataset is searched for values containing the text.
    ASSERT_TRUE(ApplyDataSetFilter(*ds, "Id > 1", false));
    // With Id 1 filtered out, the empty search text plus "o" matches Smolik, the first surname
    // left that contains it.
    EXPECT_TRUE(s.TypeChar(*ds, surname, u'o'));
    EXPECT_EQ(ds->fieldByName("Surname").asString(), "Smolik");
    s.End();
    const db::Field& ok = ds->fieldByName("Ok");
    // After End resets the search, typing "n" on the truth field lands on a record where Ok is
    // false.
    EXPECT_TRUE(s.TypeChar(*ds, ok, u'n'));
    EXPECT_FALSE(ds->fieldByName("Ok").asBoolean());
}

TEST(GridWidthsTest, AutoAndSameWidths) {
    // 300 shared between two widths of 100 scales each to 150.
    EXPECT_EQ(AutoColumnWidths({100, 100}, 300, 40), QList<int>({150, 150}));
    // Shrinking would put the second under the minimum: only the parts above it scale, (100 - 80) / (150 -
    // 80).
    EXPECT_EQ(AutoColumnWidths({100, 50}, 100, 40), QList<int>({57, 42}));
    // Narrower than the minimums: every column keeps the minimum.
    EXPECT_EQ(AutoColumnWidths({100, 80, 60}, 90, 40), QList<int>({40, 40, 40}));
    // The remainder is dropped: 301 / 3 gives 100 each. 60 / 3 gives 20, which is below the
    // minimum, so each column gets 40.
    EXPECT_EQ(SameColumnWidths(3, 301, 40), QList<int>({100, 100, 100}));
    EXPECT_EQ(SameColumnWidths(3, 60, 40), QList<int>({40, 40, 40}));
    // The maximum applies only when the last argument is true, while the minimum always applies.
    EXPECT_EQ(ClampColumnWidth(500, 40, 200, true), 200);
    EXPECT_EQ(ClampColumnWidth(500, 40, 200, false), 500);
    EXPECT_EQ(ClampColumnWidth(3, 40, 200, false), 40);
}

TEST_F(GridCoreTest, BookmarkListKeepsOrderAndDropsFilteredRecords) {
    TBookmarkList list(ds.get());
    for (int recNo : {4, 1, 3}) {
        ds->setRecNo(recNo);
        // Records are added in the order 4, 1, 3, but the list keeps them in dataset order. Adding
        // the current record 3 again returns false.
        EXPECT_TRUE(list.SetSelected(ds->bookmark(), true));
    }
    EXPECT_FALSE(list.SetSelected(ds->bookmark(), true));
    ASSERT_EQ(list.Count(), 3);
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_LT(ds->compareBookmarks(list.Items()[i - 1], list.Items()[i]), 0);
    ASSERT_TRUE(ApplyDataSetFilter(*ds, "Id <> 4", false));
    // Once Id 4 is filtered out, DropInvalid removes its bookmark.
    list.DropInvalid();
    EXPECT_EQ(list.Count(), 2);
    ds->setRecNo(1);
    EXPECT_TRUE(list.Contains(ds->bookmark()));
    EXPECT_TRUE(list.SetSelected(ds->bookmark(), false));
    EXPECT_FALSE(list.Contains(ds->bookmark()));
}

TEST_F(GridCoreTest, ValueListChecksTheFilteredValues) {
    ASSERT_TRUE(ApplyDataSetFilter(*ds, "Price >= 3", false));
    ds->setRecNo(2);
    const int id = static_cast<int>(ds->fieldByName("Id").asInteger());
    // The list holds every value of the unfiltered data, with "(empty)" first for the NULL. Only
    // the values in the filtered records, 3 and 4, are checked. The filter, the record count and
    // the current record are unchanged afterwards.
    const QList<TValueListEntry> entries = LoadValueList(*ds, ds->fieldByName("Price"));
    QStringList texts, checked;
    for (const TValueListEntry& e : entries) {
        texts << e.Text;
        if (e.Checked)
            checked << e.Text;
    }
    EXPECT_EQ(texts, QStringList({"(empty)", "1", "2", "3", "4"}));
    EXPECT_EQ(checked, QStringList({"3", "4"}));
    EXPECT_TRUE(ds->filtered());
    EXPECT_EQ(ds->recordCount(), 2);
    EXPECT_EQ(ds->fieldByName("Id").asInteger(), id);
}

TEST_F(GridCoreTest, ValueListReadingStoppedKeepsTheValuesReadSoFar) {
    m_con->execute("CREATE TABLE n (v INTEGER)");
    m_con->execute("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2500) "
                   "INSERT INTO n SELECT x FROM c");
    db::QueryDataSet nums(m_con.get());
    nums.setSql("SELECT * FROM n");
    nums.open();
    QList<int> told;
    // Progress is reported every 100 records. The callback returns false at 300, so reading stops
    // and the 300 values read so far are kept.
    const QList<TValueListEntry> entries = LoadValueList(nums, *nums.field(0), [&](int done, int total) {
        told << done;
        EXPECT_EQ(total, 2500);
        return done < 300;
    });
    EXPECT_EQ(told, QList<int>({100, 200, 300}));
    EXPECT_EQ(entries.size(), 300);
    // A short list is read without progress.
    told.clear();
    const auto count = [&](int done, int) {
        told << done;
        return true;
    };
    // A five-record list makes no progress calls.
    EXPECT_EQ(LoadValueList(*ds, ds->fieldByName("Id"), count).size(), 5);
    EXPECT_TRUE(told.isEmpty());
}

} // namespace
