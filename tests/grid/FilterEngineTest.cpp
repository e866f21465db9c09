/*
 * Tests the filter engine on a fresh SQLite table, in the United States locale: single-field
 * conditions with their quoting, name brackets and NULL tests; the column filter language and the
 * records each condition leaves; applying filters; filtering by selection and by value lists; the
 * column filter store; and record templates. SetUp installs an error-box hook that collects
 * "header|message" texts in boxes instead of showing them. TearDown puts back the previous hook,
 * the global component configuration and the system locale, so no state leaks into later tests.
 */
#include "Connection.h"
#include "Field.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "TestSupport.h"
#include "VekoCompGlobalCfg.h"
#include "xdbtool.h"

#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace tp;
using namespace tp::grid;

namespace {

// A table with number, date, text, truth and oddly named columns, in the United States locale.
class FilterEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_con = std::make_unique<db::Connection>("Provider=SQLite;Data Source=" + m_dir.filePath("t.db"));
        m_con->open();
        // "Order Date" holds a space and "From" is a reserved word, so both need brackets in
        // conditions. Order Date is NULL in every row, and Txt is NULL in the third row.
        m_con->execute("CREATE TABLE t (Qty INTEGER, Price REAL, Born DATE, Txt VARCHAR(20), Flag BOOLEAN, "
                       "[Order Date] DATE, "
                       "[From] VARCHAR(5), Amount INTEGER, Note TEXT)");
        m_con->execute("INSERT INTO t VALUES (100, 12.5, '2021-01-15', 'abc', 1, NULL, 'x', 1, 'n1'), "
                       "(150, 120.0, '2021-12-31', 'O''Brien', 0, NULL, 'y', 2, NULL), "
                       "(200, 129.9, '2022-01-01', NULL, NULL, NULL, 'z', 3, 'n3'), "
                       "(250, 13.0, '2020-06-30', 'xabcx', 1, NULL, NULL, 4, 'n4')");
        ds = std::make_unique<db::QueryDataSet>(m_con.get());
        ds->setSql("SELECT * FROM t");
        ds->open();
        // The previous hook is kept so TearDown can restore it.
        m_previousBoxes =
            sys::SetErrorBoxHook([this](const QString& h, const QString& m) { boxes << h + "|" + m; });
    }
    void TearDown() override {
        controls::ResetVekoCompConfig();
        QLocale::setDefault(QLocale::system());
        sys::SetErrorBoxHook(m_previousBoxes);
    }
    const db::Field& f(const char* name) const { return ds->fieldByName(name); }
    // The values of column Qty of the records the filter leaves.
    QStringList filtered(const QString& filter) {
        // Applies with the third argument true and returns the Qty of each record left, in dataset
        // order.
        EXPECT_TRUE(ApplyDataSetFilter(*ds, filter, true)) << filter.toStdString();
        QStringList out;
        for (ds->first(); !ds->eof(); ds->next())
            out << ds->fieldByName("Qty").asString();
        return out;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_con;
    std::unique_ptr<db::QueryDataSet> ds;
    QStringList boxes;
    sys::ErrorBoxHook m_previousBoxes;
};

TEST_F(FilterEngineTest, FieldConditionsNamesQuotesAndNullTests) {
    // A single quote inside a text value is doubled.
    EXPECT_EQ(BuildFieldCondition(&f("Txt"), "O'Brien"), "(Txt = 'O''Brien')");
    EXPECT_EQ(BuildFieldCondition(&f("Qty"), "5", false, ">="), "(Qty >= 5)");
    // The third argument true gives a NULL test with "=  NULL ", and the fifth argument true gives
    // "<>  NULL ", both with two spaces before NULL.
    EXPECT_EQ(BuildFieldCondition(&f("Txt"), "", true), "(Txt =  NULL )");
    EXPECT_EQ(BuildFieldCondition(&f("Txt"), "", false, "", true), "(Txt <>  NULL )");
    // Truth values accept both "True" and "0" and give the literals true and false.
    EXPECT_EQ(BuildFieldCondition(&f("Flag"), "True"), "(Flag = true)");
    EXPECT_EQ(BuildFieldCondition(&f("Flag"), "0"), "(Flag = false)");
    // The date text is passed through as typed, and only the name gets brackets.
    EXPECT_EQ(BuildFieldCondition(&f("Order Date"), "01/01/2021"), "([Order Date] = '01/01/2021')");
    EXPECT_EQ(BuildFieldCondition(&f("From"), "x"), "([From] = 'x')");
    EXPECT_EQ(BuildFieldCondition(&f("Born"), "2021-01-01"), "(Born = '2021-01-01')");
    EXPECT_EQ(BuildFieldCondition(&f("Amount"), "1"), "(Amount = 1)");
    // Without a field, no condition is built.
    EXPECT_EQ(BuildFieldCondition(nullptr, "1"), "");
    EXPECT_EQ(BuildRangeCondition("Qty", "1", "5", ""), "(Qty>=1) AND (Qty<=5)");
    // Empty parts are skipped. A part not wholly enclosed in one pair of parentheses is wrapped,
    // including "(A = 1) AND (Flag = 2)", whose first and last parentheses are not a pair.
    EXPECT_EQ(JoinConditions("OR", {"(A = 1)", "", "Flag = 2", "(A = 1) AND (Flag = 2)"}),
              "(A = 1) OR (Flag = 2) OR ((A = 1) AND (Flag = 2))");
}

TEST_F(FilterEngineTest, TheColumnFilterLanguage) {
    const TOptionsFilters options;
    const struct {
        const char* field;
        const char* typed;
        const char* condition;
        QStringList rows; // Qty of the records it leaves
    } cases[] = {
        {"Qty", ">=100&<200", "(Qty >= 100) AND (Qty < 200)", {"100", "150"}},
        {"Qty", "100|200", "(Qty = 100) OR (Qty = 200)", {"100", "200"}},
        {"Qty", "=150", "(Qty = 150)", {"150"}},
        {"Qty", "1**", "(Qty >= 100) AND (Qty < 200)", {"100", "150"}},
        {"Price", "12.*", "(Price >= 12) AND (Price < 13)", {"100"}},
        {"Price", "12*", "(Price >= 120) AND (Price < 130)", {"150", "200"}},
        {"Born", "2021", "(Born >= '2021-01-01') AND (Born < '2022-01-01')", {"100", "150"}},
        {"Born", "12/2021", "(Born >= '2021-12-01') AND (Born < '2022-01-01')", {"150"}},
        {"Born", ">12/2021", "(Born > '2021-12-31')", {"200"}},
        {"Born", "1/15/2021", "(Born >= '2021-01-15') AND (Born < '2021-01-16')", {"100"}},
        {"Txt", "abc", "(Txt LIKE '*abc*')", {"100", "250"}},
        {"Txt", "is null", "(Txt =  NULL )", {"200"}},
        {"Txt", "(not null)", "(Txt <>  NULL )", {"100", "150", "250"}},
        {"Txt", "<>abc", "(Txt <> 'abc')", {"150", "250"}},
        {"Qty", ">", "", {}},
    };
    for (const auto& c : cases) {
        // Worked cases: each "*" in "1**" stands for a digit, giving 100 up to but not including
        // 200. "12*" on Price gives 120 to 130, which keeps 120.0 and 129.9, while "12.*" gives 12
        // to 13, which keeps 12.5 but not 13.0. ">12/2021" means after the month's last day. A
        // plain text becomes a LIKE with "*" on both sides. An operator with no value, ">", gives
        // an empty condition, which is not applied.
        const QString condition = ColumnFilterCondition(f(c.field), c.typed, options);
        EXPECT_EQ(condition, c.condition) << c.typed;
        if (!condition.isEmpty()) {
            EXPECT_EQ(filtered(condition), c.rows) << c.typed;
        }
    }
    // The start-position text type puts "*" only after the typed text.
    TOptionsFilters start;
    start.TextFilterType = TOptionsFilters::oftStartPos;
    EXPECT_EQ(ColumnFilterCondition(f("Txt"), "ab", start), "(Txt LIKE 'ab*')");
}

TEST_F(FilterEngineTest, ApplyingKeepsTheRecordAndRefusesBadTexts) {
    // Record numbers count from 1, so record 2 holds Qty 150.
    ds->setRecNo(2); // 150
    ASSERT_TRUE(ApplyDataSetFilter(*ds, "(Qty >= 150)", true));
    EXPECT_EQ(ds->fieldByName("Qty").asString(), "150");
    // Record 150 no longer passes, so the current record becomes the first one left, 200.
    ASSERT_TRUE(ApplyDataSetFilter(*ds, "(Qty >= 200)", true));
    EXPECT_EQ(ds->fieldByName("Qty").asString(), "200"); // the current record is gone: the first

    // A malformed text returns false, shows one "Error in expression." box, and leaves the
    // previous filter and its filtered state in place.
    EXPECT_FALSE(ApplyDataSetFilter(*ds, "(Qty >= ", true));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Error in expression.|"));
    EXPECT_EQ(ds->filter(), "(Qty >= 200)");
    EXPECT_TRUE(ds->filtered());

    // An empty text switches filtering off and keeps the text for later.
    ASSERT_TRUE(ApplyDataSetFilter(*ds, "  ", true));
    // The whitespace-only text above turned filtering off but kept the old filter text, so all 4
    // records are visible again.
    EXPECT_FALSE(ds->filtered());
    EXPECT_EQ(ds->filter(), "(Qty >= 200)");
    EXPECT_EQ(ds->recordCount(), 4);
}

TEST_F(FilterEngineTest, SelectionValueListsStoreAndFilteredNames) {
    ds->setRecNo(2); // 150, O'Brien, 2021-12-31
    // Mode 0 replaces the filter with equality on the current record's value. Mode 2 ORs that
    // equality onto the existing filter, whose text is wrapped in parentheses first.
    ASSERT_TRUE(FilterBySelection(*ds, f("Txt"), 0));
    EXPECT_EQ(ds->filter(), "(Txt = 'O''Brien')");
    ASSERT_TRUE(FilterBySelection(*ds, f("Born"), 2));
    EXPECT_EQ(ds->filter(), "((Txt = 'O''Brien')) OR (Born = '2021-12-31')");
    EXPECT_EQ(ds->recordCount(), 1);
    // Field names come sorted, each followed by ";": Born is listed before Txt though Txt appears
    // first in the filter.
    EXPECT_EQ(FilteredFieldNamesOf(*ds, ds->filter()), "Born;Txt;");
    // Words inside a quoted literal do not count as field names.
    EXPECT_EQ(FilteredFieldNamesOf(*ds, "(Txt = 'Qty is Amount')"), "Txt;");

    bool tooComplex = false;
    // The "(empty)" entry becomes a NULL test on the field.
    EXPECT_EQ(ValueListCondition(f("From"), {"x", "(empty)"}, 4, tooComplex),
              "([From] = 'x') OR ([From] =  NULL )");
    EXPECT_FALSE(tooComplex);
    QStringList many;
    for (int i = 0; i < 1001; ++i)
        many << QString::number(i);
    // 1001 values give an empty condition and set tooComplex, while 1000 values give a condition
    // and clear it again.
    EXPECT_EQ(ValueListCondition(f("Qty"), many, 1500, tooComplex), "");
    EXPECT_TRUE(tooComplex);
    many.removeLast();
    EXPECT_FALSE(ValueListCondition(f("Qty"), many, 1500, tooComplex).isEmpty());
    EXPECT_FALSE(tooComplex);

    TColumnFilterStore store;
    // Surrounding spaces are trimmed. The store ANDs its filters and wraps each part that is not
    // wholly enclosed in parentheses.
    store.SetFieldFilter("Qty", " (Qty >= 100) AND (Qty < 200) ", true);
    store.SetFieldFilter("Txt", "(Txt LIKE '*a*')", true);
    EXPECT_EQ(store.GetColumnFilterString(), "((Qty >= 100) AND (Qty < 200)) AND (Txt LIKE '*a*')");
    EXPECT_EQ(store.FilteredFieldNames(), "Qty;Txt;");
    store.SetFieldFilter("t", "(Txt = 'x')", false);
    // After a filter is set with false, only that filter remains: the Qty and Txt filters no
    // longer appear.
    EXPECT_EQ(store.GetColumnFilterString(), "(Txt = 'x')");
}

TEST_F(FilterEngineTest, RecordTemplates) {
    ds->first(); // 100, abc
    // Worked: R5 pads "abc" on the left to 5 characters, C6 centres it in 6, and TL1 keeps the
    // first character of "n1". #65 gives the character with that code, "A", and #CRLF gives a line
    // break.
    EXPECT_EQ(ExpandRecordTemplate("<<Qty>>: <<Txt:R5>>|<<Txt:C6>>|<<Note:TL1>>|<<#65>><<#CRLF>>", *ds),
              "100:   abc| abc  |n|A\r\n");
    // An unknown field or "#" item is written as its name between question marks.
    EXPECT_EQ(ExpandRecordTemplate("<<Nope>> <<#x>>", *ds), "?Nope? ?#x?");
    // With custom delimiters and true, unknown items are left as written, and "qty" still finds
    // Qty.
    EXPECT_EQ(ExpandRecordTemplate("<<Nope>> <<qty>>", *ds, "<<", ">>", true), "<<Nope>> 100");
    // StrPart starts at position 2 counting from 1 and takes 2 characters of "abc", giving "bc".
    EXPECT_EQ(ExpandRecordTemplate("<<#StrPart(Txt,2,2)>>", *ds), "bc");
    ds->last(); // Txt is null in no... the last record has Txt 'xabcx'
    // A NULL value is replaced by the last argument, here "-".
    EXPECT_EQ(ExpandRecordTemplate("<<Order Date>>", *ds, "<<", ">>", false, "-"), "-");
}

} // namespace
