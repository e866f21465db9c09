#pragma once
// Direct use of the SQLite handle behind a QSQLITE connection: result rows read straight into the row store,
// prepared writes, command time-outs, and the types read from declared column types.

#include "CommandClock.h"
#include "FieldType.h"
#include "RowStore.h"

#include <memory>

class QSqlDatabase;
struct sqlite3;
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

// A stored cell as the result of a function (a virtual table's column), as a statement's parameter is given
// it: dates and times as the text the layer reads back.
void SqliteResultCell(sqlite3_context* context, const RowStore& store, RowId row, int col);

} // namespace tp::db
