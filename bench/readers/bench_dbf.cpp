// Reads generated 1,000,000-record FoxPro tables into a dataset through the file provider (the reader
// process, the dataset's row store), as an import's source is read, each against a dBase III table holding
// the same values in plain fields: a FoxPro 2.x table with a memo field (.fpt) and a Visual FoxPro table with
// memo, varchar and nullable date-time fields. Prints the times, the ratios and the peak memory of the
// readers.
//
//   bench_dbf [RECORDS]

#include "Connection.h"
#include "FileSourceProvider.h"
#include "MemoryTuning.h"
#include "QueryDataSet.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

#include <cstdio>

namespace {

// One field descriptor: the name (at most 10 characters, so it ends before the type byte at offset
// 11), the dBase type letter, the width in bytes, the decimals, and the byte copied into the
// descriptor at offset 18.
struct Field {
    const char* name;
    char type;
    int width;
    int decimals;
    quint8 flags;
};

// Returns the largest resident peak among finished, waited-for children, as getrusage reports it.
// The value only grows, so each reading covers every earlier reader as well. Returns 0 off Unix.
qint64 childPeakKiB() {
#if defined(Q_OS_UNIX)
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_maxrss;
#else
    return 0;
#endif
}

// The header of a table with the fields; Visual FoxPro versions get their 263-byte back-link.
QByteArray header(quint8 version, const QList<Field>& fields, int records) {
    // Starts at 1 for the deletion-flag byte that begins each record. The Visual FoxPro fields
    // give 1+10+30+12+8+1+4+20+8+1 = 95.
    int recordLength = 1;
    for (const Field& f : fields)
        recordLength += f.width;
    // The back-link area counts in the header length at offset 8 and is written as zeros after the
    // terminator.
    const int backLink = version == 0x30 ? 263 : 0;
    QByteArray b(32, '\0');
    b[0] = char(version);
    b[1] = 124;
    b[2] = 1;
    b[3] = 1;
    qToLittleEndian<quint32>(quint32(records), b.data() + 4);
    // Worked example: nine Visual FoxPro fields give 32 + 288 + 1 + 263 = 584.
    qToLittleEndian<quint16>(quint16(32 + 32 * fields.size() + 1 + backLink), b.data() + 8);
    qToLittleEndian<quint16>(quint16(recordLength), b.data() + 10);
    b[29] = 0x03;
    for (const Field& f : fields) {
        QByteArray d(32, '\0');
        // The descriptor is zero-filled first, so a name shorter than 11 bytes stays
        // zero-terminated.
        d.replace(0, qsizetype(qstrlen(f.name)), f.name);
        d[11] = f.type;
        d[16] = char(f.width);
        d[17] = char(f.decimals);
        d[18] = char(f.flags);
        b += d;
    }
    // Ends the field descriptors; the records (or the back-link) follow.
    b += '\x0D';
    b += QByteArray(backLink, '\0');
    return b;
}

// Pads with spaces to exactly width bytes, and the true argument truncates longer text, so every
// field keeps its declared width.
QByteArray padded(const QByteArray& text, int width, bool right = false) {
    return right ? text.rightJustified(width, ' ', true) : text.leftJustified(width, ' ', true);
}

// A FoxPro table, or a dBase III table holding the same values in text fields (its twin).
enum class Kind { FoxPro2Twin, FoxPro2, VisualFoxProTwin, VisualFoxPro };

// The common fields of a record: id, name, amount, day, active.
QByteArray commonFields(int i) {
    // Gives 61 bytes, the widths 10+30+12+8+1 in field order. For example, i = 123456 gives amount
    // 23456/100 = "234.56", the day start plus 1456 days, and "F" because 123456 is divisible by
    // 3.
    static const QDate start(2020, 1, 1);
    return padded(QByteArray::number(i), 10, true) + padded("Customer " + QByteArray::number(i % 9973), 30) +
           padded(QByteArray::number((i % 100000) / 100.0, 'f', 2), 12, true) +
           start.addDays(i % 2000).toString(u"yyyyMMdd").toLatin1() + (i % 3 ? "T" : "F");
}

// Writes the table (and its memo file) with the records.
void writeTable(const QString& dir, const QString& name, Kind kind, int records) {
    // The five common fields come first in every kind, in the order commonFields writes them; each
    // kind then appends its own.
    QList<Field> fields = {{"ID", 'N', 10, 0, 0},
                           {"NAME", 'C', 30, 0, 0},
                           {"AMOUNT", 'N', 12, 2, 0},
                           {"DAY", 'D', 8, 0, 0},
                           {"ACTIVE", 'L', 1, 0, 0}};
    if (kind == Kind::FoxPro2)
        fields.append({"NOTE", 'M', 10, 0, 0});
    if (kind == Kind::FoxPro2Twin || kind == Kind::VisualFoxProTwin)
        fields.append({"NOTE", 'C', 40, 0, 0});
    if (kind == Kind::VisualFoxProTwin) {
        fields.append({"NICK", 'C', 20, 0, 0});
        fields.append({"AT", 'C', 23, 0, 0});
    }
    if (kind == Kind::VisualFoxPro) {
        // Here the memo field is a 4-byte little-endian block number, while FoxPro 2.x stores 10
        // right-justified digits; both are written in the loop below.
        fields.append({"NOTE", 'M', 4, 0, 0});
        fields.append({"NICK", 'V', 20, 0, 0x02});
        fields.append({"AT", 'T', 8, 0, 0x02});
        // The loop sets 0x01 in this byte for the varchar and 0x04 when the date-time is null.
        fields.append({"_NullFlags", '0', 1, 0, 0x05});
    }
    const bool twin = kind == Kind::FoxPro2Twin || kind == Kind::VisualFoxProTwin;
    // The versions match the labels printed in main.
    const quint8 version = twin ? 0x03 : kind == Kind::FoxPro2 ? 0xF5 : 0x30;
    QFile table(QDir(dir).filePath(name + ".dbf"));
    table.open(QIODevice::WriteOnly);
    table.write(header(version, fields, records));
    QFile memo(QDir(dir).filePath(name + ".fpt"));
    const bool withMemo = !twin;
    if (withMemo) {
        memo.open(QIODevice::WriteOnly);
        // The 512-byte head spans blocks 0 to 7 at the 64-byte size written at offset 6, so record
        // i's memo lands in block 7 + i. Offset 0 holds 8 + records, the first block after the
        // last memo.
        QByteArray head(512, '\0');
        qToBigEndian<quint32>(quint32(8 + records), head.data());
        qToBigEndian<quint16>(64, head.data() + 6);
        memo.write(head);
    }
    QByteArray buffer;
    QByteArray memoBuffer;
    for (int i = 1; i <= records; ++i) {
        // The leading space is the not-deleted flag; 1 + 61 common bytes follow.
        buffer += ' ' + commonFields(i);
        // The longest note, for record 1,000,000, is 38 bytes. It fits the 40-byte twin field and,
        // with its 8-byte block head, one 64-byte memo block.
        const QByteArray note = "Memo of record " + QByteArray::number(i) + " with some words";
        const QByteArray nick = "Nick " + QByteArray::number(i % 1000);
        const bool nullTime = i % 10 == 0; // every tenth date-time is null
        // The milliseconds always end in 999, and (i % 86400) * 1000 + 999 stays below 86,400,000.
        // For example, i = 90000 gives 3600999 ms, 01:00:00.999.
        const QDateTime at(QDate(2024, 1, 1).addDays(i % 365),
                           QTime::fromMSecsSinceStartOfDay((i % 86400) * 1000 + 999));
        if (twin)
            buffer += padded(note, 40);
        if (kind == Kind::VisualFoxProTwin)
            buffer +=
                padded(nick, 20) +
                padded(nullTime ? QByteArray() : at.toString(u"yyyy-MM-dd HH:mm:ss.zzz").toLatin1(), 23);
        if (withMemo) {
            const quint32 block = quint32(8 + i - 1);
            if (kind == Kind::FoxPro2) {
                buffer += padded(QByteArray::number(block), 10, true);
            } else {
                QByteArray b(4, '\0');
                qToLittleEndian<quint32>(block, b.data());
                buffer += b;
            }
            QByteArray m(64, '\0');
            // Writes two big-endian values, a fixed 1 and the note's length, then the note,
            // zero-padded to 64 bytes.
            qToBigEndian<quint32>(1, m.data());
            qToBigEndian<quint32>(quint32(note.size()), m.data() + 4);
            m.replace(8, note.size(), note);
            memoBuffer += m;
        }
        if (kind == Kind::VisualFoxPro) {
            quint8 nullFlags = 0x01; // the varchar is shorter than its field
            // The 20 bytes are up to 19 characters padded with spaces plus the real length in the
            // last byte. Nicks are 6 to 8 characters, so the 0x01 flag is set on every record.
            buffer += nick.leftJustified(19, ' ') + char(nick.size());
            QByteArray stamp(8, '\0');
            if (nullTime) {
                nullFlags |= 0x04;
            } else {
                // Writes the Julian day and then the milliseconds since midnight, both
                // little-endian; a null date-time stays eight zero bytes.
                qToLittleEndian<qint32>(qint32(at.date().toJulianDay()), stamp.data());
                qToLittleEndian<qint32>(at.time().msecsSinceStartOfDay(), stamp.data() + 4);
            }
            buffer += stamp;
            buffer += char(nullFlags);
        }
        // Both buffers flush together once the table buffer passes 1 MiB, which keeps memory
        // bounded for a million records.
        if (buffer.size() > (1 << 20)) {
            table.write(buffer);
            buffer.clear();
            if (withMemo) {
                memo.write(memoBuffer);
                memoBuffer.clear();
            }
        }
    }
    // This byte after the last record marks the end of the table data.
    buffer += '\x1A';
    table.write(buffer);
    if (withMemo)
        memo.write(memoBuffer);
}

// Outcome of one timed read. error stays empty on success, and rows stays 0 when opening throws.
struct ReadResult {
    double seconds = 0;
    qint64 rows = 0;
    QString error;
};

// Times the whole path: connecting, querying and counting the dataset's rows. seconds is set even
// when an exception ends the read early.
ReadResult readIntoDataSet(const QString& dir, const QString& table) {
    ReadResult r;
    QElapsedTimer timer;
    timer.start();
    try {
        // The connection string names only the directory; the query picks the table by its file
        // name.
        tp::db::Connection con(
            QStringLiteral(
                "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Extended Properties=\"dBASE IV;\"")
                .arg(dir));
        con.open();
        tp::db::QueryDataSet ds(&con);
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
    // atoi gives 0 for a non-number, which writes header-only tables.
    const int records = argc > 1 ? atoi(argv[1]) : 1'000'000;
    QTemporaryDir dir;
    const struct {
        const char* name;
        Kind kind;
        const char* what;
    } tables[] = {{"twin2", Kind::FoxPro2Twin, "dBase III (0x03), 6 fields, the note as a C field"},
                  {"foxpro2", Kind::FoxPro2, "FoxPro 2.x (0xF5), the same values, the note as a memo (.fpt)"},
                  {"twinvfp", Kind::VisualFoxProTwin, "dBase III (0x03), 8 fields, all as C/N/D/L fields"},
                  {"vfp", Kind::VisualFoxPro,
                   "Visual FoxPro (0x30), the same values: memo, varchar, nullable date-time"}};
    QList<qint64> sizes;
    // Every table and its memo are written and read once before any timed read.
    for (const auto& t : tables) {
        writeTable(dir.path(), t.name, t.kind, records);
        qint64 bytes = 0;
        for (const char* suffix : {".dbf", ".fpt"}) {
            const QString file = QDir(dir.path()).filePath(QString::fromLatin1(t.name) + suffix);
            // Twins have no .fpt, so for them this adds 0 and the open below fails.
            bytes += QFileInfo::exists(file) ? QFileInfo(file).size() : 0;
            QFile warm(file); // in the page cache for every reader alike
            if (warm.open(QIODevice::ReadOnly))
                while (!warm.read(1 << 20).isEmpty()) {
                }
        }
        sizes.append(bytes);
    }
    // This untimed read comes first so the first timed reader does not pay the start-up cost.
    readIntoDataSet(dir.path(), QStringLiteral("twin2")); // the first start of the reader is not counted
    double twinSeconds = 0;
    bool ok = true;
    for (int i = 0; i < int(std::size(tables)); ++i) {
        const auto& t = tables[i];
        const ReadResult r = readIntoDataSet(dir.path(), QString::fromLatin1(t.name));
        std::printf("%s: %d records, %.1f MB with its memo file\n", t.what, records, sizes[i] / 1e6);
        if (!r.error.isEmpty()) {
            std::printf("  reader error: %s\n", qPrintable(r.error));
            ok = false;
        }
        std::printf(
            "  file provider -> dataset: %.2f s, %lld rows; peak of the child processes so far %.1f MB\n",
            r.seconds, static_cast<long long>(r.rows), childPeakKiB() / 1024.0);
        // tables alternates twin and FoxPro table, so an even index stores the twin's time and the
        // next odd index is divided by it.
        if (i % 2 == 0)
            twinSeconds = r.seconds;
        else
            std::printf("  time ratio to its dBase III twin: %.2f\n", r.seconds / twinSeconds);
    }
    return ok ? 0 : 1;
}
