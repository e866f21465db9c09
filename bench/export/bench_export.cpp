// bench_export [ROWS] [DIR]: writes ROWS (default 1,000,000) rows of 8 columns into a SQLite table and
// exports them to text, SYLK and xlsx, each in a child process of its own, against `sqlite3 -csv db "SELECT *
// FROM t"` writing the same rows as CSV. Prints the times, their ratios and each export's peak memory.

#include "Connection.h"
#include "PeakMemory.h"
#include "QueryDataSet.h"
#include "SLKExport.h"
#include "TXTExport.h"
#include "xXLSExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

using tp::bench::PeakRssKb;

void Sqlite(const QStringList& args, const QString& outputFile = {}) {
    QProcess p;
    p.setStandardOutputFile(outputFile.isEmpty() ? QProcess::nullDevice() : outputFile);
    p.start(QStringLiteral("sqlite3"), args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        std::exit(2);
    }
}

// Child: opens the table as tallyport-export does (forward-only) and exports it; prints "seconds-to-open
// peak-kb dataset-kb".
int Export(const QString& format, const QString& dbFile, const QString& out) {
    tp::db::Connection con(QStringLiteral("Provider=SQLite;Data Source=") + dbFile);
    con.open();
    tp::db::QueryDataSet ds(&con);
    ds.setSql(QStringLiteral("SELECT * FROM t"));
    ds.setForwardOnly(true);
    QElapsedTimer clock;
    clock.start();
    ds.open();
    const qint64 openedKb = PeakRssKb();
    const double openSeconds = clock.nsecsElapsed() / 1e9;
    bool ok = false;
    if (format == QLatin1String("text")) {
        tp::exporting::TTXTExport exp;
        exp.ExportFile = out;
        exp.ActionAfter = tp::exporting::aaNone;
        exp.FieldSeparator = QStringLiteral(",");
        exp.FillChar = QChar(0);
        exp.TextApostrophe = QStringLiteral("\"");
        exp.ExportMemoFields = true;
        ok = exp.Execute(ds);
    } else if (format == QLatin1String("slk")) {
        tp::exporting::TSLKExport exp;
        exp.ExportFile = out;
        exp.ActionAfter = tp::exporting::aaNone;
        ok = exp.Execute(ds);
    } else {
        tp::exporting::TxXLSExport exp;
        exp.ExportFile = out;
        exp.ActionAfter = tp::exporting::aaNone;
        ok = exp.ExportDBTable(ds);
    }
    std::printf("%.3f %lld %lld\n", openSeconds, PeakRssKb(), openedKb);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--child"))
        return Export(args[2], args[3], args[4]);

    const int rows = args.size() > 1 ? args[1].toInt() : 1000000;
    QTemporaryDir scratch;
    const QString dir = args.size() > 2 ? args[2] : scratch.path();
    QDir().mkpath(dir);
    const QString dbFile = QDir(dir).filePath(QStringLiteral("export.db"));
    QFile::remove(dbFile);
    Sqlite({dbFile,
            QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, code VARCHAR(12), name VARCHAR(40), "
                           "price NUMERIC(12,2), qty INTEGER, created DATE, active BOOLEAN, note TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO t SELECT i, printf('C%08d', i), 'Name, \"quoted\" ' || i, "
                           "round((i % 10000) / 7.0, 2), i % 1000, date('2000-01-01', '+' || (i % 9000) || "
                           "' days'), i % 2, CASE WHEN i % 5 = 0 THEN NULL ELSE 'note ' || i END FROM n;")
                .arg(rows)});

    QElapsedTimer clock;
    clock.start();
    const QString csv = QDir(dir).filePath(QStringLiteral("sqlite3.csv"));
    Sqlite({QStringLiteral("-csv"), dbFile, QStringLiteral("SELECT * FROM t")}, csv);
    const double shell = clock.nsecsElapsed() / 1e9;
    const double csvMb = QFileInfo(csv).size() / 1e6;
    std::printf("rows %d; sqlite3 -csv: %.2f s (%.1f MB)\n", rows, shell, csvMb);
    // Peak MB: the export's process at its highest; dataset MB: the same once the dataset was open; export
    // MB: what the export added to that, which stays flat however many rows there are.
    std::printf("%-6s %9s %9s %9s %8s %10s %11s %10s\n", "format", "seconds", "ratio", "open s", "file MB",
                "peak MB", "dataset MB", "export MB");

    const struct {
        const char* format;
        const char* file;
    } runs[] = {{"text", "out.txt"}, {"slk", "out.slk"}, {"xlsx", "out.xlsx"}};
    for (const auto& run : runs) {
        const QString out = QDir(dir).filePath(QString::fromLatin1(run.file));
        QFile::remove(out); // a workbook that exists would be read first to keep its other sheets
        QProcess child;
        clock.restart();
        child.start(app.applicationFilePath(),
                    {QStringLiteral("--child"), QString::fromLatin1(run.format), dbFile, out});
        child.waitForFinished(-1);
        const double seconds = clock.nsecsElapsed() / 1e9;
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitCode() != 0 || figures.size() != 3) {
            std::fprintf(stderr, "%s export failed\n", run.format);
            return 1;
        }
        const double peakMb = figures[1].toLongLong() / 1024.0;
        const double datasetMb = figures[2].toLongLong() / 1024.0;
        std::printf("%-6s %9.2f %8.2fx %9.2f %8.1f %10.1f %11.1f %10.1f\n", run.format, seconds,
                    seconds / shell, figures[0].toDouble(), QFileInfo(out).size() / 1e6, peakMb, datasetMb,
                    peakMb - datasetMb);
    }
    return 0;
}
