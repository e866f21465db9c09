/*
 * Registers, for each RowFilter, a SQLite module and a temp virtual table, both named with a
 * process-wide serial number, whose rows are the cells of the RowStore chunk handed to select. The
 * statement prepared over that table runs once per select. Filter publishes the cursor's row
 * number to the owner through setPosition, so every result row records the chunk row the scan was
 * on. BestIndex claims no constraints, so SQLite evaluates the whole condition itself, and release
 * undoes the statement, the table and the module in that order.
 */
#include "RowFilter.h"

#include "DbError.h"
#include "SqlDialect.h"
#include "SqliteNative.h"

#include <atomic>
#include <sqlite3.h>

namespace tp::db::files {

namespace {

// Deriving from sqlite3_vtab lets the pointer SQLite passes back be cast to reach the owner.
struct Table : sqlite3_vtab {
    RowFilter* owner = nullptr;
};

struct Cursor : sqlite3_vtab_cursor {
    RowId row = 0;
};

RowFilter& OwnerOf(sqlite3_vtab_cursor* cursor) {
    return *static_cast<Table*>(cursor->pVtab)->owner;
}

// Serves as both create and connect. SQLite ignores the table name x in the declared schema.
int Connect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
    auto* owner = static_cast<RowFilter*>(aux);
    const int rc = sqlite3_declare_vtab(db, owner->schema().constData());
    if (rc != SQLITE_OK)
        return rc;
    auto* table = new Table();
    table->owner = owner;
    *out = table;
    return SQLITE_OK;
}

// No constraint is marked as used, so Filter receives no arguments.
int BestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    // One scan of the chunk; SQLite tests every condition itself.
    info->estimatedCost = 1e6;
    info->estimatedRows = 1000000;
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* table) {
    delete static_cast<Table*>(table);
    return SQLITE_OK;
}

int Open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    *out = new Cursor();
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cursor) {
    auto* c = static_cast<Cursor*>(cursor);
    // Clears the owner's position before the cursor is freed, so select never reads a freed row.
    OwnerOf(cursor).setPosition(nullptr);
    delete c;
    return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor* cursor, int, const char*, int, sqlite3_value**) {
    auto* c = static_cast<Cursor*>(cursor);
    // The scan runs from the owner's first row to the end of the chunk; first = 100 on a 250-row
    // chunk scans rows 100 to 249.
    c->row = OwnerOf(cursor).first();
    OwnerOf(cursor).setPosition(&c->row);
    return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* cursor) {
    ++static_cast<Cursor*>(cursor)->row;
    return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* cursor) {
    const RowStore* chunk = OwnerOf(cursor).chunk();
    // Outside select there is no chunk, so the table reads as empty.
    return !chunk || static_cast<Cursor*>(cursor)->row >= chunk->rowCount();
}

// Called only while Eof is false, so the chunk is set.
int Column(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int col) {
    SqliteResultCell(context, *OwnerOf(cursor).chunk(), static_cast<Cursor*>(cursor)->row, col);
    return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
    *rowid = static_cast<Cursor*>(cursor)->row;
    return SQLITE_OK;
}

// Version 0. Create and connect both use Connect, and destroy and disconnect both use Disconnect;
// the remaining entries are null, so the table has no update or transaction support.
const sqlite3_module kModule = {
    0,       Connect, Connect, BestIndex, Disconnect, Disconnect, Open,    Close,
    Filter,  Next,    Eof,     Column,    Rowid,      nullptr,    nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr,   nullptr,    nullptr,    nullptr, nullptr,
};

[[noreturn]] void Refuse(sqlite3* db) {
    throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace

RowFilter::RowFilter(sqlite3* db, const QString& columns, const QString& statement) : m_db(db) {
    // The serial is atomic so that filters built on any threads get distinct module and table
    // names.
    static std::atomic<int> serial = 0;
    const int n = ++serial;
    m_module = "tp_rows_" + QByteArray::number(n);
    m_table = "tp_rows_" + QByteArray::number(n);
    m_schema = "CREATE TABLE x(" + columns.toUtf8() + ")";
    if (sqlite3_create_module_v2(db, m_module.constData(), &kModule, this, nullptr) != SQLITE_OK)
        Refuse(db);
    const QByteArray create = "CREATE VIRTUAL TABLE temp." + m_table + " USING " + m_module;
    if (sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        // Unregisters the module again before throwing, so a failed constructor leaves nothing
        // behind.
        sqlite3_create_module_v2(db, m_module.constData(), nullptr, nullptr, nullptr);
        throw DbError(message);
    }
    const QByteArray sql =
        QString(statement).replace(QLatin1String("{rows}"), QString::fromLatin1("temp." + m_table)).toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &m_statement, nullptr) !=
        SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        release();
        throw DbError(message);
    }
}

RowFilter::~RowFilter() {
    release();
}

// Can run more than once, because each part is cleared after it is dropped.
void RowFilter::release() noexcept {
    if (m_statement)
        sqlite3_finalize(m_statement);
    m_statement = nullptr;
    if (!m_table.isEmpty())
        sqlite3_exec(m_db, ("DROP TABLE IF EXISTS temp." + m_table).constData(), nullptr, nullptr, nullptr);
    m_table.clear();
    if (!m_module.isEmpty())
        sqlite3_create_module_v2(m_db, m_module.constData(), nullptr, nullptr, nullptr);
    m_module.clear();
}

void RowFilter::select(const RowStore& chunk, RowId first, std::vector<RowId>& rows) {
    rows.clear();
    m_chunk = &chunk;
    m_first = first;
    // The reset lets the same statement run again on each call. Each SQLITE_ROW adds the scan row
    // that the cursor's position points to at that moment.
    sqlite3_reset(m_statement);
    int rc;
    while ((rc = sqlite3_step(m_statement)) == SQLITE_ROW) {
        if (m_position)
            rows.push_back(*m_position);
    }
    // The chunk is held only for the duration of the call, so afterwards the virtual table reads
    // as empty.
    m_chunk = nullptr;
    if (rc != SQLITE_DONE)
        Refuse(m_db);
}

} // namespace tp::db::files
