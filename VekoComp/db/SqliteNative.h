#pragma once
// Direct use of the SQLite handle behind a QSQLITE connection: result rows read straight into the row store,
// prepared writes, command time-outs, and the types read from declared column types.

#include "CommandClock.h"
#include "FieldType.h"
#include "RowStore.h"

#include <QVariant>
#include <memory>

class QSqlDatabase;
struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_context;

namespace tp::db {

class RowSource;
class Statement;

sqlite3* SqliteHandle(const QSqlDatabase& db);
// Interrupts a statement of the handle when the connection's command time runs out.
void SqliteInstallTimeout(sqlite3* handle, const CommandClock* clock);
std::unique_ptr<RowSource> SqliteQuery(sqlite3* handle, const QString& sql, CommandClock& clock);
std::unique_ptr<Statement> SqlitePrepare(sqlite3* handle, const QString& sql, CommandClock& clock);
void SqliteExecute(sqlite3* handle, const QString& sql, CommandClock& clock);

// Where a value goes in SQLite: a statement's parameter (statement, index from 1) or a function's result
// (context), such as a virtual table's column.
struct SqliteSlot {
    sqlite3_stmt* statement = nullptr;
    int index = 0;
    sqlite3_context* context = nullptr;
    void null() const;
    void integer(qint64 v) const;
    void real(double v) const;
    // lasting: the bytes stay as they are until the value has been used.
    void text(const char* data, std::size_t size, bool lasting) const;
    void blob(const char* data, std::size_t size, bool lasting) const;
};
// A stored cell as SQLite is given it (dates and times as the text the layer reads back), or a value.
void SqlitePutCell(const SqliteSlot& slot, const RowStore& store, RowId row, int col);
void SqlitePutValue(const SqliteSlot& slot, const QVariant& value);

} // namespace tp::db
