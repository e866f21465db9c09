/*
 * Reads Access databases through libmdb into the reader interface. open keeps the handle in m_mdb,
 * rejects files that are not a whole number of pages, loads the catalog, fixes the date, boolean
 * and buffer settings that scan relies on, and records the table list. Then it reads the first
 * non-system table so that a broken file fails at once. declaredColumns and scan each look up and
 * read the table definition afresh through readTable, which frees it when it goes out of scope.
 * scan binds one buffer per column, turns each fetched row into Cells for the sink, and afterwards
 * compares the rows read with the count the table declares.
 */
#include "MdbSource.h"

#include "TypeInference.h"

#include <QFile>
#include <QFileInfo>

#include <mdbtools.h>

#include <memory>

namespace tp::db::readers {

namespace {

MdbHandle* handle(void* p) {
    return static_cast<MdbHandle*>(p);
}

// Linear search of the catalog by exact name, counting only table entries; with duplicate names
// the first one wins.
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

// Each failure gets its own message, so the caller can tell a missing table from an unreadable
// one.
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

// Text, memo, OLE and any unlisted types give None, which scan turns into string cells.
int maskOf(int type) {
    switch (type) {
    case MDB_BOOL:
        return TypeMask::Boolean;
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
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

} // namespace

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
    // Stored before the remaining checks so that the destructor closes the handle when one of them
    // throws.
    m_mdb = mdb;
    // A database is a whole number of pages: anything else was cut short.
    const qint64 pageSize = mdb->fmt ? qint64(mdb->fmt->pg_size) : 0;
    if (pageSize > 0 && QFileInfo(path).size() % pageSize != 0)
        throw ReaderError(QStringLiteral("damaged database: the file ends inside a page (a cut file?)"));
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        throw ReaderError(QStringLiteral("the table list cannot be read (a damaged or encrypted database?)"));
    mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
    // Every column gets a buffer of this size (memo texts are the long ones); a value that fills it
    // was cut by the library and is reported rather than read short.
    mdb_set_bind_size(mdb, size_t(std::clamp<qint64>(options.limits.cellChars * 3 + 1, 64 << 10, 4 << 20)));
    // scan relies on these two strings: a bool cell is false only when its text is exactly "0".
    mdb->boolean_false_value = "0";
    mdb->boolean_true_value = "1";
    for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE)
            continue;
        const bool system = mdb_is_system_table(entry);
        if (system && !options.systemTables)
            continue;
        m_tables.append({QString::fromUtf8(entry->object_name), system});
    }
    // A database whose first table cannot be read is damaged or encrypted: say so at once.
    for (const TableInfo& t : m_tables)
        if (!t.systemTable) {
            // The returned definition is dropped at once; only the exception matters here.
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
        const bool text = c->col_type == MDB_TEXT;
        // Text columns report half their declared size (100 gives 50); all other types report 0.
        columns.append({QString::fromUtf8(c->name), maskOf(c->col_type), text ? c->col_size / 2 : 0});
    }
    return columns;
}

void MdbSource::scan(const QString& name, const CellRowSink& sink) {
    MdbHandle* mdb = handle(m_mdb);
    const TablePtr table = readTable(mdb, name);
    const unsigned int n = table->num_cols;
    std::vector<QByteArray> buffers(n);
    std::vector<int> lengths(n, 0);
    QList<int> types;
    for (unsigned int i = 0; i < n; ++i) {
        // One byte larger than bind_size, and reused for every row.
        buffers[i] = QByteArray(qsizetype(mdb->bind_size) + 1, Qt::Uninitialized);
        mdb_bind_column(table.get(), int(i + 1), buffers[i].data(), &lengths[i]);
        types.append(column(table.get(), i)->col_type);
    }
    // Checked against the row count in the table header before any row is fetched.
    if (table->num_rows > quint64(m_options.limits.rows))
        throw ReaderError(QStringLiteral("more than %1 rows").arg(m_options.limits.rows));
    mdb_rewind_table(table.get());
    // Reused from row to row; every cell is overwritten each time, so no value carries over.
    QList<Cell> cells(n);
    qint64 index = 0;
    while (mdb_fetch_row(table.get())) {
        for (unsigned int i = 0; i < n; ++i) {
            const int type = types[i];
            const int length = lengths[i];
            // An empty or unbound value becomes a null cell, and OLE columns are always null.
            if (length <= 0 || type == MDB_OLE) {
                cells[i] = Cell();
                continue;
            }
            // With a 65536-byte buffer, lengths up to 65534 pass; 65535 or more counts as
            // truncated.
            if (length >= int(mdb->bind_size) - 1)
                throw ReaderError(QStringLiteral("row %1: a value of column %2 is longer than %3 bytes")
                                      .arg(index + 1)
                                      .arg(QString::fromUtf8(column(table.get(), i)->name))
                                      .arg(mdb->bind_size - 2));
            const QString text =
                QString::fromUtf8(buffers[i].constData(), std::min(length, int(mdb->bind_size)));
            if (type == MDB_BOOL)
                cells[i] = Cell::boolean(text != u"0");
            else if (maskOf(type) == TypeMask::None)
                cells[i] = Cell::string(text);
            else
                cells[i] = Cell::token(text);
        }
        // index is zero-based and counts delivered rows; a false return from the sink ends the
        // scan without the final count check.
        if (!sink(index++, cells))
            return;
    }
    // Reached only when fetching stopped by itself.
    if (quint64(index) < table->num_rows)
        throw ReaderError(QStringLiteral("damaged database: the table holds %1 records, %2 could be read")
                              .arg(table->num_rows)
                              .arg(index));
}

} // namespace tp::db::readers
