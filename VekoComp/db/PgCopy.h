#pragma once
// Writes rows into a PostgreSQL table with COPY ... FROM STDIN (text format) on the connection of a
// QSqlDatabase of the native PostgreSQL driver: one round trip for a whole batch of inserts.

#include "FieldType.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

struct pg_conn;

namespace tp::db {

// Whether the database is a connection of the native PostgreSQL driver whose link to the server is lost.
bool PgConnectionLost(const QSqlDatabase& db);
// The socket of a connection of the native PostgreSQL driver; -1 for any other.
int PgSocket(const QSqlDatabase& db);

class CommandWatchdog;

class PgCopy {
public:
    // Whether the database's driver gives access to its PostgreSQL connection.
    static bool Available(const QSqlDatabase& db);

    // target: the quoted table name; columns: the quoted column names, in the order of the values.
    PgCopy(const QSqlDatabase& db, const QString& target, const QStringList& columns);

    // Adds one row; values are in the order of the columns, an invalid or null QVariant is NULL.
    void addRow(const std::vector<QVariant>& values, const std::vector<FieldType>& types);
    int rows() const { return m_rows; }
    // Sends the rows; throws DbError with the server's message when the table refuses one of them. The
    // watchdog (when given) bounds the wait for the server to the time-out in seconds. `more`, when given,
    // adds further rows once the ones added so far are on their way, and returns false when it added none:
    // the server takes in the rows sent while the next ones are made.
    void send(CommandWatchdog* watchdog = nullptr, int timeout = 0, const std::function<bool()>& more = {});

private:
    // Passes the rows added so far to the connection; false when they could not be sent.
    bool put(::pg_conn* con);

    void appendValue(const QVariant& value, FieldType type);
    void appendEscaped(QByteArrayView text);

    QSqlDatabase m_db;
    QByteArray m_command;
    QByteArray m_data;
    int m_rows = 0;
};

} // namespace tp::db
