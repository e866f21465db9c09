// Reads a generated 1,000,000-row, 8-column delimited text file and a generated 200,000-row workbook into a
// dataset through the file provider (the reader process, the dataset's row store), as an import's source is
// read, and compares the text file's time with the sqlite3 shell's .import of the same file. Prints times and
// peak memory.
//
//   bench_readers [ROWS] [XLSX_ROWS]

#include "Connection.h"
#include "FileSourceProvider.h"
#include "MemoryTuning.h"
#include "QueryDataSet.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Picks whose usage getrusage reports: this process, or its terminated children that have been
// waited for.
enum class Who { Self, Children };

// Processor time (user + system) in seconds, of this process or of its finished children.
double cpuSeconds(Who who) {
#if defined(Q_OS_UNIX)
    // Seconds and microseconds are summed separately before dividing. For example, 2 s 600000 µs
    // user plus 1 s 500000 µs system gives 3 + 1.1 = 4.1 s.
    rusage u{};
    getrusage(who == Who::Self ? RUSAGE_SELF : RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
#else
    Q_UNUSED(who);
    return 0;
#endif
}

// Peak resident memory in KiB (POSIX getrusage; 0 where the platform has none).
qint64 peakKiB(Who who) {
#if defined(Q_OS_UNIX)
    // For children this is the peak of the largest child, not a sum.
    rusage u{};
    getrusage(who == Who::Self ? RUSAGE_SELF : RUSAGE_CHILDREN, &u);
    return u.ru_maxrss;
#else
    Q_UNUSED(who);
    return 0;
#endif
}

// Writes a header and rows such as "1,Customer 1,0.01,<start plus one day>,true,01001,1,note 1".
// Codes always have five characters with a leading zero, from 01000 to 09999. The buffer flushes
// above 1 MiB.
void writeCsv(const QString& path, int rows) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray buffer;
    buffer += "id,name,amount,day,active,code,quantity,note\n";
    const QDate start(2020, 1, 1);
    for (int i = 1; i <= rows; ++i) {
        buffer += QByteArray::number(i) + ",Customer " + QByteArray::number(i % 9973) + ',' +
                  QByteArray::number((i % 100000) / 100.0, 'f', 2) + ',' +
                  start.addDays(i % 2000).toString(Qt::ISODate).toLatin1() + ',' +
                  (i % 3 ? "true" : "false") + ",0" + QByteArray::number(i % 9000 + 1000) + ',' +
                  QByteArray::number(i % 500) + ",note " + QByteArray::number(i % 77) + '\n';
        if (buffer.size() > (1 << 20)) {
            f.write(buffer);
            buffer.clear();
        }
    }
    f.write(buffer);
}

// Uses libxlsxwriter's constant-memory mode, which flushes each row once a later one starts. Cells
// must therefore go row by row in increasing order, as the loop writes them.
void writeXlsx(const QString& path, int rows) {
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    const char* heads[] = {"id", "name", "amount", "day", "active", "code", "quantity", "note"};
    for (int c = 0; c < 8; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), heads[c], nullptr);
    for (int i = 1; i <= rows; ++i) {
        const lxw_row_t r = lxw_row_t(i);
        worksheet_write_number(ws, r, 0, i, nullptr);
        // The temporary QByteArray lives until the call returns, so constData stays valid for it.
        worksheet_write_string(ws, r, 1, QByteArray("Customer " + QByteArray::number(i % 9973)).constData(),
                               nullptr);
        worksheet_write_number(ws, r, 2, (i % 100000) / 100.0, nullptr);
        // Day 1 + i % 28 stays between 1 and 28, which is valid in any month.
        lxw_datetime dt = {2020, 1, 1 + i % 28, 0, 0, 0};
        worksheet_write_datetime(ws, r, 3, &dt, date);
        worksheet_write_boolean(ws, r, 4, i % 3 != 0, nullptr);
        worksheet_write_string(ws, r, 5, QByteArray("0" + QByteArray::number(i % 9000 + 1000)).constData(),
                               nullptr);
        worksheet_write_number(ws, r, 6, i % 500, nullptr);
        worksheet_write_string(ws, r, 7, QByteArray("note " + QByteArray::number(i % 77)).constData(),
                               nullptr);
    }
    // Writes the file; its return value is not checked.
    workbook_close(wb);
}

struct ReadResult {
    double seconds = 0;
    qint64 rows = 0;
    QString error;
};

// Opens the table in a dataset through the file provider, as a source of an import is opened.
ReadResult readIntoDataSet(const QString& connectionString, const QString& table) {
    ReadResult r;
    QElapsedTimer timer;
    timer.start();
    try {
        tp::db::Connection con(connectionString);
        con.open();
        tp::db::QueryDataSet ds(&con);
        // For the text provider the bracketed name is the file name; for the workbook it is the
        // sheet.
        ds.setSql(QStringLiteral("SELECT * FROM [%1] WHERE 1=1").arg(table));
        ds.open();
        r.rows = ds.recordCount();
    } catch (const std::exception& e) {
        r.error = QString::fromUtf8(e.what());
    }
    r.seconds = double(timer.nsecsElapsed()) / 1e9;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    tp::sys::TuneMemoryForLargeData();
    QCoreApplication app(argc, argv);
    tp::db::files::RegisterFileProviders();
    const int rows = argc > 1 ? atoi(argv[1]) : 1'000'000;
    // The workbook's default row count is smaller because writing it takes longer; its write time
    // is printed on its own.
    const int xlsxRows = argc > 2 ? atoi(argv[2]) : 200'000;
    QTemporaryDir dir;
    const QString csv = dir.filePath("data.csv");
    writeCsv(csv, rows);
    const qint64 csvBytes = QFileInfo(csv).size();
    // Read once so that both readers find the file in the page cache.
    QFile warm(csv);
    warm.open(QIODevice::ReadOnly);
    while (!warm.read(1 << 20).isEmpty()) {
    }

    // Taken before the read so that the growth of this process's peak can be told apart from what
    // writing the CSV already used.
    const qint64 selfBefore = peakKiB(Who::Self);
    const double selfCpu0 = cpuSeconds(Who::Self);
    const double childCpu0 = cpuSeconds(Who::Children);
    const ReadResult text = readIntoDataSet(
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Extended Properties=\"text;HDR=YES;"
                       "FMT=Delimited(,)\"")
            .arg(dir.path()),
        "data.csv");
    const qint64 selfPeak = peakKiB(Who::Self);
    const qint64 childPeak = peakKiB(Who::Children);
    const double clientCpu = cpuSeconds(Who::Self) - selfCpu0;
    // Reader processor time counts both processes: this process's delta plus the children's delta
    // over the same read.
    const double readerCpu = clientCpu + cpuSeconds(Who::Children) - childCpu0;
    // Taken after the read so the sqlite3 figure below holds only sqlite3's own time.
    const double childCpu1 = cpuSeconds(Who::Children);

    QElapsedTimer timer;
    timer.start();
    QProcess sqlite;
    // sqlite3 takes its commands on standard input, and closing the write channel ends that input
    // after .quit. waitForFinished(-1) waits with no timeout, which also makes sqlite3 a
    // waited-for child whose time getrusage counts.
    sqlite.start("sqlite3", {dir.filePath("import.db")});
    sqlite.write(QStringLiteral(".mode csv\n.import %1 t\n.quit\n").arg(csv).toUtf8());
    sqlite.closeWriteChannel();
    sqlite.waitForFinished(-1);
    const double sqliteSeconds = double(timer.nsecsElapsed()) / 1e9;
    const double sqliteCpu = cpuSeconds(Who::Children) - childCpu1;

    std::printf("text file: %d rows x 8 columns, %.1f MB\n", rows, csvBytes / 1e6);
    if (!text.error.isEmpty())
        std::printf("  reader error: %s\n", qPrintable(text.error));
    std::printf("  file provider -> dataset: %.2f s, %lld rows\n", text.seconds,
                static_cast<long long>(text.rows));
    std::printf("  sqlite3 .import:          %.2f s (exit %d)\n", sqliteSeconds, sqlite.exitCode());
    std::printf("  time ratio reader/sqlite: %.2f (target at most 1.5)\n", text.seconds / sqliteSeconds);
    std::printf("  processor time: reader (both processes) %.2f s (this process %.2f s), sqlite3 %.2f s, "
                "ratio %.2f\n",
                readerCpu, clientCpu, sqliteCpu, readerCpu / sqliteCpu);
    std::printf("  peak memory: this process %.1f MB (%.1f MB before reading), reader process %.1f MB\n",
                selfPeak / 1024.0, selfBefore / 1024.0, childPeak / 1024.0);
    // The peaks are in KiB, so * 1024 gives bytes. For example, 100 MB of growth plus a 150 MB
    // reader over a 100 MB file gives 2.5. childPeak was taken before sqlite3 ran.
    std::printf("  peak of both / file size: %.2f (target at most 2.5)\n",
                (selfPeak - selfBefore + childPeak) * 1024.0 / double(csvBytes));

    const QString xlsx = dir.filePath("data.xlsx");
    timer.restart();
    writeXlsx(xlsx, xlsxRows);
    // Write time is measured apart and is not part of the read time.
    const double writeSeconds = double(timer.nsecsElapsed()) / 1e9;
    const ReadResult book = readIntoDataSet(
        QStringLiteral(
            "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=%1;Extended Properties=\"Excel 12.0 Xml;"
            "HDR=YES\"")
            .arg(xlsx),
        "Data$");
    std::printf("workbook: %d rows x 8 columns, %.1f MB (written in %.2f s)\n", xlsxRows,
                QFileInfo(xlsx).size() / 1e6, writeSeconds);
    if (!book.error.isEmpty())
        std::printf("  reader error: %s\n", qPrintable(book.error));
    // The child peak read here now also covers sqlite3 and the text reader.
    std::printf("  file provider -> dataset: %.2f s, %lld rows; peak of the child processes so far %.1f MB\n",
                book.seconds, static_cast<long long>(book.rows), peakKiB(Who::Children) / 1024.0);
    // The exit code reflects only the two reads; sqlite3's exit status is printed but not checked.
    return text.error.isEmpty() && book.error.isEmpty() ? 0 : 1;
}
