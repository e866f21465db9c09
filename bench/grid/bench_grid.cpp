// Benchmark of the data grid on a SQLite table, printed as a table of figures:
//   (a) opening the dataset alone against opening it in the grid up to its first paint;
//   (b) a full scroll from top to bottom in pages, each page painted, against the same on a table of a
//       hundredth of the rows (the time per page must not grow with the row count);
//   (c) sorting one column by a title click against the dataset's own sort;
//   (d) a filter typed into the text filter bar against the dataset's own filter;
//   (e) the memory the grid takes over the dataset's (after its first paint and the full scroll).
//   (f) the first pages painted without and with three cell conditions (each rule once per painted row).
// Usage: bench_grid [--rows N] [--dir DIR]   (the default is 1,000,000 rows in a temporary folder)

#include "Connection.h"
#include "PeakMemory.h"
#include "QueryDataSet.h"
#include "xDBGrid.h"
#include "xdbtool.h"
#include "xdbtool_ADO.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

using namespace tp;

namespace {

// The resident size of this process now, in KB (VmRSS).
qint64 RssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The 8 columns of the database layer's benchmark; every value of a column has the same width in both
// tables (numbers from 10,000,000), so that a page paints the same amount of text.
void MakeTable(const QString& path, int rows) {
    db::Connection con("Provider=SQLite;Data Source=" + path);
    con.open();
    con.execute("CREATE TABLE t (k INTEGER PRIMARY KEY, i INTEGER, name VARCHAR(30), amount DECIMAL(12,2), "
                "born DATE, stamp DATETIME, flag BOOLEAN, note TEXT)");
    con.execute(
        QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 10000000 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                       "INSERT INTO t SELECT x, abs(random()) % 900000 + 100000, "
                       "char(65 + abs(random()) % 26, 97 + abs(random()) % 26, 97 + abs(random()) % 26) || "
                       "' name ' || x, (abs(random()) % 9000000 + 1000000) / 100.0, "
                       "date('1950-01-01', '+' || (abs(random()) % 25000) || ' days'), "
                       "datetime('2000-01-01 00:00:00', '+' || (abs(random()) % 700000000) || ' seconds'), "
                       "abs(random()) % 2, 'note of record ' || x FROM c")
            .arg(10000000 + rows - 1));
}

double Ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

struct Grid {
    std::unique_ptr<db::QueryDataSet> ds;
    std::unique_ptr<grid::TxDBGrid> view;
};

// Shows the grid's dataset in a new grid and paints it; beforeShowKb gets the memory taken before the window
// is shown.
void ShowGrid(Grid& g, qint64* beforeShowKb = nullptr) {
    const qint64 startKb = RssKb();
    g.view = std::make_unique<grid::TxDBGrid>();
    g.view->OptionsEx2.Filters.TextBar = true;
    g.view->OnChangeSort = [](grid::TxDBGrid*, db::QueryDataSet& d, const QString& names, bool desc,
                              bool& accept) { connect::SortADODataSet(d, names, desc, accept); };
    g.view->SetDataSet(g.ds.get());
    g.view->resize(900, 600);
    if (beforeShowKb)
        *beforeShowKb = RssKb() - startKb;
    g.view->show();
    g.view->viewport()->grab();
}

Grid OpenGrid(db::Connection& con) {
    Grid g;
    g.ds = std::make_unique<db::QueryDataSet>(&con);
    g.ds->setSql("SELECT * FROM t");
    g.ds->open();
    ShowGrid(g);
    return g;
}

// Pages from top to bottom, each painted; returns the milliseconds per page.
double ScrollInPages(grid::TxDBGrid& view, int& pages) {
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(0);
    pages = 0;
    QElapsedTimer t;
    t.start();
    while (true) {
        view.viewport()->grab();
        ++pages;
        if (bar->value() >= bar->maximum())
            break;
        bar->setValue(bar->value() + bar->pageStep());
    }
    return Ms(t) / pages;
}

// The first pages from the top, each painted; returns the milliseconds per page.
double FirstPages(grid::TxDBGrid& view, int count) {
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(0);
    QElapsedTimer t;
    t.start();
    for (int page = 0; page < count; ++page) {
        view.viewport()->grab();
        bar->setValue(bar->value() + bar->pageStep());
    }
    return Ms(t) / count;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 1000000;
    QString dir;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--rows")
            rows = args[i + 1].toInt();
        else if (args[i] == "--dir")
            dir = args[i + 1];
    }
    QTemporaryDir temp;
    if (dir.isEmpty())
        dir = temp.path();
    const QString big = dir + "/grid_big.db";
    const QString small = dir + "/grid_small.db";
    QFile::remove(big);
    QFile::remove(small);
    MakeTable(big, rows);
    MakeTable(small, std::max(1000, rows / 100));
    db::Connection con("Provider=SQLite;Data Source=" + big);
    con.open();
    db::Connection smallCon("Provider=SQLite;Data Source=" + small);
    smallCon.open();

    // The costs paid once by the first window (style, fonts) are paid before anything is measured.
    Grid s = OpenGrid(smallCon);
    int smallPages = 0;
    const double smallPageMs = ScrollInPages(*s.view, smallPages);
    s = Grid();

    // (a) The dataset alone, then the dataset in the grid up to its first paint.
    QElapsedTimer t;
    t.start();
    double openMs = 0;
    {
        db::QueryDataSet ds(&con);
        ds.setSql("SELECT * FROM t");
        ds.open();
        openMs = Ms(t);
    }
    const qint64 beforeKb = RssKb();
    t.restart();
    Grid g;
    g.ds = std::make_unique<db::QueryDataSet>(&con);
    g.ds->setSql("SELECT * FROM t");
    g.ds->open();
    const qint64 dataSetKb = RssKb() - beforeKb;
    qint64 viewKb = 0;
    ShowGrid(g, &viewKb);
    const double firstPaintMs = Ms(t);
    const qint64 firstPaintKb = RssKb() - beforeKb - dataSetKb;

    // (b) Pages through the whole table (the small one was paged above).
    int pages = 0;
    const double pageMs = ScrollInPages(*g.view, pages);
    const qint64 gridKb = RssKb() - beforeKb - dataSetKb;

    // (f) The first pages without and with cell conditions: a fixed value, another field of the record and a
    // column statistic (computed once, when first asked for).
    const int conditionPages = std::min(pages, 500);
    const double plainPagesMs = FirstPages(*g.view, conditionPages);
    grid::TCellParamsCond fixed;
    fixed.FieldName = "amount";
    fixed.CondOperator = grid::cpoGreater;
    fixed.Value = "50000";
    fixed.BkColor = 0x0000FF;
    grid::TCellParamsCond other = fixed;
    other.FieldName = "i";
    other.Value = "=k";
    other.CondOperator = grid::cpoLess;
    other.FontColor = 0xFF0000;
    grid::TCellParamsCond statistic = fixed;
    statistic.FieldName = "i";
    statistic.Value = "=AVG(i)";
    statistic.WholeRow = true;
    statistic.Bold = true;
    g.view->CellParamsCondList.Items() = {fixed, other, statistic};
    g.view->CellParamsCondList.Active = true;
    FirstPages(*g.view, 1); // the statistic, computed once
    const double conditionPagesMs = FirstPages(*g.view, conditionPages);
    g.view->CellParamsCondList.Active = false;

    db::QueryDataSet alone(&con);
    alone.setSql("SELECT * FROM t");
    alone.open();

    // (c) One column sorted by the dataset alone, then by a title click (with its painting).
    t.restart();
    alone.setSort("name");
    const double dsSortMs = Ms(t);
    g.view->verticalScrollBar()->setValue(0);
    t.restart();
    g.view->TitleClick(2, Qt::NoModifier);
    g.view->viewport()->grab();
    const double gridSortMs = Ms(t);

    // (d) A filter: the dataset's own, then typed into the grid's filter bar (with its painting).
    const QString condition =
        grid::ColumnFilterCondition(alone.fieldByName("name"), "ab", g.view->OptionsEx2.Filters);
    db::FilterOptions ci;
    ci.caseInsensitive = true;
    alone.setFilterOptions(ci);
    t.restart();
    grid::ApplyDataSetFilter(alone, condition, false);
    const double dsFilterMs = Ms(t);
    const int dsFiltered = alone.recordCount();
    t.restart();
    g.view->SetTextFilter(2, "ab", true);
    g.view->viewport()->grab();
    const double gridFilterMs = Ms(t);
    const int gridFiltered = g.ds->recordCount();
    g.view->ResetFilter();

    std::printf("Data grid benchmark, %d rows of 8 columns (SQLite)\n", rows);
    std::printf("%-44s %12s %12s %8s\n", "", "dataset", "grid", "ratio");
    std::printf("%-44s %10.0f ms %10.0f ms %7.2fx\n", "(a) open / open to first paint", openMs, firstPaintMs,
                firstPaintMs / openMs);
    std::printf("%-44s %10.3f ms %10.3f ms %7.2fx\n",
                qPrintable(QStringLiteral("(b) per page: %1 rows (%2 pages) / %3 (%4)")
                               .arg(std::max(1000, rows / 100))
                               .arg(smallPages)
                               .arg(rows)
                               .arg(pages)),
                smallPageMs, pageMs, pageMs / smallPageMs);
    std::printf("%-44s %10.0f ms %10.0f ms %7.2fx\n", "(c) sort one column (title click)", dsSortMs,
                gridSortMs, gridSortMs / dsSortMs);
    std::printf(
        "%-44s %10.0f ms %10.0f ms %7.2fx\n",
        qPrintable(QStringLiteral("(d) text-bar filter (%1 / %2 records)").arg(dsFiltered).arg(gridFiltered)),
        dsFilterMs, gridFilterMs, gridFilterMs / dsFilterMs);
    std::printf("%-44s %10.1f MB %10.1f MB %7.1f%%\n", "(e) memory: dataset / grid over it",
                dataSetKb / 1024.0, gridKb / 1024.0,
                100.0 * static_cast<double>(gridKb) / static_cast<double>(dataSetKb));
    std::printf(
        "%-44s %10.3f ms %10.3f ms %7.2fx\n",
        qPrintable(
            QStringLiteral("(f) per page without / with 3 cell conditions (%1 pages)").arg(conditionPages)),
        plainPagesMs, conditionPagesMs, conditionPagesMs / plainPagesMs);
    std::printf(
        "grid over its dataset: %.1f MB before its window is shown, %.1f MB after the first paint (with "
        "the window's image of 900 x 600 pixels)\n",
        viewKb / 1024.0, firstPaintKb / 1024.0);
    std::printf("full scroll of %d rows: %.0f ms; peak memory %.0f MB\n", rows, pageMs * pages,
                tp::bench::PeakRssKb() / 1024.0);
    return 0;
}
