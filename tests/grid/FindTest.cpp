// The find dialog's search: the records in turn from the first, the next or the previous one, the selected
// fields in their order, the comparisons and their options, and which of "Find next" and "Previous" stay
// enabled.

#include "Connection.h"
#include "Field.h"
#include "QueryDataSet.h"
#include "xDBFind.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace tp;
using namespace tp::grid;

namespace {

class FindTest : public ::testing::Test {
protected:
    // Records are read in Id order. Record 4 carries diacritics and quotes, and record 5 has a
    // NULL City. Name is searched before City in each record.
    void SetUp() override {
        m_con = std::make_unique<db::Connection>("Provider=SQLite;Data Source=" + m_dir.filePath("t.db"));
        m_con->open();
        m_con->execute("CREATE TABLE t (Id INTEGER, Name VARCHAR(20), City VARCHAR(20), Qty INTEGER)");
        m_con->execute("INSERT INTO t VALUES (1, 'Xavier', 'Brno', 10), (2, 'Zoe', 'Abbeville', 20), "
                       "(3, 'Abel', 'Praha', 30), (4, 'Šárka \"Š\"', 'Ústí', 40), (5, 'abc', NULL, 5)");
        ds = std::make_unique<db::QueryDataSet>(m_con.get());
        ds->setSql("SELECT * FROM t ORDER BY Id");
        ds->open();
        find.Fields = {&ds->fieldByName("Name"), &ds->fieldByName("City")};
    }
    int current() const { return ds->fieldByName("Id").asInteger(); }

    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_con;
    std::unique_ptr<db::QueryDataSet> ds;
    TxDBFindState find;
};

TEST_F(FindTest, TheFirstMatchingRecordAndFieldInOrder) {
    find.SearchText = "ab";
    find.Compare = fcBeginning;
    // Records are scanned one at a time from the first record, with the fields checked in order
    // within each record. This is why record 2's City wins over record 3's Name. A beginning match
    // puts the highlight at 0.
    TFindResult r = find.Find(*ds, TFindStart::First);
    ASSERT_TRUE(r.Found);
    EXPECT_EQ(current(), 2) << "record 2's city starts with \"ab\" before record 3's name";
    EXPECT_EQ(r.Field->fieldName(), "City");
    EXPECT_EQ(r.FieldText, "Abbeville");
    EXPECT_EQ(r.HighlightStart, 0);
    // Next starts from the record after the current one.
    r = find.Find(*ds, TFindStart::Next);
    EXPECT_EQ(current(), 3);
    EXPECT_EQ(r.Field->fieldName(), "Name");
    r = find.Find(*ds, TFindStart::Next);
    EXPECT_EQ(current(), 5);
    r = find.Find(*ds, TFindStart::Next);
    // With no further match, the last record visited stays current. Find next is disabled and
    // Previous stays enabled.
    EXPECT_FALSE(r.Found);
    EXPECT_EQ(current(), 5) << "not found: the last record visited";
    EXPECT_FALSE(find.FindNextEnabled);
    EXPECT_TRUE(find.PreviousEnabled);
    // Previous from record 5 skips record 4, whose fields do not start with "ab", and stops at
    // record 3. Find next is enabled again.
    r = find.Find(*ds, TFindStart::Previous);
    EXPECT_EQ(current(), 3);
    EXPECT_TRUE(find.FindNextEnabled);
}

TEST_F(FindTest, PreviousAtTheFirstRecordFindsNothingAndKeepsFindNext) {
    find.SearchText = "zoe";
    find.Compare = fcWholeField;
    ASSERT_TRUE(find.Find(*ds, TFindStart::First).Found);
    // The dataset is moved back to the first record, so Previous has no records before it.
    ds->first();
    // A failed Previous disables only Previous and leaves the current record unchanged.
    EXPECT_FALSE(find.Find(*ds, TFindStart::Previous).Found);
    EXPECT_TRUE(find.FindNextEnabled);
    EXPECT_FALSE(find.PreviousEnabled);
    EXPECT_EQ(current(), 1);
}

TEST_F(FindTest, NumbersAreSearchedByTheirText) {
    find.Fields = {&ds->fieldByName("Qty"), &ds->fieldByName("Name")};
    find.Compare = fcWholeField;
    find.SearchText = "40";
    // Qty is matched by its text, so "40" matches record 4 as a whole field.
    ASSERT_TRUE(find.Find(*ds, TFindStart::First).Found);
    EXPECT_EQ(current(), 4);
    find.Compare = fcAnyPart;
    find.SearchText = "0";
    // Qty is listed first, so record 1's "10" matches "0" before any name does.
    EXPECT_EQ(find.Find(*ds, TFindStart::First).Field->fieldName(), "Qty");
    EXPECT_EQ(current(), 1);
    find.SearchText = "e";
    // Record 1's "Xavier" holds an e in Name, while its Qty of 10 does not.
    EXPECT_EQ(find.Find(*ds, TFindStart::First).Field->fieldName(), "Name") << "no number holds an e here";
    EXPECT_EQ(current(), 1);
}

TEST_F(FindTest, ComparisonsAndOptions) {
    const struct {
        const char* text;
        TFindCompare compare;
        bool caseSensitive, diacritics, quotes;
        int id; // 0: not found
    } cases[] = {
        {"AVI", fcAnyPart, false, false, false, 1}, // any part, without regard to case
        {"AVI", fcAnyPart, true, false, false, 0},  // case sensitive
        {"avier", fcWholeField, false, false, false, 0},  {"sarka", fcBeginning, false, false, false, 0},
        {"sarka", fcBeginning, false, true, false, 4}, // diacritics ignored
        {"usti", fcWholeField, false, true, false, 4},    {"\"Š\"", fcAnyPart, false, false, false, 4},
        {"\"abc\"", fcWholeField, false, false, true, 5}, // quotes deleted from the search text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        find.SearchText = c.text;
        find.Compare = c.compare;
        find.CaseSensitive = c.caseSensitive;
        find.IgnoreDiacritics = c.diacritics;
        find.DeleteQuotes = c.quotes;
        // Worked: "avier" as a whole field does not match "Xavier". "sarka" matches "Šárka" only
        // when diacritics are ignored. "\"Š\"" matches with its quotes, and "\"abc\"" matches
        // record 5 once the quotes are deleted.
        const TFindResult r = find.Find(*ds, TFindStart::First);
        EXPECT_EQ(r.Found, c.id != 0);
        if (c.id) {
            EXPECT_EQ(current(), c.id);
        }
    }
    // History holds each searched text once, in case-insensitive order: "AVI" was searched twice
    // but is kept once.
    EXPECT_EQ(find.History.first(), "\"Š\"");
    EXPECT_TRUE(
        std::is_sorted(find.History.begin(), find.History.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        }));
    EXPECT_EQ(find.History.count("AVI"), 1);
}

} // namespace
