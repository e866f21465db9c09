// Benchmark of the import engine against the database shells, printed as a table of figures:
//   (a) "Add all records" of an 8-column CSV into an empty SQLite table vs the sqlite3 shell's .import;
//   (b) "Update found records and add others" of a CSV (10% changed, 5% new, one compare field) into a table
//       of as many rows vs .import into a staging table and INSERT ... ON CONFLICT DO UPDATE;
//   (c) (a) into PostgreSQL vs psql's \copy (when the test server's TALLYPORT_TEST_PG_* variables are set);
//   and the peak memory of the engine's process in (b) against the CSV's size.
// Usage: bench_import [--rows N] [--dir DIR]      (the default is 1,000,000 rows in a temporary folder)

#include "Connection.h"
#include "LogTime.h"
#include "MemoryTuning.h"
#include "QueryDataSet.h"
#include "xLoadwell.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace tp;

namespace {

const char* const kColumns = "id BIGINT PRIMARY KEY, qty INTEGER, name VARCHAR(40), price DOUBLE PRECISION, "
                             "day DATE, active BOOLEAN, note VARCHAR(80), stamp TIMESTAMP";

// Writes the CSV: ids from first to first + rows - 1; every changedEvery-th row gets another name (0: none).
void WriteCsv(const QString& path, qint64 first, qint64 rows, int changedEvery) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QTextStream out(&file);
    out << "id,qty,name,price,day,active,note,stamp\n";
    for (qint64 id = first; id < first + rows; ++id) {
        QRandomGenerator rng{quint32(id)};
        auto maybe = [&](const QString& v) { return rng.bounded(5) == 0 ? QString() : v; };
        QString name = QStringLiteral("Item %1").arg(id * 7919 % 100003);
        if (changedEvery > 0 && id % changedEvery == 0)
            name += QStringLiteral(" v2");
        out << id << ',' << maybe(QString::number(rng.bounded(1000))) << ',' << maybe(name) << ','
            << maybe(QString::number(rng.bounded(1000000) / 100.0, 'f', 2)) << ','
            << maybe(QDate(2000, 1, 1).addDays(rng.bounded(9000)).toString(Qt::ISODate)) << ','
            << maybe(rng.bounded(2) ? QStringLiteral("true") : QStringLiteral("false")) << ','
            << maybe(QStringLiteral("note %1").arg(rng.bounded(100000))) << ','
            << maybe(QDateTime(QDate(2020, 1, 1).addDays(rng.bounded(2000)),
                               QTime::fromMSecsSinceStartOfDay(int(rng.bounded(86400)) * 1000))
                         .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            << '\n';
    }
}

double RunTool(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForStarted();
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
    return t.elapsed() / 1000.0;
}

QStringList Definition(int type, const QString& csvDir, const QString& csvName) {
    return {"[xLoadwellForm.rgTyp]",
            QStringLiteral("ItemIndex=%1").arg(type),
            "[xLoadwellForm.sb2cb0_nostore]",
            "Text=id",
            "[SourceData]",
            QStringLiteral("ConnectionString=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Extended "
                           "Properties=\"text;HDR=YES;FMT=Delimited(,)\"")
                .arg(csvDir),
            "TableName=" + csvName,
            QStringLiteral("SelectCmd=SELECT * FROM [%1] WHERE 1=1").arg(csvName)};
}

// The resident memory of this process in MB.
long ResidentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong() / 1024;
    }
    return 0;
}

// One import in this process: prints seconds, peak memory and the result line.
int RunScenario(const QString& target, const QString& select, int type, const QString& csvDir,
                const QString& csv) {
    db::Connection con(target);
    con.open();
    db::QueryDataSet ds(&con);
    ds.setSql(select);
    QElapsedTimer t;
    t.start();
    ds.open();
    if (qEnvironmentVariableIsSet("TALLYPORT_BENCH_VERBOSE"))
        std::fprintf(stderr, "%8.3f %6ld MB destination open\n", t.elapsed() / 1000.0, ResidentMb());
    QString result;
    QStringList definition = Definition(type, csvDir, csv);
    const bool verbose = qEnvironmentVariableIsSet("TALLYPORT_BENCH_VERBOSE");
    import::RunImportBatch(
        &ds, nullptr,
        [&](const QString& text, int level, bool&) {
            if (level == 6)
                result = text;
    if (level == 10 || (verbose && level != 7 && level != 9))
        std::fprintf(stderr, "%8.3f %6ld MB %s\n", t.elapsed() / 1000.0, ResidentMb(), qPrintable(text));
},
        definition);
const double seconds = t.elapsed() / 1000.0;
rusage usage{};
getrusage(RUSAGE_SELF, &usage);
std::printf("%.3f %ld %s\n", seconds, usage.ru_maxrss, qPrintable(result));
return 0;
} // namespace

struct Measured {
    double seconds = 0;
    double peakMb = 0;
    QString result;
};

Measured RunChild(const QStringList& args) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), QStringList{"--scenario"} + args);
    p.waitForFinished(-1);
    const QStringList parts = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u' ');
    const QString result = parts.mid(2).join(u' ');
    std::fprintf(stderr, "%s", p.readAllStandardError().constData());
    Measured m;
    m.seconds = parts.value(0).toDouble();
    m.peakMb = parts.value(1).toDouble() / 1024.0;
    m.result = result;
    return m;
}

void Report(const char* what, double ours, double reference, const char* target) {
    std::printf("%-58s %9.2fs %9.2fs %7.2fx  %s\n", what, ours, reference,
                reference > 0 ? ours / reference : 0.0, target);
}

} // namespace

int main(int argc, char** argv) {
    // As the programs do: the engine's memory is measured as they use it.
    tp::sys::TuneMemoryForLargeData();
    tp::sys::CacheLocalTimeZone();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--scenario"))
        return RunScenario(args.value(2), args.value(3), args.value(4).toInt(), args.value(5), args.value(6));

    qint64 rows = 1000000;
    QString dirArg;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = args.value(++i).toLongLong();
        else if (args[i] == QLatin1String("--dir"))
            dirArg = args.value(++i);
    }
    QTemporaryDir temp;
    const QString dir = dirArg.isEmpty() ? temp.path() : dirArg;
    QDir().mkpath(dir + "/csv");
    const QString full = dir + "/csv/full.csv";
    const QString update = dir + "/csv/update.csv";
    const qint64 newRows = rows / 20;
    std::fprintf(stderr, "writing %lld rows...\n", rows);
    WriteCsv(full, 1, rows, 0);
    WriteCsv(update, 1 + newRows, rows, 10);
    // Both files on disk and in the page cache before anything is timed: the system's write-back of fresh
    // files would otherwise fall on the first measurement only.
    for (const QString& path : {full, update}) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            ::fsync(f.handle());
            while (!f.read(1 << 20).isEmpty()) {
            }
        }
    }
    const double csvMb = QFileInfo(full).size() / 1048576.0;
    const double updateCsvMb = QFileInfo(update).size() / 1048576.0;

    std::printf("%lld rows, 8 columns, CSV %.1f MB\n", rows, csvMb);
    std::printf("%-58s %10s %10s %8s  %s\n", "", "tallyport", "reference", "ratio", "target");

    // (a) Add all records into an empty SQLite table vs .import.
    const QString dbA = dir + "/a.db", dbRef = dir + "/ref.db";
    QFile::remove(dbA);
    QFile::remove(dbRef);
    RunTool("sqlite3", {dbA, QStringLiteral("CREATE TABLE t (%1)").arg(kColumns)});
    RunTool("sqlite3", {dbRef, QStringLiteral("CREATE TABLE t (%1)").arg(kColumns)});
    const Measured a = RunChild(
        {"Provider=SQLite;Data Source=" + dbA, "SELECT * FROM t WHERE 1=0", "0", dir + "/csv", "full.csv"});
    const double importRef =
        RunTool("sqlite3", {dbRef}, QStringLiteral(".mode csv\n.import --skip 1 %1 t\n").arg(full).toUtf8());
    Report("(a) Add all records, CSV -> SQLite vs sqlite3 .import", a.seconds, importRef, "<= 2x");

    // (b) Update found records and add others into a full table vs staging + upsert. The table is the one (a)
    // filled (the shell's .import stores empty cells as empty texts, not nulls).
    const QString dbB = dir + "/b.db";
    QFile::remove(dbB);
    QFile::copy(dbA, dbB);
    const Measured b = RunChild(
        {"Provider=SQLite;Data Source=" + dbB, "SELECT * FROM t WHERE 1=1", "2", dir + "/csv", "update.csv"});
    const double upsertRef = RunTool(
        "sqlite3", {dbRef},
        QStringLiteral(
            ".mode csv\nCREATE TABLE s (%1);\n.import --skip 1 %2 s\n"
            "INSERT INTO t SELECT * FROM s WHERE true ON CONFLICT(id) DO UPDATE SET qty=excluded.qty, "
            "name=excluded.name, price=excluded.price, day=excluded.day, active=excluded.active, "
            "note=excluded.note, stamp=excluded.stamp;\n")
            .arg(kColumns, update)
            .toUtf8());
    Report("(b) Update and add (10% changed, 5% new) vs staging+upsert", b.seconds, upsertRef, "<= 2x");

    // (c) PostgreSQL, when the test server runs.
    const QByteArray pgHost = qgetenv("TALLYPORT_TEST_PG_HOST");
    if (!pgHost.isEmpty()) {
        const QString host = QString::fromLocal8Bit(pgHost),
                      port = QString::fromLocal8Bit(qgetenv("TALLYPORT_TEST_PG_PORT"));
        const QString user = QString::fromLocal8Bit(qgetenv("TALLYPORT_TEST_PG_USER"));
        const QString password = QString::fromLocal8Bit(qgetenv("TALLYPORT_TEST_PG_PASSWORD"));
        const QString database = QString::fromLocal8Bit(qgetenv("TALLYPORT_TEST_PG_DATABASE"));
        qputenv("PGPASSWORD", password.toLocal8Bit());
        const QStringList psql = {"-h", host, "-p", port, "-U", user, "-d", database, "-q", "-c"};
        RunTool("psql",
                psql + QStringList{QStringLiteral("DROP TABLE IF EXISTS bench_t; CREATE TABLE bench_t (%1)")
                                       .arg(kColumns)});
        const Measured c =
            RunChild({QStringLiteral("Provider=PostgreSQL;Server=%1;Port=%2;Database=%3;User ID=%4;"
                                     "Password=%5")
                          .arg(host, port, database, user, password),
                      "SELECT * FROM bench_t WHERE 1=0", "0", dir + "/csv", "full.csv"});
        RunTool("psql", psql + QStringList{"TRUNCATE bench_t"});
        const double copyRef = RunTool(
            "psql",
            psql + QStringList{
                       QStringLiteral("\\copy bench_t FROM '%1' WITH (FORMAT csv, HEADER true)").arg(full)});
        RunTool("psql", psql + QStringList{"DROP TABLE bench_t"});
        Report("(c) Add all records, CSV -> PostgreSQL vs psql \\copy", c.seconds, copyRef, "<= 5x (report)");
        std::printf("    %s\n", qPrintable(c.result));
    } else {
        std::printf("(c) skipped: no PostgreSQL test server (TALLYPORT_TEST_PG_* not set)\n");
    }
    std::printf(
        "(d) peak memory of the engine's process in (b): %.0f MB = %.2fx its CSV of %.1f MB (target <= 3x)\n",
        b.peakMb, b.peakMb / updateCsvMb, updateCsvMb);
    std::printf("    (a) %s\n    (b) %s\n", qPrintable(a.result), qPrintable(b.result));
    return 0;
}
