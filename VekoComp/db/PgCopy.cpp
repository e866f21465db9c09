/*
 * Streams rows into PostgreSQL through libpq's COPY FROM STDIN. Rows are appended as text lines to
 * m_data, begin starts the COPY, send passes the buffer on in chunks, and finish or abandon ends
 * it and collects the server's answer. m_open marks the span from a successful begin to the end,
 * and the destructor abandons a COPY still open. Each wait on the server is bracketed by a
 * WatchdogScope, and a time-out becomes a DbConnectionError.
 */
#include "PgCopy.h"

#include "BulkText.h"
#include "CommandWatchdog.h"
#include "DbError.h"
#include "RowStore.h"

#include <QLocale>
#include <QSqlDriver>

#include <cmath>

#include <libpq-fe.h>

namespace tp::db {

PGconn* PgConnectionOf(const QSqlDatabase& db) {
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    // The driver registers the handle under the name of the struct behind PGconn.
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(h.constData());
}

PGconn* PgConnectionIn(const QSqlDatabase& db) {
    PGconn* con = PgConnectionOf(db);
    if (!con)
        throw DbError(QStringLiteral("The connection is not a PostgreSQL connection."));
    return con;
}

namespace {

// Uses the result's message, or the connection's when there is no result; an empty text becomes a
// fixed message.
QString ServerMessage(PGconn* con, PGresult* result) {
    QString text = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(con)).trimmed();
    return text.isEmpty() ? QStringLiteral("The server refused the rows.") : text;
}

// Empty when there is no result or it carries no SQLSTATE, which leaves Refuse to decide by the
// connection status alone.
QByteArray StateOf(PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return QByteArray(state ? state : "");
}

// A refusal of the rows, or (connection lost, disk full, server shut down: SQLSTATE classes 08, 53, 57, 58,
// read-only transaction 25006) of every further write.
[[noreturn]] void Refuse(PGconn* con, const QByteArray& state, const QString& message) {
    if (PQstatus(con) == CONNECTION_BAD || state.startsWith("08") || state.startsWith("53") ||
        state.startsWith("57") || state.startsWith("58") || state == "25006")
        throw DbConnectionError(message);
    throw DbError(message);
}

} // namespace

void PgRefuse(PGconn* con, PGresult* result) {
    const QString message = ServerMessage(con, result);
    const QByteArray state = StateOf(result);
    // Message and state are copied out first because PQclear frees the result they were read from.
    PQclear(result);
    Refuse(con, state, message);
}

bool PgConnectionLost(const QSqlDatabase& db) {
    PGconn* con = PgConnectionOf(db);
    return con && PQstatus(con) == CONNECTION_BAD;
}

int PgSocket(const QSqlDatabase& db) {
    PGconn* con = PgConnectionOf(db);
    return con ? PQsocket(con) : -1;
}

bool PgCopy::Available(const QSqlDatabase& db) {
    return PgConnectionOf(db) != nullptr;
}

PgCopy::PgCopy(const QSqlDatabase& db, const QString& target, const QStringList& columns,
               CommandWatchdog* watchdog, int timeout)
    : m_db(db), m_command(QStringLiteral("COPY %1 (%2) FROM STDIN").arg(target, columns.join(u',')).toUtf8()),
      m_watchdog(watchdog), m_timeout(timeout) {}

PgCopy::~PgCopy() {
    abandon();
}

PGconn* PgCopy::connection() const {
    return PgConnectionIn(m_db);
}

// NaN and the infinities use the spellings PostgreSQL's float input accepts; any other value is
// written as the shortest text that reads back as the same double.
void PgCopy::appendDouble(double d) {
    if (std::isnan(d))
        m_data += "NaN";
    else if (std::isinf(d))
        m_data += d > 0 ? "Infinity" : "-Infinity";
    else
        m_data += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
}

void PgCopy::addStoredRow(const RowStore& store, RowId row, const std::vector<int>& cols) {
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (i)
            m_data += '\t';
        const int col = cols[i];
        if (store.isNull(row, col)) {
            m_data += "\\N";
            continue;
        }
        switch (store.storage(col)) {
        case Storage::Int: {
            const std::int64_t v = store.intAt(row, col);
            if (store.type(col) == FieldType::Boolean) {
                // Booleans go as t or f, text that PostgreSQL's boolean input reads.
                m_data += v ? 't' : 'f';
            } else {
                AppendInteger(m_data, v);
            }
            break;
        }
        case Storage::Float:
            appendDouble(store.floatAt(row, col));
            break;
        case Storage::Text: {
            const auto [data, size] = store.rawAt(row, col);
            AppendBackslashEscaped(m_data, QByteArrayView(data, static_cast<qsizetype>(size)), false);
            break;
        }
        case Storage::Date:
        case Storage::Time:
        case Storage::DateTime:
            AppendStoredMoment(m_data, store, row, col);
            break;
        case Storage::Bytes:
            // COPY's own unescaping turns the doubled backslash into one, leaving bytea hex input.
            // For example, bytes 01 AB go out as two backslashes followed by x01ab and are read as
            // \x01ab.
            m_data += "\\\\x";
            m_data += store.bytesAt(row, col).toHex();
            break;
        }
    }
    m_data += '\n';
}

bool PgCopy::put(PGconn* con) {
    // PQputCopyData takes an int length, so the buffer goes in 1 MiB pieces: 2.5 MiB is sent as 1,
    // 1 and 0.5 MiB. The first failed piece stops the loop, and the buffer is emptied either way.
    constexpr qsizetype chunk = 1 << 20;
    bool sent = true;
    for (qsizetype pos = 0; sent && pos < m_data.size(); pos += chunk) {
        const auto n = static_cast<int>(std::min(chunk, m_data.size() - pos));
        sent = PQputCopyData(con, m_data.constData() + pos, n) == 1;
    }
    m_data.resize(0);
    return sent;
}

void PgCopy::begin() {
    PGconn* con = connection();
    WatchdogScope watch(m_watchdog, QVariant(), m_timeout);
    PGresult* result = PQexec(con, m_command.constData());
    if (PQresultStatus(result) != PGRES_COPY_IN) {
        const QString message = ServerMessage(con, result);
        const QByteArray state = StateOf(result);
        PQclear(result);
        // A COPY refused at its start leaves the connection in its former state.
        while ((result = PQgetResult(con)) != nullptr)
            PQclear(result);
        Refuse(con, state, message);
    }
    PQclear(result);
    // Set only once the server answered COPY_IN, so abandon and the destructor end only a COPY
    // that was actually opened.
    m_open = true;
}

void PgCopy::send() {
    PGconn* con = connection();
    WatchdogScope watch(m_watchdog, QVariant(), m_timeout);
    const bool sent = put(con);
    const bool timedOut = watch.finish();
    // Either failure leaves the COPY unusable, so it is ended as abandoned before the connection
    // error is thrown.
    if (!sent || timedOut) {
        const QString message = timedOut ? QStringLiteral("The server did not answer within %1 seconds; the "
                                                          "connection was closed.")
                                               .arg(m_timeout + CommandWatchdog::kSilentServerGrace)
                                         : ServerMessage(con, nullptr);
        abandon();
        throw DbConnectionError(message);
    }
}

PgCopy::Refusal PgCopy::end(const char* error) {
    PGconn* con = connection();
    // Cleared before anything can throw, so an abandon after an exception does not end the COPY a
    // second time.
    m_open = false;
    Refusal refusal;
    // Keeps only the first failure, and that one is reported.
    const auto noteFailure = [&](PGresult* failed) {
        if (!refusal.message.isEmpty())
            return;
        refusal.message = ServerMessage(con, failed);
        refusal.state = StateOf(failed);
    };
    WatchdogScope watch(m_watchdog, QVariant(), m_timeout);
    // With an error text the buffered rows are not sent at all. A failed send ends the COPY with a
    // failure text, so the server takes none of what arrived.
    bool sent = error != nullptr || put(con);
    if (!sent)
        noteFailure(nullptr);
    if (PQputCopyEnd(con, error ? error : (sent ? nullptr : "the rows could not be sent")) != 1)
        noteFailure(nullptr);
    PGresult* result = nullptr;
    // Reads results until libpq returns null; each result other than COMMAND_OK is noted, and a
    // broken connection stops the loop.
    while ((result = PQgetResult(con)) != nullptr) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            noteFailure(result);
        PQclear(result);
        if (PQstatus(con) == CONNECTION_BAD)
            break;
    }
    m_data.clear();
    // A fired watchdog outweighs any refusal, whose message is carried inside the connection
    // error.
    if (watch.finish())
        throw DbConnectionError(
            QStringLiteral("The server did not answer within %1 seconds; the connection was closed (%2).")
                .arg(m_timeout + CommandWatchdog::kSilentServerGrace)
                .arg(refusal.message));
    return refusal;
}

void PgCopy::finish() {
    const Refusal refusal = end(nullptr);
    if (!refusal.message.isEmpty())
        Refuse(connection(), refusal.state, refusal.message);
}

// The error text makes the server fail the COPY, so none of its rows are kept. Exceptions derived
// from std::exception are swallowed to keep the noexcept promise.
void PgCopy::abandon() noexcept {
    if (!m_open)
        return;
    try {
        end("abandoned");
    } catch (const std::exception&) {
    }
}

} // namespace tp::db
