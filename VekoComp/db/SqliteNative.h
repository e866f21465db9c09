#pragma once
// Direct use of the SQLite handle behind a QSQLITE connection: result rows read straight into the row store,
// prepared writes, command time-outs, and the types read from declared column types.

#include "CommandClock.h"
#include "FieldType.h"

#include <memory>

class QSqlDatabase;
struct sqlite3;

namespace tp::db {

class RowSource;
class Statement;

sqlite3* SqliteHandle(const QSqlDatabase& db);
// Interrupts a statement of the handle when the connection's command time runs out.
void SqliteInstallTimeout(sqlite3* handle, const CommandClock* clock);
std::unique_ptr<RowSource> SqliteQuery(sqlite3* handle, const QString& sql, CommandClock& clock);
std::unique_ptr<Statement> SqlitePrepare(sqlite3* handle, const QString& sql, CommandClock& clock);
void SqliteExecute(sqlite3* handle, const QString& sql, CommandClock& clock);

} // namespace tp::db
