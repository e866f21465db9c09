#pragma once
// Results and prepared writes through a Qt SQL driver (PostgreSQL, MySQL/MariaDB, ODBC), with the column
// types read from each driver's native type codes.

#include "Engine.h"
#include "FieldType.h"
#include "RowSource.h"

#include <QSqlDatabase>
#include <QSqlField>
#include <QTimeZone>

namespace tp::db {

class Statement;

// The field type of a driver column (native type code, length and precision as the driver reports them).
ColumnInfo ColumnFromDriver(Engine engine, const QSqlField& field);
class CommandWatchdog;

// With a watchdog, statements are cancelled when they run past the time-out (seconds).
// stampZone: the session's time zone, in which values with a time zone (PostgreSQL timestamptz) are read
// as wall-clock values, as the server writes and reads them in text.
std::unique_ptr<RowSource> QtSqlQuery(const QSqlDatabase& db, Engine engine, const QString& sql,
                                      CommandWatchdog* watchdog = nullptr, int timeout = 0,
                                      const QTimeZone& stampZone = QTimeZone::utc());
// Runs one command; throws DbError with the provider's message.
void QtSqlExecute(const QSqlDatabase& db, const QString& sql, CommandWatchdog* watchdog = nullptr,
                  int timeout = 0);
// Whether a MariaDB/MySQL error code ends every further write of the connection rather than refusing one
// statement's values: the connection is gone, or the server takes no writes (disk or table full, read-only).
bool MysqlErrorStopsConnection(int code);
// datesAsText: dates, times and date-times are bound as ISO text (SQLite keeps them so);
// askInsertId: the driver reports generated keys.
std::unique_ptr<Statement> QtSqlPrepare(const QSqlDatabase& db, const QString& sql, bool datesAsText,
                                        bool askInsertId, CommandWatchdog* watchdog = nullptr,
                                        int timeout = 0);
// The value a prepared statement binds for a value of a field of the type (null: invalid).
QVariant QtBoundValue(const QVariant& value, FieldType type, bool datesAsText);
// A bound value written as an SQL literal, as the database's driver writes it into a prepared statement it
// runs (PostgreSQL: EXECUTE with the values).
QString QtSqlLiteral(const QSqlDatabase& db, const QVariant& bound);

} // namespace tp::db
