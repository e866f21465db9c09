/*
 * Tests SortADODataSet and RefreshADODataSet on a QueryDataSet over a three-row SQLite table.
 * Sorting must keep the current record and refuse memo, binary, unknown or mixed fields, as well
 * as a record being edited. Refreshing must find the current record again, or land on a fallback
 * record and report false.
 */
#include "Connection.h"
#include "Field.h"
#include "QueryDataSet.h"
#include "xdbtool_ADO.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tp;

namespace {

class DataSetHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a new database file in its own temporary folder; the column "Last Name"
        // has a blank, so SQL needs it in brackets.
        m_con = std::make_unique<db::Connection>("Provider=SQLite;Data Source=" + m_dir.filePath("t.db"));
        m_con->open();
        m_con->execute(
            "CREATE TABLE people (id INTEGER PRIMARY KEY, [Last Name] VARCHAR(40), notes TEXT, photo BLOB)");
        m_con->execute("INSERT INTO people VALUES (1, 'Novak', NULL, NULL), (2, 'Adams', NULL, NULL), (3, "
                       "'Mills', NULL, NULL)");
        ds = std::make_unique<db::QueryDataSet>(m_con.get());
        ds->setSql("SELECT * FROM people");
        ds->open();
    }
    // Reads the name of the current record, so the tests can follow where the cursor is.
    QString current() const { return ds->fieldByName("Last Name").asString(); }

    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_con;
    std::unique_ptr<db::QueryDataSet> ds;
};

TEST_F(DataSetHelpersTest, SortKeepsTheCurrentRecordAndRefusesWhatCannotBeSorted) {
    ds->setRecNo(3); // Mills
    bool accept = false;
    // Sorted descending, the order is Novak, Mills, Adams, so the current record Mills moves from
    // RecNo 3 to RecNo 2. The field name is bracketed in the sort text.
    connect::SortADODataSet(*ds, "Last Name", true, accept);
    EXPECT_TRUE(accept);
    EXPECT_EQ(ds->sort(), "[Last Name] DESC");
    EXPECT_EQ(current(), "Mills");
    EXPECT_EQ(ds->recNo(), 2);

    struct Refused {
        const char* fields;
        const char* why;
    };
    // Each refused sort sets accept to false and leaves the previous sort text unchanged; the why
    // text labels a failure.
    for (const Refused& r : {Refused{"notes", "memo"}, Refused{"photo", "binary"},
                             Refused{"nosuch", "missing"}, Refused{"id,photo", "mixed"}}) {
        connect::SortADODataSet(*ds, r.fields, false, accept);
        EXPECT_FALSE(accept) << r.why;
        EXPECT_EQ(ds->sort(), "[Last Name] DESC") << r.why;
    }
    ds->edit();
    // While a record is being edited, the sort is refused.
    connect::SortADODataSet(*ds, "id", false, accept);
    EXPECT_FALSE(accept);
    ds->cancel();
    // An empty field list clears the sort and is accepted.
    connect::SortADODataSet(*ds, "", false, accept);
    EXPECT_TRUE(accept);
    EXPECT_EQ(ds->sort(), "");
}

TEST_F(DataSetHelpersTest, RefreshFindsTheRecordAgainOrLandsOnTheLastOfTheNaturalOrder) {
    bool accept = false;
    // Sorted ascending, the order is Adams, Mills, Novak, and first() lands on Adams.
    connect::SortADODataSet(*ds, "Last Name", false, accept);
    ds->first(); // Adams
    m_con->execute("INSERT INTO people VALUES (4, 'Baker', NULL, NULL)");
    // The refresh also reads the new Baker row, finds Adams again and returns true.
    EXPECT_TRUE(connect::RefreshADODataSet(*ds));
    EXPECT_EQ(current(), "Adams");
    EXPECT_EQ(ds->recordCount(), 4);

    m_con->execute("DELETE FROM people WHERE id = 2");
    // Adams is gone, so the refresh returns false; the sort text survives it.
    EXPECT_FALSE(connect::RefreshADODataSet(*ds));
    EXPECT_EQ(current(), "Baker"); // the last record of the natural order
    EXPECT_EQ(ds->sort(), "[Last Name]");

    ds->first();
    // With "id" given as the key, Baker is first in name order (Baker, Mills, Novak) and is found
    // again.
    EXPECT_TRUE(connect::RefreshADODataSet(*ds, "id"));
    EXPECT_EQ(current(), "Baker");
    ds->close();
    // On a closed data set the refresh reports false, yet the data set is open afterwards.
    EXPECT_FALSE(connect::RefreshADODataSet(*ds));
    EXPECT_TRUE(ds->isActive());
}

} // namespace
