// A field value copied from another dataset's record as it is stored reaches the table and the dataset
// exactly as the same value assigned through setValue; a stored value is told equal only where it is.

#include "Connection.h"
#include "Engines.h"
#include "QueryDataSet.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tp::db;

namespace {

TEST(CopyFieldValue, CopiedCellsArriveAsAssignedValues) {
    QTemporaryDir dir;
    // SQLite runs every time, in a database file inside the temporary directory; PostgreSQL is
    // added only when the test support gives a non-empty connection string for it.
    std::vector<QString> targets{"Provider=SQLite;Data Source=" + dir.filePath("c.db")};
    if (!test::PostgresConnectionString().isEmpty())
        targets.push_back(test::PostgresConnectionString());
    // %1 is filled in for each engine with its binary column type, so both tables get the same
    // eight value columns n to bin.
    const QString columns = "n BIGINT, d DOUBLE PRECISION, b BOOLEAN, day DATE, tm TIME, ts TIMESTAMP, t "
                            "VARCHAR(40), bin %1";
    for (const QString& cs : targets) {
        // Failures are labelled with the first 20 characters of the connection string, which is
        // enough to tell the SQLite run from the other.
        SCOPED_TRACE(cs.left(20).toStdString());
        Connection con(cs);
        con.open();
        const bool pg = con.engine() == Engine::PostgreSQL;
        const QString bin = pg ? "BYTEA" : "BLOB";
        // Both tables are dropped first, so tables left on a shared server by an earlier run do
        // not make the CREATE statements fail.
        con.execute("DROP TABLE IF EXISTS copy_src");
        con.execute("DROP TABLE IF EXISTS copy_dst");
        con.execute("CREATE TABLE copy_src (k INTEGER, " + columns.arg(bin) + ")");
        // The target has the same columns as the source plus tstext at the end, so field indexes 1
        // to 8 name the same column in both datasets; index 0 is k.
        con.execute("CREATE TABLE copy_dst (k INTEGER, " + columns.arg(bin) + ", tstext VARCHAR(30))");
        QueryDataSet src(&con);
        src.setSql("SELECT * FROM copy_src");
        src.open();
        // One value per column in column order, each near an edge: a 64-bit integer a double
        // cannot hold exactly, a sum that is not exactly 0.3, the earliest date, one millisecond,
        // a leap day before 1970 with milliseconds, non-ASCII text with a tab, and two bytes, the
        // first of them zero.
        const QVariantList values = {QVariant(qlonglong(-9007199254740993LL)),
                                     0.1 + 0.2,
                                     true,
                                     QDate(1, 1, 1),
                                     QTime(0, 0, 0, 1),
                                     QDateTime(QDate(1960, 2, 29), QTime(23, 59, 59, 999)),
                                     QStringLiteral("ünï\tcode €"),
                                     QByteArray("\0\xff", 2)};
        // The values go in through setValue on fields 1 to 8; k is set apart from them.
        src.append();
        src.fieldByName("k").setAsInteger(1);
        for (int i = 0; i < values.size(); ++i)
            src.field(i + 1)->setValue(values[i]);
        src.post();

        QueryDataSet dst(&con);
        dst.setSql("SELECT * FROM copy_dst");
        dst.open();
        // Two target rows: k 0 is filled by setValue with the source value, k 1 by assignFrom, and
        // both must end up with the same record and the same table row.
        for (int copied = 0; copied < 2; ++copied) {
            dst.append();
            dst.fieldByName("k").setAsInteger(copied);
            // The loop starts at 1 to leave k alone and stops before the source's field count (9),
            // so tstext is not part of it.
            for (int i = 1; i < src.fieldCount(); ++i) {
                if (copied)
                    dst.field(i)->assignFrom(*src.field(i));
                else
                    dst.field(i)->setValue(src.field(i)->value());
                // The streamed index names the failing column.
                EXPECT_EQ(dst.field(i)->value(), src.field(i)->value()) << i;
            }
            // A date-time into a text column: its wall-clock text.
            Field& text = dst.fieldByName("tstext");
            if (copied)
                text.assignFrom(src.fieldByName("ts"));
            else
                text.setValue(src.fieldByName("ts").value());
            // The timestamp in a text column reads as its wall-clock text, milliseconds included.
            EXPECT_EQ(text.asString(), "1960-02-29 23:59:59.999");
            dst.post();
        }
        // The rows come back ordered by k, so each row's text should start with its k, 0 or 1.
        const QStringList inTable = test::QueryRows(con, "SELECT * FROM copy_dst ORDER BY k");
        ASSERT_EQ(inTable.size(), 2);
        // Everything after the first character, every column but k, must match, so the copied row
        // was stored exactly like the assigned one.
        EXPECT_EQ(inTable[1].mid(1).toStdString(), inTable[0].mid(1).toStdString());
        dst.first();
        // Field 6 is ts; the timestamp of the assigned row is compared with the copied row's after
        // both were read back.
        const QVariant assigned = dst.field(6)->value();
        dst.next();
        EXPECT_EQ(dst.field(6)->value(), assigned);
        // The large integer must read back to the last digit, not rounded through a double.
        EXPECT_EQ(dst.fieldByName("n").asString(), "-9007199254740993");
        src.close();
        dst.close();
        con.execute("DROP TABLE copy_src");
        con.execute("DROP TABLE copy_dst");
    }
}

} // namespace

namespace {

// A field holds another dataset's value "as stored" only when the cells are equal (a date-time: its
// wall-clock text); in every other case the answer is "not known so", never a wrong "equal".
TEST(CopyFieldValue, HoldsStoredValueOnlyForEqualCells) {
    // Table a holds the one destination row; each case rewrites table b so it holds the single
    // source row.
    QTemporaryDir dir;
    Connection con("Provider=SQLite;Data Source=" + dir.filePath("h.db"));
    con.open();
    con.execute("CREATE TABLE a (i INTEGER, r REAL, t TEXT, b BOOLEAN, d DATE, s TEXT)");
    con.execute("CREATE TABLE b (i INTEGER, r REAL, t TEXT, b BOOLEAN, d DATE, tx TEXT, dt DATETIME)");
    // s is a text column holding a timestamp's wall-clock text, with three digits of milliseconds.
    con.execute("INSERT INTO a VALUES (7, 0.0, 'abc', 1, '2024-01-02', '2024-01-02 03:04:05.250')");
    // values is the row put into b, field names a column of a, sourceField a column of b, and same
    // is the expected answer.
    struct Case {
        const char* values;
        const char* field;
        const char* sourceField;
        bool same;
    } cases[] = {
        {"7, 0.0, 'abc', 1, '2024-01-02', NULL, NULL", "i", "i", true},
        {"8, 0.0, 'abc', 1, '2024-01-02', NULL, NULL", "i", "i", false},
        {"7, 0.0, 'abc', 1, '2024-01-02', NULL, NULL", "r", "r", true},
        {"7, 0.0, 'abc', 1, '2024-01-02', NULL, NULL", "t", "t", true},
        {"7, 0.0, 'ABC', 1, '2024-01-02', NULL, NULL", "t", "t", false},
        {"7, 0.0, 'abcd', 1, '2024-01-02', NULL, NULL", "t", "t", false},
        {"7, 0.0, NULL, 1, '2024-01-02', NULL, NULL", "t", "t", false},
        {"7, 0.0, 'abc', 1, '2024-01-02', NULL, NULL", "b", "b", true},
        {"7, 0.0, 'abc', 1, '2024-01-02', NULL, NULL", "d", "d", true},
        {"7, 0.0, 'abc', 1, '2024-01-03', NULL, NULL", "d", "d", false},
        {"7, 0.0, 'abc', 1, '2024-01-02', '7', NULL", "i", "tx", false}, // a text is not held as a number
        // A date-time into a text column is compared with its wall-clock text.
        {"7, 0.0, 'abc', 1, '2024-01-02', NULL, '2024-01-02 03:04:05.250'", "s", "dt", true},
        {"7, 0.0, 'abc', 1, '2024-01-02', NULL, '2024-01-02 03:04:05.25'", "s", "dt", true},
        {"7, 0.0, 'abc', 1, '2024-01-02', NULL, '2024-01-02 03:04:05'", "s", "dt", false},
        {"7, 0.0, 'abc', 1, '2024-01-02', NULL, '2024-01-03 03:04:05.250'", "s", "dt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        // Emptying b first leaves exactly one row in it, so the source dataset opens on that row.
        con.execute("DELETE FROM b");
        con.execute(QStringLiteral("INSERT INTO b VALUES (%1)").arg(QLatin1String(c.values)));
        // New datasets each time, so each case reads the rows just written.
        QueryDataSet dst(&con), src(&con);
        dst.setSql("SELECT * FROM a");
        src.setSql("SELECT * FROM b");
        dst.open();
        src.open();
        // The current record of a (its one row) is compared with the current record of b.
        EXPECT_EQ(dst.fieldByName(c.field).holdsStoredValueOf(src.fieldByName(c.sourceField)), c.same);
        // Once in edit mode the answer must be false even for a case whose cells are equal.
        dst.edit();
        EXPECT_FALSE(dst.fieldByName(c.field).holdsStoredValueOf(src.fieldByName(c.sourceField)))
            << "a record being edited is not compared";
        // Cancel leaves a's row unchanged for the next case.
        dst.cancel();
    }
}

} // namespace
