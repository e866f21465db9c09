// Benchmark of the database layer on SQLite, printed as a table of figures:
//   (a) opening a query dataset on an 8-column table against `sqlite3 db "SELECT * FROM t" >/dev/null`;
//   (b) appending and posting the rows through a dataset against the sqlite3 shell's `.import` of a CSV file;
//   (c) locating random keys through the locate index;
//   (d) the peak memory of (a) against the size of the same rows as CSV.
// Usage: bench_db [--rows N] [--dir DIR]   (the default is 1,000,000 rows in a temporary folder)

#include "Connection.h"
#include "PeakMemory.h"
#include "QueryDataSet.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

using namespace tp::db;

namespace {

using tp::bench::PeakRssKb;

// One generated row: the eight columns of table t, plus a null mask.
struct Row {
    qint64 k;
    qint64 i;
    QString name;
    double amount;
    QDate born;
    QDateTime stamp;
    bool flag;
    QString note;
    // Bit 0 is never set, so k is never null, matching its NOT NULL.
    quint8 nulls; // bit per column 1..7
};

// The same statement creates t for the sqlite3 shell import and for the layer.
const char* const kCreate =
    "CREATE TABLE t (k INTEGER NOT NULL, i INTEGER, name VARCHAR(30), amount DECIMAL(12,2), "
    "born DATE, stamp DATETIME, flag BOOLEAN, note TEXT)";

std::vector<Row> MakeRows(int count) {
    // A fixed seed gives the same rows on every run, so figures from different runs compare like
    // with like.
    QRandomGenerator rng(20240601);
    std::vector<Row> rows(static_cast<std::size_t>(count));
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The length is uniform in [min, max]: for word(5, 15), bounded(11) gives 0..10, so 5..15
    // letters. Letters only, so a CSV field never needs quoting.
    auto word = [&](int min, int max) {
        const int n = min + static_cast<int>(rng.bounded(max - min + 1));
        QString s(n, Qt::Uninitialized);
        for (int j = 0; j < n; ++j)
            s[j] = QLatin1Char(letters[rng.bounded(52)]);
        return s;
    };
    for (int r = 0; r < count; ++r) {
        Row& row = rows[static_cast<std::size_t>(r)];
        row.k = r + 1;
        // The range is -500000 to 499999.
        row.i = static_cast<qint64>(rng.bounded(1000000)) - 500000;
        row.name = word(5, 15);
        // Whole cents from 0.00 to 99999.99.
        row.amount = static_cast<double>(rng.bounded(10000000)) / 100.0;
        // Dates from 1950-01-01 up to 24999 days later.
        row.born = QDate(1950, 1, 1).addDays(rng.bounded(25000));
        // Whole seconds within the day, since the milliseconds are a multiple of 1000.
        row.stamp = QDateTime(QDate(2000, 1, 1).addDays(rng.bounded(9000)),
                              QTime::fromMSecsSinceStartOfDay(rng.bounded(86400) * 1000));
        row.flag = rng.bounded(2) == 1;
        row.note = word(10, 30);
        row.nulls = 0;
        // Each of the columns 1..7 is null with probability 1/5, which gives the 20% printed in
        // main.
        for (int c = 1; c < 8; ++c) {
            if (rng.bounded(5) == 0)
                row.nulls |= static_cast<quint8>(1u << c);
        }
    }
    return rows;
}

// A null column gives an invalid QVariant. Integers are returned as qlonglong.
QVariant Cell(const Row& row, int c) {
    if (row.nulls & (1u << c))
        return {};
    switch (c) {
    case 0:
        return static_cast<qlonglong>(row.k);
    case 1:
        return static_cast<qlonglong>(row.i);
    case 2:
        return row.name;
    case 3:
        return row.amount;
    case 4:
        return row.born;
    case 5:
        return row.stamp;
    case 6:
        return row.flag;
    default:
        return row.note;
    }
}

// A null column gives an empty CSV field. Amounts keep two decimals (1234.5 becomes "1234.50"),
// dates use ISO form, stamps "yyyy-MM-dd HH:mm:ss" and flags 1 or 0; other columns use the
// QVariant's text.
QString CsvCell(const Row& row, int c) {
    const QVariant v = Cell(row, c);
    if (!v.isValid())
        return {};
    switch (c) {
    case 3:
        return QString::number(row.amount, 'f', 2);
    case 4:
        return row.born.toString(Qt::ISODate);
    case 5:
        return row.stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case 6:
        return row.flag ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return v.toString();
    }
}

// The measured time includes starting the sqlite3 process. Its output is discarded, and the
// standard input is the given file when there is one.
double RunShell(const QStringList& args, const QString& stdinFile = {}) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    if (!stdinFile.isEmpty())
        p.setStandardInputFile(stdinFile);
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral("sqlite3"), args);
    // The wait has no timeout. A failure to run, or a nonzero exit, ends the whole benchmark with
    // 2.
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        std::exit(2);
    }
    return clock.nsecsElapsed() / 1e9;
}

// Child mode: opens the dataset (a), reports its peak memory (d), then locates random keys (c).
int OpenAndLocate(const QString& dbFile, int rows) {
    // Taken before the connection is opened, so main can subtract the process's own base memory
    // from the peak.
    const qint64 baseKb = PeakRssKb();
    Connection con(QStringLiteral("Provider=SQLite;Data Source=%1").arg(dbFile));
    con.open();
    QueryDataSet ds(&con);
    ds.setSql(QStringLiteral("SELECT * FROM t"));
    QElapsedTimer clock;
    clock.start();
    ds.open();
    const double openSeconds = clock.nsecsElapsed() / 1e9;
    const qint64 peakKb = PeakRssKb();
    // A row count other than expected ends the child with 2, which makes the parent fail.
    if (ds.recordCount() != rows) {
        std::fprintf(stderr, "expected %d rows, got %d\n", rows, ds.recordCount());
        return 2;
    }
    QRandomGenerator rng(7);
    // All keys are drawn before timing starts: bounded(rows) gives 0..rows-1, so the keys 1..rows
    // all exist, since k runs from 1 to rows.
    std::vector<qint64> keys(static_cast<std::size_t>(rows));
    for (auto& k : keys)
        k = 1 + rng.bounded(rows);
    clock.restart();
    // The first locate is timed on its own because it builds the index; the loop then measures
    // only lookups.
    if (!ds.locate(QStringLiteral("k"), {QVariant(qlonglong(1))}))
        return 2;
    const double firstLocate = clock.nsecsElapsed() / 1e9;
    int found = 0;
    clock.restart();
    for (qint64 k : keys)
        found += ds.locate(QStringLiteral("k"), {QVariant(qlonglong(k))}) ? 1 : 0;
    const double locateSeconds = clock.nsecsElapsed() / 1e9;
    // Every key must be found, or the figures are not reported.
    if (found != rows) {
        std::fprintf(stderr, "located %d of %d keys\n", found, rows);
        return 2;
    }
    // Five figures separated by spaces, in the order in which main reads them back.
    std::printf("%.3f %lld %lld %.3f %.3f\n", openSeconds, static_cast<long long>(baseKb),
                static_cast<long long>(peakKb), firstLocate, locateSeconds);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int rows = 1000000;
    QString dir;
    // A flag counts only if a value follows it; when a flag is repeated, the last one wins.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--dir"))
            dir = args[i + 1];
    }
    // Child mode is recognised only at fixed positions: "--child", the database file, then the row
    // count.
    if (args.size() >= 4 && args[1] == QLatin1String("--child"))
        return OpenAndLocate(args[2], args[3].toInt());

    // The temporary directory and its files are removed when main returns. With --dir, the files
    // are left in that directory.
    QTemporaryDir temp;
    if (dir.isEmpty())
        dir = temp.path();
    QDir().mkpath(dir);
    const QString csv = dir + QStringLiteral("/rows.csv");
    const QString shellDb = dir + QStringLiteral("/shell.db");
    const QString layerDb = dir + QStringLiteral("/layer.db");
    // Both databases are removed so that the CREATE TABLE of this run does not meet a table from
    // an earlier run.
    QFile::remove(shellDb);
    QFile::remove(layerDb);

    std::printf("Generating %d rows of 8 columns (20%% nulls)...\n", rows);
    const std::vector<Row> data = MakeRows(rows);
    {
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 2;
        QByteArray buf;
        // The CSV is built in a buffer that is written out each time it passes 1 MiB, and once
        // more at the end.
        for (const Row& r : data) {
            for (int c = 0; c < 8; ++c) {
                if (c)
                    buf += ',';
                buf += CsvCell(r, c).toUtf8();
            }
            buf += '\n';
            if (buf.size() > (1 << 20)) {
                f.write(buf);
                buf.clear();
            }
        }
        f.write(buf);
    }
    // The size is in MiB, the same unit as the memory figures.
    const double csvMb = QFileInfo(csv).size() / 1048576.0;

    // (b) reference: the sqlite3 shell's .import of the CSV file into the same table.
    QFile script(dir + QStringLiteral("/import.sql"));
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 2;
    // Because t already exists when .import runs, the sqlite3 shell takes every CSV line as data;
    // the file has no header line.
    script.write(QStringLiteral("%1;\n.mode csv\n.import %2 t\n").arg(QLatin1String(kCreate), csv).toUtf8());
    script.close();
    const double importSeconds = RunShell({shellDb}, script.fileName());

    // (b) the layer: append and post every row through a dataset, in one transaction.
    double postSeconds = 0;
    {
        Connection con(QStringLiteral("Provider=SQLite;Data Source=%1").arg(layerDb));
        con.open();
        con.execute(QLatin1String(kCreate));
        QueryDataSet ds(&con);
        ds.setSql(QStringLiteral("SELECT * FROM t"));
        ds.open();
        // The field pointers are fetched once, outside the timed loop.
        std::vector<Field*> fields;
        for (int c = 0; c < 8; ++c)
            fields.push_back(ds.field(c));
        QElapsedTimer clock;
        clock.start();
        // The timing covers every append and post plus the commit of the single transaction.
        con.beginTransaction();
        for (const Row& r : data) {
            ds.append();
            for (int c = 0; c < 8; ++c) {
                // Null columns are simply left unset on the appended row.
                if (!(r.nulls & (1u << c)))
                    fields[static_cast<std::size_t>(c)]->setValue(Cell(r, c));
            }
            ds.post();
        }
        con.commit();
        postSeconds = clock.nsecsElapsed() / 1e9;
    }

    // (a) reference: the sqlite3 shell reading every row.
    const double selectSeconds = RunShell({layerDb, QStringLiteral("SELECT * FROM t")});

    // (a), (c), (d) in a process of their own, so that its peak memory is the dataset's.
    QProcess child;
    // The child is this same program in child mode, so its peak memory is only that of opening the
    // dataset.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), layerDb, QString::number(rows)});
    child.waitForFinished(-1);
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    // The child must exit with 0 and print exactly five figures; otherwise its standard error is
    // shown and the benchmark gives 2.
    if (child.exitCode() != 0 || figures.size() != 5) {
        std::fprintf(stderr, "child failed: %s\n", child.readAllStandardError().constData());
        return 2;
    }
    const double openSeconds = figures[0].toDouble();
    // The base and peak figures arrive in KB and are turned into MB here.
    const double baseMb = figures[1].toDouble() / 1024.0;
    const double peakMb = figures[2].toDouble() / 1024.0;
    const double firstLocate = figures[3].toDouble();
    const double locateSeconds = figures[4].toDouble();

    std::printf("\nrows: %d, CSV size: %.1f MB\n\n", rows, csvMb);
    std::printf("%-52s %10s %10s %8s %8s\n", "figure", "layer", "reference", "ratio", "target");
    // The ratio is layer over reference; the target column is printed text and is not checked.
    std::printf("%-52s %9.3fs %9.3fs %8.2f %8s\n", "(a) open dataset vs sqlite3 SELECT * >/dev/null",
                openSeconds, selectSeconds, openSeconds / selectSeconds, "<= 2");
    std::printf("%-52s %9.3fs %9.3fs %8.2f %8s\n", "(b) append+post all rows vs sqlite3 .import", postSeconds,
                importSeconds, postSeconds / importSeconds, "<= 2");
    // Time per key: for example, 1,000,000 keys in 1.5 s gives 1.5 us.
    std::printf("%-52s %8.3fus %10s %8s %8s\n", "(c) locate, per random key", locateSeconds * 1e6 / rows, "",
                "", "< 2us");
    std::printf("%-52s %9.3fs\n", "    first locate (builds the index)", firstLocate);
    std::printf("%-52s %8.1fMB %8.1fMB %8.2f %8s\n", "(d) peak memory of (a) vs CSV size", peakMb, csvMb,
                peakMb / csvMb, "<= 2.5");
    // The peak minus the child's memory before the connection, against the CSV size.
    std::printf("%-52s %8.1fMB %8.1fMB %8.2f\n", "    the same without the process's base memory",
                peakMb - baseMb, csvMb, (peakMb - baseMb) / csvMb);
    return 0;
}
