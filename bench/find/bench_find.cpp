// bench_find [ROWS]: a SQLite table of ROWS (default 1,000,000) records, opened in a dataset; then the find
// dialog's search for a value in the last record (forward from the first record, backward from the last,
// whole field and any part, without regard to case) against one locate scan of the dataset for the same
// value (partial key, without regard to case, which cannot use the locate index). Prints the times and
// their ratios.

#include "Connection.h"
#include "Field.h"
#include "QueryDataSet.h"
#include "xDBFind.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

double Seconds(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir dir;
    tp::db::Connection con(QStringLiteral("Provider=SQLite;Data Source=") +
                           dir.filePath(QStringLiteral("f.db")));
    con.open();
    con.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, code VARCHAR(12), name VARCHAR(40), "
                               "price REAL, created DATE)"));
    con.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                               "INSERT INTO t SELECT i, printf('C%08d', i), 'Name number ' || i, i / 7.0, "
                               "date('2000-01-01', '+' || (i % 9000) || ' days') FROM n")
                    .arg(rows));
    tp::db::QueryDataSet ds(&con);
    ds.setSql(QStringLiteral("SELECT * FROM t ORDER BY id"));
    const double open = Seconds([&] { ds.open(); });
    const QString last = QStringLiteral("name number %1").arg(rows);

    bool located = false;
    ds.first();
    const double locate = Seconds([&] { located = ds.locate(QStringLiteral("name"), {last}, {true, true}); });
    std::printf("rows %d; open %.2f s; locate scan (partial, any case) %.3f s, found %d\n", rows, open,
                locate, int(located));

    tp::grid::TxDBFindState find;
    find.Fields = {&ds.fieldByName(QStringLiteral("name"))};
    find.SearchText = last;
    const struct {
        const char* what;
        tp::grid::TFindCompare compare;
        tp::grid::TFindStart start;
        int fields;
    } runs[] = {
        {"find forward, whole field, 1 field", tp::grid::fcWholeField, tp::grid::TFindStart::First, 1},
        {"find forward, any part, 1 field", tp::grid::fcAnyPart, tp::grid::TFindStart::First, 1},
        {"find backward from the end, no match, 1 field", tp::grid::fcWholeField,
         tp::grid::TFindStart::Previous, 1},
        {"find forward, any part, 3 fields (text, number, date)", tp::grid::fcAnyPart,
         tp::grid::TFindStart::First, 3},
    };
    std::printf("%-56s %9s %8s %6s\n", "search", "seconds", "ratio", "found");
    for (const auto& run : runs) {
        find.Compare = run.compare;
        find.Fields = {&ds.fieldByName(QStringLiteral("name"))};
        if (run.fields == 3)
            find.Fields = {&ds.fieldByName(QStringLiteral("price")),
                           &ds.fieldByName(QStringLiteral("created")),
                           &ds.fieldByName(QStringLiteral("name"))};
        find.SearchText =
            run.start == tp::grid::TFindStart::Previous ? QStringLiteral("nothing like it") : last;
        if (run.start == tp::grid::TFindStart::Previous)
            ds.last();
        bool found = false;
        const double seconds = Seconds([&] { found = find.Find(ds, run.start).Found; });
        std::printf("%-56s %9.3f %7.2fx %6d\n", run.what, seconds, seconds / locate, int(found));
    }
    return 0;
}
