/*
 * Reads Access databases through libmdb. open checks the file, reads the table catalog under a
 * watchdog and lists the tables. declaredColumns maps each column's library type to a TypeMask,
 * and scan binds one buffer per column and streams each fetched row to the sink as Cells. Every
 * table call looks the table up again by name and frees its definition on return through TablePtr.
 * Date and extended date-time columns bypass the bound text and are decoded from the row's bytes
 * on the current page.
 */
#include "MdbSource.h"

#include "ProcessLimits.h"
#include "TypeInference.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <mdbtools.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tp::db::readers {

namespace {

MdbHandle* handle(void* p) {
    return static_cast<MdbHandle*>(p);
}

// Linear search of the catalog: names compare exactly, case included, and the first matching table
// entry wins.
MdbCatalogEntry* findTable(MdbHandle* mdb, const QString& name) {
    for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && QString::fromUtf8(entry->object_name) == name)
            return entry;
    }
    return nullptr;
}

struct TableCloser {
    void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};
using TablePtr = std::unique_ptr<MdbTableDef, TableCloser>;

// Each failing step throws its own message; the returned definition already has its columns read,
// ready for binding.
TablePtr readTable(MdbHandle* mdb, const QString& name) {
    MdbCatalogEntry* entry = findTable(mdb, name);
    if (!entry)
        throw ReaderError(QStringLiteral("no such table"));
    TablePtr table(mdb_read_table(entry));
    if (!table)
        throw ReaderError(QStringLiteral("the table cannot be read (a damaged or encrypted database?)"));
    if (!mdb_read_columns(table.get()))
        throw ReaderError(QStringLiteral("the columns of the table cannot be read"));
    return table;
}

constexpr int ExtendedDateTime = 0x14; // Access 2019 "Date/Time Extended": a text of days and ticks

int maskOf(int type) {
    switch (type) {
    case ExtendedDateTime:
        return TypeMask::DateTime;
    case MDB_BOOL:
        return TypeMask::Boolean;
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    // MDB_COMPLEX columns count as integers; any type not listed here has no mask.
    case MDB_COMPLEX:
        return TypeMask::Integer;
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC:
        return TypeMask::Float;
    case MDB_DATETIME:
        return TypeMask::DateTime;
    default:
        return TypeMask::None;
    }
}

MdbColumn* column(MdbTableDef* table, unsigned int i) {
    return static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
}

constexpr qint64 MsecsPerDay = 86'400'000;

} // namespace

std::optional<qint64> AccessDateToMsecs(double oleDate) {
    // Days before or after 1899-12-30; the fraction is the time of day, positive also for days before it.
    if (!std::isfinite(oleDate) || oleDate < -657434.0 || oleDate >= 2958466.0)
        return std::nullopt; // before the year 100 or after 9999
    static const qint64 epoch = QDate(1899, 12, 30).startOfDay(Qt::UTC).toMSecsSinceEpoch();
    // Example: -1.25 gives days -1 and a time of 0.25 day, so 1899-12-29 06:00; 2.5 gives
    // 1900-01-01 12:00.
    const double days = std::trunc(oleDate);
    const qint64 time = std::llround(std::fabs(oleDate - days) * double(MsecsPerDay));
    return epoch + qint64(days) * MsecsPerDay + time;
}

std::optional<qint64> AccessExtendedDateTimeToMsecs(QByteArrayView text) {
    const qsizetype first = text.indexOf(':');
    const qsizetype second = first < 0 ? -1 : text.indexOf(':', first + 1);
    // Both the day part and the tick part must be non-empty; anything after the second colon is
    // not examined.
    if (first <= 0 || second <= first + 1)
        return std::nullopt;
    bool okDays = false, okTicks = false;
    const qint64 days = text.first(first).trimmed().toLongLong(&okDays);
    const qint64 ticks = text.sliced(first + 1, second - first - 1).trimmed().toLongLong(&okTicks);
    // Ticks must be under one day of 100 ns units. Example: "0:36000000000:7" gives 3600000 ms
    // after 0001-01-01, which is 01:00.
    if (!okDays || !okTicks || days < 0 || days > 3652058 || ticks < 0 || ticks >= MsecsPerDay * 10'000)
        return std::nullopt;
    static const qint64 epoch = QDate(1, 1, 1).startOfDay(Qt::UTC).toMSecsSinceEpoch();
    return epoch + days * MsecsPerDay + std::llround(double(ticks) / 10'000.0);
}

MdbSource::~MdbSource() {
    if (m_mdb)
        mdb_close(handle(m_mdb));
}

void MdbSource::open(const QString& path, const ReaderOptions& options) {
    m_options = options;
    CheckDataFile(path, options);
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        throw ReaderError(QStringLiteral("not an Access database"));
    // Stored before the checks below, so the destructor closes the handle even when open throws.
    m_mdb = mdb;
    // A database is a whole number of pages: anything else was cut short.
    const qint64 pageSize = mdb->fmt ? qint64(mdb->fmt->pg_size) : 0;
    // Example: with 4096-byte pages, a file of 8192 bytes passes and one of 8000 bytes fails.
    if (pageSize > 0 && QFileInfo(path).size() % pageSize != 0)
        throw ReaderError(QStringLiteral("damaged database: the file ends inside a page (a cut file?)"));
    bool catalogRead = false;
    {
        // The library's catalog read can loop for ever on damaged property records; the catalog of a sound
        // file takes a fraction of a second, so half the request's time (at most 20 s) ends it cleanly.
        const QString stuck = QStringLiteral("%1: the table list cannot be read (a damaged database: its "
                                             "catalog does not end)")
                                  .arg(QDir::toNativeSeparators(path));
        // The limit is half the request time clamped to 1..20 s: 30 s gives 15, 60 s gives 20, and
        // 1 s gives 1 because 1 / 2 is 0.
        const StepWatchdog watchdog(std::clamp(options.limits.timeSeconds / 2, 1, 20), stuck.toLocal8Bit());
        catalogRead = mdb_read_catalog(mdb, MDB_TABLE) != nullptr;
    }
    if (!catalogRead)
        throw ReaderError(QStringLiteral("the table list cannot be read (a damaged or encrypted database?)"));
    mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
    // Every column gets a buffer of this size (memo texts are the long ones); a value that fills it
    // was cut by the library and is reported rather than read short.
    mdb_set_bind_size(mdb, size_t(std::clamp<qint64>(options.limits.cellChars * 3 + 1, 64 << 10, 4 << 20)));
    // With these texts a boolean column arrives as "0" or "1", which scan turns into
    // Cell::boolean.
    mdb->boolean_false_value = "0";
    mdb->boolean_true_value = "1";
    for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE)
            continue;
        // System tables are listed only when the options ask for them, and are marked as such.
        const bool system = mdb_is_system_table(entry);
        if (system && !options.systemTables)
            continue;
        m_tables.append({QString::fromUtf8(entry->object_name), system});
    }
    // A database whose first table cannot be read is damaged or encrypted: say so at once.
    for (const TableInfo& t : m_tables)
        if (!t.systemTable) {
            readTable(mdb, t.name);
            break;
        }
}

QList<TableInfo> MdbSource::tables() const {
    return m_tables;
}

QList<DeclaredColumn> MdbSource::declaredColumns(const QString& name) {
    const TablePtr table = readTable(handle(m_mdb), name);
    if (table->num_cols > unsigned(m_options.limits.columns))
        throw ReaderError(QStringLiteral("row 1: more than %1 columns").arg(m_options.limits.columns));
    QList<DeclaredColumn> columns;
    for (unsigned int i = 0; i < table->num_cols; ++i) {
        MdbColumn* c = column(table.get(), i);
        // The values of a calculated column are stored in a wrapper the library does not read: they would
        // arrive empty or 0.
        const char* expression = mdb_col_get_prop(c, "Expression");
        if (expression && *expression)
            throw ReaderError(QStringLiteral("column %1 is a calculated column (%2), which cannot be read")
                                  .arg(QString::fromUtf8(c->name), QString::fromUtf8(expression)));
        const bool text = c->col_type == MDB_TEXT;
        columns.append({QString::fromUtf8(c->name), maskOf(c->col_type), text ? c->col_size / 2 : 0});
    }
    return columns;
}

namespace {

// The value of a date column of the row just fetched, from its bytes on the row's page.
Cell dateCell(MdbHandle* mdb, MdbColumn* col, int type, qint64 index) {
    const int start = col->cur_value_start;
    const int length = col->cur_value_len;
    // An empty value is a null cell. A start or end outside the page buffer is an error rather
    // than a read past it.
    if (length <= 0)
        return {};
    if (start < 0 || start + length > mdb->fmt->pg_size)
        throw ReaderError(QStringLiteral("row %1, column %2: the value lies outside its page")
                              .arg(index + 1)
                              .arg(QString::fromUtf8(col->name)));
    const char* bytes = reinterpret_cast<const char*>(mdb->pg_buf) + start;
    std::optional<qint64> msecs;
    // A classic date must be exactly 8 bytes (a little-endian double). Any other length, or a text
    // the extended parser rejects, throws.
    if (type == MDB_DATETIME && length == 8)
        msecs = AccessDateToMsecs(qFromLittleEndian<double>(bytes));
    else if (type == ExtendedDateTime)
        msecs = AccessExtendedDateTimeToMsecs(QByteArrayView(bytes, length));
    if (!msecs)
        throw ReaderError(QStringLiteral("row %1, column %2: no date this reader can read")
                              .arg(index + 1)
                              .arg(QString::fromUtf8(col->name)));
    return Cell::dateTime(*msecs);
}

} // namespace

void MdbSource::scan(const QString& name, const CellRowSink& sink) {
    MdbHandle* mdb = handle(m_mdb);
    const TablePtr table = readTable(mdb, name);
    const unsigned int n = table->num_cols;
    std::vector<QByteArray> buffers(n);
    std::vector<int> lengths(n, 0);
    QList<int> types;
    for (unsigned int i = 0; i < n; ++i) {
        // Each buffer has one byte more than the bind size; columns are bound by 1-based number.
        buffers[i] = QByteArray(qsizetype(mdb->bind_size) + 1, Qt::Uninitialized);
        mdb_bind_column(table.get(), int(i + 1), buffers[i].data(), &lengths[i]);
        types.append(column(table.get(), i)->col_type);
    }
    // The row limit is checked against the table's own count before any row is fetched.
    if (table->num_rows > quint64(m_options.limits.rows))
        throw ReaderError(QStringLiteral("more than %1 rows").arg(m_options.limits.rows));
    mdb_rewind_table(table.get());
    // The same cells list is reused for every row, and each slot is overwritten on each pass, so
    // the sink sees only the current row.
    QList<Cell> cells(n);
    qint64 index = 0;
    while (mdb_fetch_row(table.get())) {
        for (unsigned int i = 0; i < n; ++i) {
            const int type = types[i];
            const int length = lengths[i];
            if (type == MDB_DATETIME || type == ExtendedDateTime) {
                // Read from the row itself: the library's text of a date before 1899-12-30 is wrong, it
                // drops milliseconds and knows no extended date-time.
                cells[i] = dateCell(mdb, column(table.get(), i), type, index);
                continue;
            }
            if (length <= 0 || type == MDB_OLE) {
                cells[i] = Cell();
                continue;
            }
            // A value within one byte of the bind size is taken as cut by the library and
            // rejected; the message reports bind_size - 2 as the longest accepted length.
            if (length >= int(mdb->bind_size) - 1)
                throw ReaderError(QStringLiteral("row %1: a value of column %2 is longer than %3 bytes")
                                      .arg(index + 1)
                                      .arg(QString::fromUtf8(column(table.get(), i)->name))
                                      .arg(mdb->bind_size - 2));
            const QString text =
                QString::fromUtf8(buffers[i].constData(), std::min(length, int(mdb->bind_size)));
            // Boolean columns read as true unless the text is "0". Columns with a TypeMask are
            // passed as tokens, the others as strings.
            if (type == MDB_BOOL)
                cells[i] = Cell::boolean(text != u"0");
            else if (maskOf(type) == TypeMask::None)
                cells[i] = Cell::string(text);
            else
                cells[i] = Cell::token(text);
        }
        // A false return from the sink ends the scan early, skipping the row count check below.
        if (!sink(index++, cells))
            return;
    }
    // Fetching that stops before the table's row count is reported as damage.
    if (quint64(index) < table->num_rows)
        throw ReaderError(QStringLiteral("damaged database: the table holds %1 records, %2 could be read")
                              .arg(table->num_rows)
                              .arg(index));
}

} // namespace tp::db::readers
