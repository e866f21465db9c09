// One libFuzzer target per reader (chosen by TP_FUZZ_READER): the input is written to a file and read
// in-process through the reader's full interface, with limits small enough to keep each run short.
// For dBase the input's first two bytes give the length of the table; the rest is its memo file.

#include "DelimitedParser.h"
#include "InProcessReader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tp::db::readers;

namespace {

enum class Target { csv, xls, xlsx, dbf, mdb };
#define TP_TARGET(name) Target::name
constexpr Target target = TP_TARGET(TP_FUZZ_READER);

QString workDir() {
    static const QString dir = [] {
        const QString d =
            QDir::temp().filePath(QStringLiteral("tp-fuzz-%1").arg(QCoreApplication::applicationPid()));
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

// Every field and record end of a parse, as one text.
struct Trace {
    QByteArray text;
    static void field(void* data, size_t len, void* s) {
        auto* t = static_cast<Trace*>(s);
        t->text += QByteArray::number(qulonglong(len)) + ':' +
                   QByteArray(static_cast<const char*>(data), qsizetype(len));
    }
    static void record(int, void* s) { static_cast<Trace*>(s)->text += '\n'; }
};

QByteArray splitInChunks(const QByteArray& bytes, qsizetype chunk) {
    DelimitedParser parser(',');
    Trace trace;
    for (qsizetype pos = 0; pos < bytes.size(); pos += chunk)
        parser.parse(QByteArrayView(bytes).sliced(pos, std::min(chunk, bytes.size() - pos)), &trace);
    parser.finish(&trace);
    return trace.text;
}

void write(const QString& name, const QByteArray& bytes) {
    QFile f(QDir(workDir()).filePath(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ReaderKind kind = ReaderKind::Csv;
    QString path;
    switch (target) {
    case Target::csv:
        // The split of delimited text must not depend on where the input is cut into chunks.
        if (!bytes.isEmpty() && splitInChunks(bytes, bytes.size()) != splitInChunks(bytes, 3))
            std::abort();
        write(QStringLiteral("input.csv"), bytes);
        path = workDir();
        break;
    case Target::xls:
        kind = ReaderKind::Xls;
        write(QStringLiteral("input.xls"), bytes);
        path = QDir(workDir()).filePath(QStringLiteral("input.xls"));
        break;
    case Target::xlsx:
        kind = ReaderKind::Xlsx;
        write(QStringLiteral("input.xlsx"), bytes);
        path = QDir(workDir()).filePath(QStringLiteral("input.xlsx"));
        break;
    case Target::dbf: {
        kind = ReaderKind::Dbf;
        const qsizetype split = bytes.size() >= 2 ? (quint8(bytes[0]) | quint8(bytes[1]) << 8) : 0;
        const QByteArray rest = bytes.mid(2);
        write(QStringLiteral("input.dbf"), rest.left(split ? split : rest.size()));
        write(QStringLiteral("input.dbt"), split ? rest.mid(split) : QByteArray());
        path = QDir(workDir()).filePath(QStringLiteral("input.dbf"));
        break;
    }
    case Target::mdb:
        kind = ReaderKind::Mdb;
        write(QStringLiteral("input.mdb"), bytes);
        path = QDir(workDir()).filePath(QStringLiteral("input.mdb"));
        break;
    }
    ReaderOptions options;
    options.limits.rows = 20'000;
    options.limits.columns = 1'000;
    options.limits.cellChars = 1 << 20;
    options.limits.zipEntries = 200;
    options.limits.zipBytes = 32 << 20;
    options.limits.fileBytes = 8 << 20;
    auto reader = CreateInProcessReader(kind);
    if (!reader->open(path, options))
        return 0;
    for (const TableInfo& table : reader->tables()) {
        QList<ColumnInfo> columns;
        if (!reader->columns(table.name, &columns))
            continue;
        reader->readRows(table.name, [&](const QVariantList& row) { return row.size() == columns.size(); });
    }
    return 0;
}
