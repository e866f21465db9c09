#pragma once
// Writes rows into a PostgreSQL table with COPY ... FROM STDIN (text format) on the connection of a
// QSqlDatabase of the native PostgreSQL driver: one round trip for a whole batch of inserts.

#include "RowStore.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

#include <vector>

struct pg_conn;
struct pg_result;

namespace tp::db {

// The native connection of a QSqlDatabase of the PostgreSQL driver; null for any other.
::pg_conn* PgConnectionOf(const QSqlDatabase& db);
// The same, throwing DbError for any other.
::pg_conn* PgConnectionIn(const QSqlDatabase& db);
// Throws the server's refusal of a command (the result, which it frees): DbConnectionError where it ends
// every further write (connection lost, disk full, server shut down, read-only transaction), else DbError.
[[noreturn]] void PgRefuse(::pg_conn* con, ::pg_result* result);

// Whether the database is a connection of the native PostgreSQL driver whose link to the server is lost.
bool PgConnectionLost(const QSqlDatabase& db);
// The socket of a connection of the native PostgreSQL driver; -1 for any other.
int PgSocket(const QSqlDatabase& db);

class CommandWatchdog;

class PgCopy {
public:
    // Whether the database's driver gives access to its PostgreSQL connection.
    static bool Available(const QSqlDatabase& db);

    // target: the quoted table name; columns: the quoted column names, in the order of the values. The
    // watchdog (when given) bounds each wait for the server to the time-out in seconds.
    PgCopy(const QSqlDatabase& db, const QString& target, const QStringList& columns,
           CommandWatchdog* watchdog = nullptr, int timeout = 0);
    // A COPY still open is abandoned: the server takes none of its rows.
    ~PgCopy();
    PgCopy(const PgCopy&) = delete;
    PgCopy& operator=(const PgCopy&) = delete;

    // Adds one row from the cells of a store, in the order of the columns (cols: the store's columns).
    void addStoredRow(const RowStore& store, RowId row, const std::vector<int>& cols);

    // Starts the COPY; the connection runs nothing else until finish() or abandon(). Throws DbError with the
    // server's message when the table refuses it.
    void begin();
    // Passes the rows added since the last call to the server, which takes them in while the next ones are
    // made; throws DbConnectionError when they cannot be sent.
    void send();
    // Ends the COPY; throws DbError with the server's message when the table refused one of the rows.
    void finish();
    // Ends the COPY so that the server takes none of its rows; never throws.
    void abandon() noexcept;

private:
    // Passes the rows added so far to the connection; false when they could not be sent.
    bool put(::pg_conn* con);
    ::pg_conn* connection() const;
    // The server's refusal of the rows: its message (empty: none) and SQLSTATE.
    struct Refusal {
        QString message;
        QByteArray state;
    };
    // Ends the COPY with the error text (none: as written) and collects the server's answer.
    Refusal end(const char* error);

    void appendDouble(double d);

    QSqlDatabase m_db;
    QByteArray m_command;
    QByteArray m_data;
    CommandWatchdog* m_watchdog;
    int m_timeout;
    bool m_open = false;
};

} // namespace tp::db
