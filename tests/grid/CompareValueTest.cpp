// The "Value to compare" window's choices: what a value preselects, what a choice gives back, and the
// fixed values a field offers.

#include "Connection.h"
#include "QueryDataSet.h"
#include "xDBGridCompareValue.h"

#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tp;
using namespace tp::grid;

namespace {

// Each value text is parsed into the choice the window preselects. The last case expects the whole
// "MEDIAN(Amount)" as the field name with an empty summary, since MEDIAN is not one of the
// summaries.
TEST(CompareValue, EachValuePreselectsItsChoiceAndGivesItBack) {
    // The default locale is fixed to United States English so the chosen date below gives
    // "3/5/24". The last line of the test restores the system locale; EXPECT failures do not stop
    // the test, so it still runs.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        const char* value;
        TCompareValueChoice::Kind kind;
        const char* field;
        const char* summary;
    } cases[] = {
        {"100", TCompareValueChoice::FixedValue, "", ""},
        {"=$date", TCompareValueChoice::DateValue, "", ""},
        {"=Limit", TCompareValueChoice::OtherField, "Limit", ""},
        {"=avg(Amount)", TCompareValueChoice::OtherField, "Amount", "AVG"},
        {"=MEDIAN(Amount)", TCompareValueChoice::OtherField, "MEDIAN(Amount)", ""}, // no such summary
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const TCompareValueChoice choice = PreselectCompareValue(c.value);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.fieldName, c.field);
        EXPECT_EQ(choice.summary, c.summary);
    }
    // Turning a choice back into text writes the summary name in upper case: "avg" goes in and
    // "AVG" comes out.
    EXPECT_EQ(CompareValueOf(PreselectCompareValue("=avg(Amount)")), "=AVG(Amount)");
    // The date keyword comes back in a single spelling, whatever case was typed.
    EXPECT_EQ(CompareValueOf(PreselectCompareValue("=$DATE")), "=$Date");
    TCompareValueChoice date;
    date.kind = TCompareValueChoice::DateValue;
    date.date = QDate(2024, 3, 5);
    EXPECT_EQ(CompareValueOf(date), "3/5/24") << "a chosen date is a fixed value in the short date format";
    TCompareValueChoice noField;
    noField.kind = TCompareValueChoice::OtherField;
    // An other-field choice with no field name gives an empty value, not "=".
    EXPECT_EQ(CompareValueOf(noField), "");
    QLocale::setDefault(QLocale::system());
}

TEST(CompareValue, FixedValuesAreDistinctAndSortedByKind) {
    QTemporaryDir dir;
    db::Connection con("Provider=SQLite;Data Source=" + dir.filePath("t.db"));
    con.open();
    con.execute("CREATE TABLE t (n REAL, d DATE, s VARCHAR(10), b BOOLEAN)");
    // Every column holds a duplicate and a NULL. The text column holds 'beta' and 'BETA', which
    // differ only in case.
    con.execute("INSERT INTO t VALUES (10, '2024-01-02', 'beta', 1), (9.5, '2023-12-31', 'Alpha', 0), "
                "(10, NULL, 'BETA', 1), (100, '2024-01-02', NULL, NULL)");
    db::QueryDataSet ds(&con);
    ds.setSql("SELECT * FROM t");
    ds.open();
    // The numbers sort by value (9.5, 10, 100), not as text, where "10" and "100" would come
    // before "9.5". The duplicate 10 and the NULL are dropped.
    EXPECT_EQ(FixedCompareValues(ds, ds.fieldByName("n")), QStringList({"9.5", "10", "100"}));
    EXPECT_EQ(FixedCompareValues(ds, ds.fieldByName("d")), QStringList({"2023-12-31", "2024-01-02"}));
    // 'BETA' is dropped as a duplicate of 'beta', so duplicates are compared without regard to
    // case and the first one read is kept.
    EXPECT_EQ(FixedCompareValues(ds, ds.fieldByName("s")), QStringList({"Alpha", "beta"}));
    // Truth values come as "Yes" before "No", which is not alphabetical order. The NULL gives no
    // entry.
    EXPECT_EQ(FixedCompareValues(ds, ds.fieldByName("b")), QStringList({"Yes", "No"}));
}

} // namespace
