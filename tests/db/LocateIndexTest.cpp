// The locate index against a plain scan, through many posts, appends, deletes, sorts and filters.

#include "Connection.h"
#include "QueryDataSet.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tp::db;

namespace {

TEST(LocateIndex, AgreesWithAScanThroughChanges) {
    QTemporaryDir dir;
    Connection con(
        QStringLiteral("Provider=SQLite;Data Source=%1").arg(dir.filePath(QStringLiteral("l.db"))));
    con.open();
    con.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, code VARCHAR(10), n INTEGER)"));
    // A fixed seed makes every run perform the same inserts and steps, so a failure reported at a
    // given step can be reproduced.
    QRandomGenerator rng(42);
    auto code = [&] {
        // Codes are a letter a–c, then "c", then 0–39, e.g. "bc17". That gives 120 codes times 50
        // values of n spread over 3000 rows, so random lookups both hit and miss.
        return QStringLiteral("%1c%2").arg(QChar(u'a' + rng.bounded(3))).arg(rng.bounded(40));
    };
    con.beginTransaction();
    for (int i = 0; i < 3000; ++i)
        con.execute(
            QStringLiteral("INSERT INTO t (code, n) VALUES ('%1', %2)").arg(code()).arg(rng.bounded(50)));
    con.commit();

    QueryDataSet ds(&con);
    ds.setSql(QStringLiteral("SELECT * FROM t"));
    ds.open();
    const int codeField = ds.fieldByName(QStringLiteral("code")).index();
    const int nField = ds.fieldByName(QStringLiteral("n")).index();
    // The first position, in the current order, of a record with the code (without regard to case) and n.
    auto scan = [&](const QString& c, int n) {
        for (int p = 0; p < ds.recordCount(); ++p) {
            if (ds.valueAt(p, codeField).toString().compare(c, Qt::CaseInsensitive) == 0 &&
                ds.valueAt(p, nField).toInt() == n)
                return p + 1;
        }
        return 0;
    };
    con.beginTransaction();
    for (int step = 0; step < 1500; ++step) {
        // op 0–3 edits, 4–5 appends, 6 deletes, 7 changes the sort, 8 the filter, and 9 does
        // nothing. On an empty dataset an edit falls through to append, and a delete falls through
        // to the sort change.
        const int op = static_cast<int>(rng.bounded(10));
        if (op < 4 && !ds.isEmpty()) {
            ds.setRecNo(1 + static_cast<int>(rng.bounded(ds.recordCount())));
            ds.edit();
            ds.fieldByName(QStringLiteral("code")).setAsString(code());
            ds.fieldByName(QStringLiteral("n")).setAsInteger(rng.bounded(50));
            ds.post();
        } else if (op < 6) {
            ds.append();
            // Appended codes are upper case, so matching without regard to case is exercised
            // against the lower-case keys.
            ds.fieldByName(QStringLiteral("code")).setAsString(code().toUpper());
            ds.fieldByName(QStringLiteral("n")).setAsInteger(rng.bounded(50));
            ds.post();
        } else if (op < 7 && !ds.isEmpty()) {
            ds.setRecNo(1 + static_cast<int>(rng.bounded(ds.recordCount())));
            ds.deleteRecord();
        } else if (op < 8) {
            // Either sorts by n descending and then code, or clears the sort back to query order.
            ds.setSort(rng.bounded(2) ? QStringLiteral("n DESC, code") : QString());
        } else if (op < 9) {
            ds.setFilter(QStringLiteral("n >= %1").arg(rng.bounded(30)));
            // A new filter condition is set each time, but it is applied only half the time.
            ds.setFiltered(rng.bounded(2) == 1);
        }
        const QString c = code();
        const int n = static_cast<int>(rng.bounded(50));
        // The scan sees the same current order and filter as locate, so the expected value is the
        // 1-based position of the first match, or 0 for none.
        const int expected = scan(c, n);
        const bool found = ds.locate(QStringLiteral("code;n"), {c, n}, {true, false});
        ASSERT_EQ(found, expected > 0) << "step " << step;
        if (found) {
            // Locate must land on the first match in the current order, not merely on some
            // matching record.
            ASSERT_EQ(ds.recNo(), expected) << "step " << step;
        }
    }
    con.commit();
}

} // namespace
