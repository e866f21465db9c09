// The free filter dialog's conditions: the signs of each kind of field, the condition "Add condition"
// makes, where it goes in the text, and that the dataset's own filter takes the result.

#include "Connection.h"
#include "Field.h"
#include "QueryDataSet.h"
#include "xDBFilterConditions.h"

#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tp;
using namespace tp::grid;

namespace {

class FilterConditionsTest : public ::testing::Test {
protected:
    // The United States locale makes dates such as "2/1/2024" read month first. TearDown restores
    // the system locale.
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_con = std::make_unique<db::Connection>("Provider=SQLite;Data Source=" + m_dir.filePath("t.db"));
        m_con->open();
        m_con->execute("CREATE TABLE t (A INTEGER, B VARCHAR(10), D DATE, F BOOLEAN, M TEXT)");
        // The doubled quote stores O'Brien, which tests quoting in conditions. Row 3 has a NULL
        // date and a NULL memo, which no comparison below selects.
        m_con->execute("INSERT INTO t VALUES (1, 'x', '2024-01-05', 1, 'long note'), "
                       "(2, 'O''Brien', '2024-02-05', 0, 'other'), (3, 'xyz', NULL, 1, NULL)");
        ds = std::make_unique<db::QueryDataSet>(m_con.get());
        ds->setSql("SELECT * FROM t");
        ds->open();
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    const db::Field& f(const char* name) const { return ds->fieldByName(name); }
    // Finds a sign by its caption among those offered for the field. If none matches, ADD_FAILURE
    // records a non-fatal failure and a default sign is returned, so the test goes on.
    TFilterSign sign(const char* field, const char* caption) const {
        for (const TFilterSign& s : FilterSignsFor(f(field)))
            if (s.Caption == caption)
                return s;
        ADD_FAILURE() << "no sign " << caption << " for " << field;
        return {};
    }
    // Applies the condition with the third argument false and returns column A of the records that
    // remain. EXPECT_TRUE reports a condition the dataset refuses.
    QStringList rowsOf(const QString& filter) {
        EXPECT_TRUE(ApplyDataSetFilter(*ds, filter, false)) << filter.toStdString();
        QStringList out;
        for (ds->first(); !ds->eof(); ds->next())
            out << ds->fieldByName("A").asString();
        return out;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_con;
    std::unique_ptr<db::QueryDataSet> ds;
};

TEST_F(FilterConditionsTest, SignsByKindOfField) {
    // Numbers and dates offer 7 signs each, truth values 2 and texts 8. Text signs begin with
    // "contain", which uses LIKE. The last number sign, "is between", carries " - " as its text.
    EXPECT_EQ(FilterSignsFor(f("A")).size(), 7);
    EXPECT_EQ(FilterSignsFor(f("A")).last(), (TFilterSign{"is between", " - "}));
    EXPECT_EQ(FilterSignsFor(f("D")).size(), 7);
    EXPECT_EQ(FilterSignsFor(f("F")).size(), 2);
    EXPECT_EQ(FilterSignsFor(f("B")).first(), (TFilterSign{"contain", "LIKE"}));
    EXPECT_EQ(FilterSignsFor(f("B")).size(), 8);
}

TEST_F(FilterConditionsTest, ConditionsSelectTheirRecords) {
    const struct {
        const char* field;
        const char* sign;
        const char* value;
        const char* valueTo;
        QStringList rows;
    } cases[] = {
        {"A", "is between", "1.5", "3", {"2", "3"}},
        {"A", "is greater or equal", "2", "", {"2", "3"}},
        {"D", "is between", "1/1/2024", "1/31/2024", {"1"}},
        {"D", "is smaller", "2/1/2024", "", {"1"}},
        {"F", "is equal", "Yes", "", {"1", "3"}},
        {"F", "is not equal", "Yes", "", {"2"}},
        {"B", "contain", "y", "", {"3"}},
        {"B", "start with", "x", "", {"1", "3"}},
        {"B", "is equal", "O'Brien", "", {"2"}},
        {"M", "is equal", "long note", "", {"1"}},
        {"M", "is not equal", "long note", "", {"2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.sign + " " + c.value);
        // Worked cases: A between 1.5 and 3 leaves 2 and 3. "D is smaller 2/1/2024" leaves only
        // row 1, because row 3's NULL date matches nothing. "M is not equal 'long note'" leaves
        // row 2 but not row 3, whose memo is NULL.
        const QString condition = FreeFilterCondition(f(c.field), sign(c.field, c.sign), c.value, c.valueTo);
        EXPECT_EQ(rowsOf(condition), c.rows) << condition.toStdString();
    }
}

TEST_F(FilterConditionsTest, TheColumnConditionDialogsChoices) {
    // The page is chosen by the field's kind: numbers, dates or text.
    EXPECT_EQ(ConditionPageFor(f("A")), TConditionPage::Numbers);
    EXPECT_EQ(ConditionPageFor(f("D")), TConditionPage::Dates);
    EXPECT_EQ(ConditionPageFor(f("B")), TConditionPage::Text);
    // comparison is an index into the chosen page's choices, as the case comments name them. For
    // example, 6 on the number page is "is between" and 3 on the date page is "period".
    const struct {
        const char* field;
        int comparison;
        const char* value;
        const char* valueTo;
        QStringList rows;
    } cases[] = {
        {"A", 4, "3", "", {"1", "2"}},                 // is smaller
        {"A", 6, "2", "3", {"2", "3"}},                // is between
        {"B", 2, "x", "", {"1", "3"}},                 // begin
        {"B", 3, "Bri", "", {"2"}},                    // contain
        {"B", 1, "O'Brien", "", {"1", "3"}},           // is not equal
        {"D", 1, "2/1/2024", "", {"1"}},               // before
        {"D", 3, "1/1/2024", "2/29/2024", {"1", "2"}}, // period
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.comparison));
        const QString condition = ColumnDialogCondition(f(c.field), c.comparison, c.value, c.valueTo);
        EXPECT_EQ(rowsOf(condition), c.rows) << condition.toStdString();
    }
    // An empty text for "contain", or a missing second value for "between", gives an empty
    // condition rather than a partial one.
    EXPECT_EQ(ColumnDialogCondition(f("B"), 3, ""), "") << "contain needs a text";
    EXPECT_EQ(ColumnDialogCondition(f("A"), 6, "2"), "") << "between needs both values";
}

// The cursor starts at 0 in an empty text, so the first condition gets no operator in front of it.
TEST_F(FilterConditionsTest, AddConditionTwiceWithOr) {
    int cursor = 0;
    QString text;
    text =
        InsertFilterCondition(text, &cursor, FreeFilterCondition(f("A"), sign("A", "is equal"), "1"), "OR");
    text =
        InsertFilterCondition(text, &cursor, FreeFilterCondition(f("B"), sign("B", "is equal"), "x"), "OR");
    // The second condition goes at the cursor, which has moved to the end of the text, with " OR "
    // before it.
    EXPECT_EQ(text, "([A] = 1) OR (B = 'x')"); // A is the tail of a reserved word
    EXPECT_EQ(cursor, text.size());
    // Only row 1 has A = 1 or B exactly 'x'; 'xyz' in row 3 is not equal to 'x'.
    EXPECT_EQ(rowsOf(text), QStringList({"1"}));
    cursor = 0;
    // In a text that is not empty, the operator goes before the new condition, and the whole piece
    // goes in at the cursor, here in front of the existing text.
    EXPECT_EQ(InsertFilterCondition("(A = 1)", &cursor, "(A = 2)", "AND"), " AND (A = 2)(A = 1)")
        << "at the cursor, as the operator placed it";
}

} // namespace
