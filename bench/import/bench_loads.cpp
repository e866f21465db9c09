// Benchmark of the loads users run every night against the command-line tools, every ratio in one run.
// The source is a CSV of id,code,name,price,qty,created,active,note (quoted fields with commas and quotes),
// the target t(id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE, name, price NUMERIC(12,2), qty, created,
// active, note). Lines:
//   SQLite add-all vs sqlite3 .import; SQLite upsert (10% changed, 5% new, compare on code, update log on)
//   vs a staging .import + INSERT ... ON CONFLICT(code) DO UPDATE; PostgreSQL add-all vs psql \copy and
//   upsert vs a staging \copy + ON CONFLICT; MariaDB add-all vs LOAD DATA LOCAL INFILE; the same rows as one
//   xlsx sheet vs the CSV add-all; SQL over the CSV vs the plain read of it; the upsert's peak memory vs the
//   CSV's size, also of the same upsert run by tallyport-run from a configuration file; an upsert into a
//   SQLite table without a primary key vs one with it. Without a target: each server add-all into a table
//   that refuses one row in 10,000, against the same add-all refusing none.
// Every table the program filled is read back and compared value by value with the rows the files hold.
// Beside each wall-clock ratio the CPU seconds of both sides (their processes, not a server's) and their
// ratio: on a loaded machine they tell the program's work from the waiting.
// The server lines run where the test servers' TALLYPORT_TEST_PG_* / TALLYPORT_TEST_MYSQL_* are set.
// Usage: bench_loads [--rows N] [--nokey-rows N] [--dir DIR] [--only LINES]   (defaults 1,000,000 and
// 200,000 rows; LINES a comma-separated choice of sqlite, pg, mysql, xlsx, sql, nokey, by default all; the
// xlsx line needs the sqlite line, whose add-all is its anchor)

#include "Connection.h"
#include "FileSourceProvider.h"
#include "LogTime.h"
#include "MemoryTuning.h"
#include "PeakMemory.h"
#include "QueryDataSet.h"
#include "xLoadwell.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

using namespace tp;

namespace {

// One row of the source files; a changed row (of the update file) has another name and price.
struct Row {
    qint64 id = 0;
    QString code, name;
    qint64 cents = 0;
    qint64 qty = 0;
    QString created;
    qint64 active = 0;
    QString note;
};

Row MakeRow(qint64 id, bool changed) {
    Row r;
    r.id = id;
    r.code = QStringLiteral("K%1").arg(id, 8, 10, QLatin1Char('0'));
    r.name = id % 3 == 0 ? QStringLiteral("Widget, size %1").arg(id % 97) : QStringLiteral("Item %1").arg(id);
    r.cents = (id * 7919) % 1000000;
    if (changed) {
        r.name += QStringLiteral(" (new)");
        r.cents += 100;
    }
    r.qty = (id * 13) % 1000;
    const QDateTime at(QDate(2020, 1, 1).addDays(id % 2000),
                       QTime::fromMSecsSinceStartOfDay(int(id * 7 % 86400) * 1000));
    r.created = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    r.active = id % 2;
    r.note =
        id % 5 == 0 ? QStringLiteral("said \"ok\", then left") : QStringLiteral("note %1").arg(id % 10007);
    return r;
}

QString Price(qint64 cents) {
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

QByteArray CsvField(const QString& text) {
    QByteArray u = text.toUtf8();
    if (!u.contains(',') && !u.contains('"'))
        return u;
    return '"' + u.replace("\"", "\"\"") + '"';
}

// Ids first .. first + rows - 1; with changedEvery > 0 every such id is a changed row.
void WriteCsv(const QString& path, qint64 first, qint64 rows, int changedEvery) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray out = "id,code,name,price,qty,created,active,note\n";
    for (qint64 id = first; id < first + rows; ++id) {
        const Row r = MakeRow(id, changedEvery > 0 && id % changedEvery == 0);
        out += QByteArray::number(r.id) + ',' + r.code.toUtf8() + ',' + CsvField(r.name) + ',' +
               Price(r.cents).toUtf8() + ',' + QByteArray::number(r.qty) + ',' + r.created.toUtf8() + ',' +
               QByteArray::number(r.active) + ',' + CsvField(r.note) + '\n';
        if (out.size() > (1 << 20)) {
            file.write(out);
            out.clear();
        }
    }
    file.write(out);
    file.close();
    // On disk and in the page cache before anything is timed.
    if (file.open(QIODevice::ReadOnly)) {
        ::fsync(file.handle());
        while (!file.read(1 << 20).isEmpty()) {
        }
    }
}

void WriteXlsx(const QString& path, qint64 rows) {
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.toLocal8Bit().constData(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Items");
    const char* header[] = {"id", "code", "name", "price", "qty", "created", "active", "note"};
    for (lxw_col_t c = 0; c < 8; ++c)
        worksheet_write_string(ws, 0, c, header[c], nullptr);
    for (qint64 id = 1; id <= rows; ++id) {
        const Row r = MakeRow(id, false);
        const auto row = static_cast<lxw_row_t>(id);
        worksheet_write_number(ws, row, 0, double(r.id), nullptr);
        worksheet_write_string(ws, row, 1, r.code.toUtf8().constData(), nullptr);
        worksheet_write_string(ws, row, 2, r.name.toUtf8().constData(), nullptr);
        worksheet_write_number(ws, row, 3, double(r.cents) / 100.0, nullptr);
        worksheet_write_number(ws, row, 4, double(r.qty), nullptr);
        worksheet_write_string(ws, row, 5, r.created.toUtf8().constData(), nullptr);
        worksheet_write_number(ws, row, 6, double(r.active), nullptr);
        worksheet_write_string(ws, row, 7, r.note.toUtf8().constData(), nullptr);
    }
    if (workbook_close(wb) != LXW_NO_ERROR)
        qFatal("cannot write %s", qPrintable(path));
}

// Wall-clock seconds, and the CPU seconds (user and system) of the process and the processes it waited for;
// the CPU of a database server is not in it.
struct Timed {
    double wall = 0;
    double cpu = 0;
};

double ChildrenCpu() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Timed RunTool(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    const double cpu = ChildrenCpu();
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
    if (p.exitCode() != 0 || p.exitStatus() != QProcess::NormalExit)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
    return {t.elapsed() / 1000.0, ChildrenCpu() - cpu};
}

QString CsvSource(const QString& dir) {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Extended "
                          "Properties=\"text;HDR=YES;FMT=Delimited(,)\"")
        .arg(dir);
}

QString XlsxSource(const QString& file) {
    return QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=%1;Extended Properties=\"Excel 12.0 "
                          "Xml;HDR=YES\"")
        .arg(file);
}

QStringList Definition(int type, const QString& compare, const QString& source, const QString& table,
                       const QString& select) {
    return {"[xLoadwellForm.rgTyp]",
            QStringLiteral("ItemIndex=%1").arg(type),
            "[xLoadwellForm.sb2cb1_nostore]", // the second field of the target, code
            "Text=" + compare,
            "[SourceData]",
            "ConnectionString=" + source,
            "TableName=" + table,
            "SelectCmd=" + select};
}

// In the child: one import; prints seconds, peak KB and the result line.
int RunImportChild(const QStringList& a) {
    db::Connection con(a.value(0));
    con.open();
    db::QueryDataSet ds(&con);
    ds.setSql(a.value(1));
    QElapsedTimer t;
    t.start();
    ds.open();
    QString result;
    qsizetype updateLog = 0;
    int errorLines = 0; // the first error block is shown
    QStringList definition = Definition(a.value(2).toInt(), a.value(3), a.value(4), a.value(5), a.value(6));
    const auto takeLog = [&](const QString& text, int level, bool&) {
        if (level == 6)
            result = text;
        else if (level == 7)
            updateLog += text.size();
        else if (level == 10 && ++errorLines <= 5)
            std::fprintf(stderr, "  %s\n", qPrintable(text));
    };
    import::RunImportBatch(&ds, nullptr, takeLog, definition);
    std::printf("%.3f %lld %lld %s\n", t.elapsed() / 1000.0, bench::PeakRssKb(), qint64(updateLog),
                qPrintable(result));
    return 0;
}

// In the child: reads every value of a file source's statement, forward only as the runner reads.
int RunReadChild(const QStringList& a) {
    db::files::RegisterFileProviders();
    db::Connection con(a.value(0));
    con.open();
    db::QueryDataSet ds(&con);
    ds.setSql(a.value(1));
    ds.setForwardOnly(true);
    QElapsedTimer t;
    t.start();
    ds.open();
    qint64 rows = 0, bytes = 0;
    for (ds.first(); !ds.eof(); ds.next()) {
        for (int f = 0; f < ds.fieldCount(); ++f)
            bytes += ds.field(f)->asString().size();
        ++rows;
    }
    std::printf("%.3f %lld %lld %lld\n", t.elapsed() / 1000.0, bench::PeakRssKb(), rows, bytes);
    return 0;
}

struct Measured {
    double seconds = 0;
    double cpu = 0;
    double peakMb = 0;
    qint64 extra = 0;
    QString result;
};

Measured RunChild(const QString& mode, const QStringList& args) {
    const double cpu = ChildrenCpu();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), QStringList{mode} + args);
    p.waitForFinished(-1);
    const QStringList parts = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u' ');
    Measured m;
    m.seconds = parts.value(0).toDouble();
    m.peakMb = parts.value(1).toDouble() / 1024.0;
    m.extra = parts.value(2).toLongLong();
    m.result = parts.mid(3).join(u' ');
    m.cpu = ChildrenCpu() - cpu;
    return m;
}

int g_failures = 0;

// The wall-clock ratio decides; the CPU ratio beside it tells the program's work from the machine's load.
void Report(const QString& what, Timed ours, Timed reference, double target) {
    const double ratio = reference.wall > 0 ? ours.wall / reference.wall : 0.0;
    const double cpuRatio = reference.cpu > 0 ? ours.cpu / reference.cpu : 0.0;
    std::printf("%-58s %7.2fs %7.2fs %6.2fx  <= %.1fx %-6s | cpu %6.2fs %6.2fs %6.2fx\n", qPrintable(what),
                ours.wall, reference.wall, ratio, target, ratio <= target ? "met" : "MISSED", ours.cpu,
                reference.cpu, cpuRatio);
    std::fflush(stdout);
}

// A line without a target: what refused rows cost.
void ReportCost(const QString& what, Timed ours, Timed reference) {
    std::printf("%-58s %7.2fs %7.2fs %6.2fx  (no target)  | cpu %6.2fs %6.2fs\n", qPrintable(what), ours.wall,
                reference.wall, reference.wall > 0 ? ours.wall / reference.wall : 0.0, ours.cpu,
                reference.cpu);
    std::fflush(stdout);
}

Timed TimeOf(const Measured& m) {
    return {m.seconds, m.cpu};
}

// A run of a configuration by the program's own runner, as a scheduler starts it: its times and its peak
// memory, from the kernel's account of that one process.
struct RunnerRun {
    Timed time;
    double peakMb = 0;
    int exitCode = -1;
};

RunnerRun RunRunner(const QString& home, const QString& configuration) {
    const QByteArray program = (QCoreApplication::applicationDirPath() + "/tallyport-run").toLocal8Bit();
    const QByteArray homeArg = home.toLocal8Bit(), configArg = configuration.toLocal8Bit();
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        execl(program.constData(), program.constData(), "--home", homeArg.constData(), configArg.constData(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    RunnerRun run;
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        run.time = {t.elapsed() / 1000.0, double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                                              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6};
        run.peakMb = double(usage.ru_maxrss) / 1024.0;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return run;
}

// A configuration as a user writes it by hand: the target table loaded whole, the source, the type of
// import and its compare field.
void WriteRunnerConfiguration(const QString& path, const QString& target, const QString& source,
                              const QString& table, int type, const QString& compare) {
    const QStringList lines = {"[Main.mTarget]",
                               "ItemsCount=4",
                               "Item0=ConnectionString=" + target,
                               "Item1=TableName=t",
                               "Item2=SelectCmd=SELECT * FROM t",
                               "Item3=ImportTyp=1",
                               "[Main.mSetting]",
                               "ItemsCount=8",
                               "Item0=[xLoadwellForm.rgTyp]",
                               QStringLiteral("Item1=ItemIndex=%1").arg(type),
                               "Item2=[xLoadwellForm.sb2cb1_nostore]",
                               "Item3=Text=" + compare,
                               "Item4=[SourceData]",
                               "Item5=ConnectionString=" + source,
                               "Item6=TableName=" + table,
                               QStringLiteral("Item7=SelectCmd=SELECT * FROM [%1] WHERE 1=1").arg(table)};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write((lines.join("\r\n") + "\r\n").toUtf8()) < 0)
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// Reads the target back and compares every value with the rows the files hold: ids 1..rows from the full
// file, then (for an upsert) the update file's ids with every changedEvery-th changed.
void Verify(const QString& what, const QString& target, const QString& table, qint64 rows, qint64 updateFirst,
            qint64 updateLast, int changedEvery) {
    db::Connection con(target);
    con.open();
    db::QueryDataSet ds(&con);
    ds.setSql(QStringLiteral("SELECT id, code, name, price, qty, created, active, note FROM %1 ORDER BY id")
                  .arg(table));
    ds.open();
    const qint64 expected = std::max(rows, updateLast);
    qint64 bad = 0, n = 0;
    QString first;
    for (ds.first(); !ds.eof(); ds.next(), ++n) {
        const qint64 id = ds.field(0)->asInteger();
        const bool changed =
            id >= updateFirst && id <= updateLast && changedEvery > 0 && id % changedEvery == 0;
        const Row r = MakeRow(id, changed);
        const bool same = id == n + 1 && ds.field(1)->asString() == r.code &&
                          ds.field(2)->asString() == r.name &&
                          std::llround(ds.field(3)->asFloat() * 100) == r.cents &&
                          ds.field(4)->asInteger() == r.qty && ds.field(5)->asString() == r.created &&
                          ds.field(6)->asInteger() == r.active && ds.field(7)->asString() == r.note;
        if (!same && bad++ == 0) {
            QStringList got;
            for (int f = 0; f < ds.fieldCount(); ++f)
                got << ds.field(f)->asString();
            first = QStringLiteral("row %1: %2 (expected id %3, %4)")
                        .arg(n + 1)
                        .arg(got.join(u'|'))
                        .arg(n + 1)
                        .arg(r.created);
        }
    }
    if (n != expected || bad > 0) {
        ++g_failures;
        std::printf("    VERIFY %s: %lld rows (expected %lld), %lld differ; first: %s\n", qPrintable(what), n,
                    expected, bad, qPrintable(first));
    } else {
        std::printf("    verified %s: %lld rows equal to the source value by value\n", qPrintable(what), n);
    }
}

QString Env(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name));
}

const char* const kSqliteTable = "CREATE TABLE %1 (id INTEGER%2, code TEXT NOT NULL%3, name TEXT NOT NULL, "
                                 "price NUMERIC(12,2), qty INTEGER, created TEXT, active INTEGER, note TEXT)";
const char* const kServerTable = "CREATE TABLE %1 (id INTEGER PRIMARY KEY, code VARCHAR(20) NOT NULL UNIQUE, "
                                 "name TEXT NOT NULL, price NUMERIC(12,2), qty INTEGER, created TEXT, "
                                 "active INTEGER, note TEXT)";
const char* const kSetAll = "name = excluded.name, price = excluded.price, qty = excluded.qty, "
                            "created = excluded.created, active = excluded.active, note = excluded.note";

} // namespace

// The add-all of the full file again, into the table now refusing one row in 10,000 (each reported alone),
// against the add-all that refused none; the result line must count them.
void RunWithRefusals(const QString& engine, const QString& target, const QString& source,
                     const QString& select, const Measured& none, qint64 rows) {
    const Measured m = RunChild(
        "--import", {target, "SELECT * FROM bench_t WHERE 1=0", "0", "code", source, "full.csv", select});
    ReportCost(engine + ", add-all, 1 row in 10,000 refused, vs none", TimeOf(m), TimeOf(none));
    std::printf("    %s\n", qPrintable(m.result));
    const qint64 refused = rows / 10000;
    const QString wanted =
        QStringLiteral("Add=%1;Edit=0;Same=0;Skip=0;Error=%2;").arg(rows - refused).arg(refused);
    if (!m.result.contains(wanted)) {
        ++g_failures;
        std::printf("    VERIFY %s add-all with refusals: expected %s\n", qPrintable(engine),
                    qPrintable(wanted));
    }
}

int main(int argc, char** argv) {
    tp::sys::TuneMemoryForLargeData();
    tp::sys::CacheLocalTimeZone();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.value(1) == QLatin1String("--import"))
            return RunImportChild(args.mid(2));
        if (args.value(1) == QLatin1String("--read"))
            return RunReadChild(args.mid(2));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args.value(1)), e.what());
        return 1;
    }

    qint64 rows = 1000000, nokeyRows = 200000;
    QString dirArg;
    QStringList only = {"sqlite", "pg", "mysql", "xlsx", "sql", "nokey"};
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = args.value(++i).toLongLong();
        else if (args[i] == QLatin1String("--nokey-rows"))
            nokeyRows = args.value(++i).toLongLong();
        else if (args[i] == QLatin1String("--dir"))
            dirArg = args.value(++i);
        else if (args[i] == QLatin1String("--only"))
            only = args.value(++i).split(u',');
    }
    if (only.contains(QLatin1String("xlsx")) && !only.contains(QLatin1String("sqlite")))
        only << QStringLiteral("sqlite");
    QTemporaryDir temp;
    const QString dir = dirArg.isEmpty() ? temp.path() : dirArg;
    const QString csvDir = dir + "/csv";
    QDir().mkpath(csvDir);
    const QString full = csvDir + "/full.csv", update = csvDir + "/update.csv", nokey = csvDir + "/nokey.csv";
    const QString xlsx = dir + "/full.xlsx";
    const qint64 newRows = rows / 20, updateFirst = 1 + newRows, updateLast = rows + newRows;
    const qint64 nokeyNew = nokeyRows / 20;
    std::fprintf(stderr, "writing the files (%lld rows)...\n", rows);
    WriteCsv(full, 1, rows, 0);
    WriteCsv(update, updateFirst, rows, 10);
    WriteCsv(nokey, 1 + nokeyNew, nokeyRows, 10);
    WriteXlsx(xlsx, rows);
    const double csvMb = QFileInfo(full).size() / 1048576.0, updateMb = QFileInfo(update).size() / 1048576.0;
    std::printf("%lld rows, CSV %.1f MB, xlsx %.1f MB\n", rows, csvMb, QFileInfo(xlsx).size() / 1048576.0);
    std::printf("%-58s %8s %8s %7s  %-13s | cpu %6s %7s %7s\n", "", "tallyport", "anchor", "ratio", "target",
                "ours", "anchor", "ratio");
    const QString csvSelect = QStringLiteral("SELECT * FROM [%1] WHERE 1=1");

    // SQLite add-all and upsert.
    Measured a, b;
    RunnerRun runnerUpsert;
    const QString sqliteDdl = QString::fromLatin1(kSqliteTable).arg("t", " PRIMARY KEY", " UNIQUE");
    if (only.contains(QLatin1String("sqlite"))) {
        const QString dbA = dir + "/a.db", dbRef = dir + "/ref.db", dbB = dir + "/b.db", dbC = dir + "/c.db";
        for (const QString& f : {dbA, dbRef, dbB, dbC})
            QFile::remove(f);
        RunTool("sqlite3", {dbA, sqliteDdl});
        RunTool("sqlite3", {dbRef, sqliteDdl});
        const QString sqliteA = "Provider=SQLite;Data Source=" + dbA;
        a = RunChild("--import", {sqliteA, "SELECT * FROM t WHERE 1=0", "0", "code", CsvSource(csvDir),
                                  "full.csv", csvSelect.arg("full.csv")});
        const Timed importRef =
            RunTool("sqlite3", {dbRef}, QStringLiteral(".import --csv --skip 1 %1 t\n").arg(full).toUtf8());
        Report("SQLite add-all vs sqlite3 .import", TimeOf(a), importRef, 1.3);
        std::printf("    %s\n", qPrintable(a.result));
        QFile::copy(dbA, dbB);
        QFile::copy(dbA, dbC);
        Verify("SQLite add-all", sqliteA, "t", rows, 0, 0, 0);

        const QString sqliteB = "Provider=SQLite;Data Source=" + dbB;
        b = RunChild("--import", {sqliteB, "SELECT * FROM t", "2", "code", CsvSource(csvDir), "update.csv",
                                  csvSelect.arg("update.csv")});
        const Timed upsertRef = RunTool(
            "sqlite3", {dbRef},
            QStringLiteral("%1;\n.import --csv --skip 1 %2 s\nINSERT INTO t SELECT * FROM s WHERE true ON "
                           "CONFLICT(code) DO UPDATE SET %3;\n")
                .arg(QString::fromLatin1(kSqliteTable).arg("s", "", ""), update, kSetAll)
                .toUtf8());
        Report("SQLite upsert (10% changed, 5% new, update log) vs staging", TimeOf(b), upsertRef, 1.5);
        std::printf("    %s (update log %lld characters)\n", qPrintable(b.result), b.extra);
        Verify("SQLite upsert", sqliteB, "t", rows, updateFirst, updateLast, 10);

        // The same upsert as the runner runs it, with its log files.
        const QString home = dir + "/runner";
        QDir(home).removeRecursively();
        QDir().mkpath(home + "/config");
        const QString sqliteC = "Provider=SQLite;Data Source=" + dbC;
        WriteRunnerConfiguration(home + "/config/upsert.cfg", sqliteC, CsvSource(csvDir), "update.csv", 2,
                                 "code");
        runnerUpsert = RunRunner(home, "upsert");
        Report("    the same upsert run by tallyport-run vs staging", runnerUpsert.time, upsertRef, 1.5);
        if (runnerUpsert.exitCode != 0) {
            ++g_failures;
            std::printf("    VERIFY tallyport-run ended with exit code %d\n", runnerUpsert.exitCode);
        }
        Verify("SQLite upsert by the runner", sqliteC, "t", rows, updateFirst, updateLast, 10);
    }

    // PostgreSQL add-all and upsert.
    const bool pgWanted = only.contains(QLatin1String("pg"));
    if (pgWanted && !Env("TALLYPORT_TEST_PG_HOST").isEmpty()) {
        const QString host = Env("TALLYPORT_TEST_PG_HOST"), port = Env("TALLYPORT_TEST_PG_PORT"),
                      user = Env("TALLYPORT_TEST_PG_USER"), database = Env("TALLYPORT_TEST_PG_DATABASE");
        qputenv("PGPASSWORD", qgetenv("TALLYPORT_TEST_PG_PASSWORD"));
        const QString target = QStringLiteral("Provider=PostgreSQL;Server=%1;Port=%2;Database=%3;User ID=%4;"
                                              "Password=%5")
                                   .arg(host, port, database, user, Env("TALLYPORT_TEST_PG_PASSWORD"));
        const QStringList psql = {
            "-h", host, "-p", port, "-U", user, "-d", database, "-q", "-v", "ON_ERROR_STOP=1"};
        const QString ddl = QString::fromLatin1(kServerTable);
        RunTool("psql", psql + QStringList{"-c", "DROP TABLE IF EXISTS bench_t, bench_r; " +
                                                     ddl.arg("bench_t") + "; " + ddl.arg("bench_r")});
        const Measured c = RunChild("--import", {target, "SELECT * FROM bench_t WHERE 1=0", "0", "code",
                                                 CsvSource(csvDir), "full.csv", csvSelect.arg("full.csv")});
        const Timed copyRef = RunTool(
            "psql",
            psql + QStringList{
                       "-c",
                       QStringLiteral("\\copy bench_r FROM '%1' WITH (FORMAT csv, HEADER true)").arg(full)});
        Report("PostgreSQL add-all vs psql \\copy", TimeOf(c), copyRef, 1.8);
        std::printf("    %s\n", qPrintable(c.result));
        Verify("PostgreSQL add-all", target, "bench_t", rows, 0, 0, 0);
        const Measured d =
            RunChild("--import", {target, "SELECT * FROM bench_t", "2", "code", CsvSource(csvDir),
                                  "update.csv", csvSelect.arg("update.csv")});
        const Timed pgUpsertRef =
            RunTool("psql", psql,
                    QStringLiteral(
                        "CREATE TEMP TABLE s (LIKE bench_r);\n\\copy s FROM '%1' WITH (FORMAT csv, HEADER "
                        "true)\nINSERT INTO bench_r SELECT * FROM s ON CONFLICT (code) DO UPDATE SET %2;\n")
                        .arg(update, kSetAll)
                        .toUtf8());
        Report("PostgreSQL upsert vs staging \\copy + ON CONFLICT", TimeOf(d), pgUpsertRef, 1.5);
        std::printf("    %s\n", qPrintable(d.result));
        Verify("PostgreSQL upsert", target, "bench_t", rows, updateFirst, updateLast, 10);
        // The same add-all into a table that refuses one row in 10,000 (each reported alone).
        RunTool("psql", psql + QStringList{"-c", "DROP TABLE bench_t; " + ddl.arg("bench_t") +
                                                     "; ALTER TABLE bench_t ADD CHECK (id % 10000 <> 0)"});
        RunWithRefusals("PostgreSQL", target, CsvSource(csvDir), csvSelect.arg("full.csv"), c, rows);
        RunTool("psql", psql + QStringList{"-c", "DROP TABLE bench_t, bench_r"});
    } else if (pgWanted) {
        std::printf("PostgreSQL lines skipped: TALLYPORT_TEST_PG_* not set\n");
    }

    // MariaDB add-all.
    const bool mysqlWanted = only.contains(QLatin1String("mysql"));
    if (mysqlWanted && !Env("TALLYPORT_TEST_MYSQL_HOST").isEmpty()) {
        const QString host = Env("TALLYPORT_TEST_MYSQL_HOST"), port = Env("TALLYPORT_TEST_MYSQL_PORT"),
                      user = Env("TALLYPORT_TEST_MYSQL_USER"),
                      database = Env("TALLYPORT_TEST_MYSQL_DATABASE");
        qputenv("MYSQL_PWD", qgetenv("TALLYPORT_TEST_MYSQL_PASSWORD"));
        const QString target = QStringLiteral("Provider=MariaDB;Server=%1;Port=%2;Database=%3;User ID=%4;"
                                              "Password=%5")
                                   .arg(host, port, database, user, Env("TALLYPORT_TEST_MYSQL_PASSWORD"));
        const QStringList client = {"-h", host, "-P", port, "-u", user, "--local-infile=1", database, "-e"};
        const QString ddl = QString::fromLatin1(kServerTable);
        RunTool("mariadb", client + QStringList{"DROP TABLE IF EXISTS bench_t, bench_r; " +
                                                ddl.arg("bench_t") + "; " + ddl.arg("bench_r")});
        const Measured e = RunChild("--import", {target, "SELECT * FROM bench_t WHERE 1=0", "0", "code",
                                                 CsvSource(csvDir), "full.csv", csvSelect.arg("full.csv")});
        const Timed loadRef = RunTool(
            "mariadb",
            client + QStringList{QStringLiteral("LOAD DATA LOCAL INFILE '%1' INTO TABLE bench_r FIELDS "
                                                "TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"' "
                                                "ESCAPED BY '' LINES TERMINATED BY '\\n' IGNORE 1 LINES")
                                     .arg(full)});
        Report("MariaDB add-all vs LOAD DATA LOCAL INFILE", TimeOf(e), loadRef, 2.0);
        std::printf("    %s\n", qPrintable(e.result));
        Verify("MariaDB add-all", target, "bench_t", rows, 0, 0, 0);
        RunTool("mariadb", client + QStringList{"DROP TABLE bench_t; " + ddl.arg("bench_t") +
                                                "; ALTER TABLE bench_t ADD CHECK (id % 10000 <> 0)"});
        RunWithRefusals("MariaDB", target, CsvSource(csvDir), csvSelect.arg("full.csv"), e, rows);
        RunTool("mariadb", client + QStringList{"DROP TABLE bench_t, bench_r"});
    } else if (mysqlWanted) {
        std::printf("MariaDB line skipped: TALLYPORT_TEST_MYSQL_* not set\n");
    }

    // The same rows as one xlsx sheet into SQLite, against the CSV add-all.
    if (only.contains(QLatin1String("xlsx"))) {
        const QString dbX = dir + "/x.db";
        QFile::remove(dbX);
        RunTool("sqlite3", {dbX, sqliteDdl});
        const QString sqliteX = "Provider=SQLite;Data Source=" + dbX;
        const Measured x =
            RunChild("--import", {sqliteX, "SELECT * FROM t WHERE 1=0", "0", "code", XlsxSource(xlsx),
                                  "Items$", "SELECT * FROM [Items$] WHERE 1=1"});
        Report("xlsx add-all -> SQLite vs the CSV add-all", TimeOf(x), TimeOf(a), 2.5);
        std::printf("    %s\n", qPrintable(x.result));
        Verify("xlsx add-all", sqliteX, "t", rows, 0, 0, 0);
    }

    // SQL over the CSV against the plain read of it.
    if (only.contains(QLatin1String("sql"))) {
        const Measured plain = RunChild("--read", {CsvSource(csvDir), "SELECT * FROM [full.csv]"});
        const Measured sql =
            RunChild("--read", {CsvSource(csvDir), "SELECT * FROM [full.csv] WHERE qty >= 0"});
        Report("SQL over the CSV (SELECT ... WHERE ...) vs the plain read", TimeOf(sql), TimeOf(plain), 1.5);
        if (plain.extra != rows || sql.extra != rows) {
            ++g_failures;
            std::printf("    VERIFY reads: %lld and %lld rows (expected %lld)\n", plain.extra, sql.extra,
                        rows);
        }
    }

    // Peak memory of the upsert.
    if (only.contains(QLatin1String("sqlite"))) {
        const struct {
            const char* what;
            double peakMb;
        } peaks[] = {{"Peak memory of the SQLite upsert vs its CSV", b.peakMb},
                     {"    the same run by tallyport-run (with its log files)", runnerUpsert.peakMb}};
        for (const auto& peak : peaks) {
            const double memRatio = peak.peakMb / updateMb;
            std::printf("%-58s %6.0fMB %6.1fMB %6.2fx  <= 2.0x %s\n", peak.what, peak.peakMb, updateMb,
                        memRatio, memRatio <= 2.0 ? "met" : "MISSED");
        }
    }

    // An upsert into a SQLite table without a primary key against the same with one.
    if (only.contains(QLatin1String("nokey"))) {
        Timed nokeyTimes[2];
        for (int keyed = 0; keyed < 2; ++keyed) {
            const QString db = dir + QStringLiteral("/nokey%1.db").arg(keyed);
            QFile::remove(db);
            const QString ddl = QString::fromLatin1(kSqliteTable).arg("t", keyed ? " PRIMARY KEY" : "", "");
            RunTool("sqlite3", {db},
                    QStringLiteral("%1;\n.import --csv --skip 1 %2 t\n").arg(ddl, full).toUtf8());
            if (rows > nokeyRows)
                RunTool("sqlite3", {db, QStringLiteral("DELETE FROM t WHERE id > %1").arg(nokeyRows)});
            const QString target = "Provider=SQLite;Data Source=" + db;
            const Measured m =
                RunChild("--import", {target, "SELECT * FROM t", "2", "code", CsvSource(csvDir), "nokey.csv",
                                      csvSelect.arg("nokey.csv")});
            nokeyTimes[keyed] = TimeOf(m);
            std::printf("    %s: %s\n", keyed ? "with key" : "without key", qPrintable(m.result));
            Verify(keyed ? "upsert with key" : "upsert without key", target, "t", std::min(rows, nokeyRows),
                   1 + nokeyNew, nokeyRows + nokeyNew, 10);
        }
        Report(QStringLiteral("SQLite upsert of %1 rows, table without key vs with one").arg(nokeyRows),
               nokeyTimes[0], nokeyTimes[1], 2.0);
    }

    if (g_failures > 0)
        std::printf("%d verification(s) failed\n", g_failures);
    return g_failures > 0 ? 1 : 0;
}
