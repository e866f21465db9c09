#include "PgCopy.h"

#include "BulkText.h"
#include "CommandWatchdog.h"
#include "DbError.h"
#include "RowStore.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QTime>

#include <cmath>

#include <libpq-fe.h>

namespace tp::db {

namespace {

PGconn* ConnectionOf(const QSqlDatabase& db) {
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    // The driver registers the handle under the name of the struct behind PGconn.
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(h.constData());
}

QString ServerMessage(PGconn* con, PGresult* result) {
    QString text = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(con)).trimmed();
    return text.isEmpty() ? QStringLiteral("The server refused the rows.") : text;
}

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

bool PgConnectionLost(const QSqlDatabase& db) {
    PGconn* con = ConnectionOf(db);
    return con && PQstatus(con) == CONNECTION_BAD;
}

int PgSocket(const QSqlDatabase& db) {
    PGconn* con = ConnectionOf(db);
    return con ? PQsocket(con) : -1;
}

bool PgCopy::Available(const QSqlDatabase& db) {
    return ConnectionOf(db) != nullptr;
}

PgCopy::PgCopy(const QSqlDatabase& db, const QString& target, const QStringList& columns,
               CommandWatchdog* watchdog, int timeout)
    : m_db(db), m_command(QStringLiteral("COPY %1 (%2) FROM STDIN").arg(target, columns.join(u',')).toUtf8()),
      m_watchdog(watchdog), m_timeout(timeout) {}

PgCopy::~PgCopy() {
    abandon();
}

void PgCopy::appendValue(const QVariant& value, FieldType type) {
    if (!value.isValid() || value.isNull()) {
        m_data += "\\N";
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        m_data += value.toBool() ? "t" : "f";
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        if (type == FieldType::Boolean)
            m_data += value.toLongLong() ? "t" : "f";
        else
            m_data += QByteArray::number(value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        appendDouble(value.toDouble());
        return;
    case QMetaType::QDate:
        m_data += value.toDate().toString(Qt::ISODate).toLatin1();
        return;
    case QMetaType::QTime:
        m_data +=
            value.toTime()
                .toString(value.toTime().msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"))
                .toLatin1();
        return;
    case QMetaType::QDateTime: {
        m_data += WallClockText(value.toDateTime()).toLatin1();
        return;
    }
    case QMetaType::QByteArray:
        m_data += "\\\\x";
        m_data += value.toByteArray().toHex();
        return;
    default:
        AppendBackslashEscaped(m_data, value.toString().toUtf8(), false);
        return;
    }
}

PGconn* PgCopy::connection() const {
    PGconn* con = ConnectionOf(m_db);
    if (!con)
        throw DbError(QStringLiteral("The connection is not a PostgreSQL connection."));
    return con;
}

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
        case Storage::DateTime: {
            char text[24];
            const int n = StoredWallClockUtf8(store.intAt(row, col), text);
            if (n >= 0) {
                m_data.append(text, n);
                break;
            }
            appendValue(store.value(row, col), store.type(col));
            break;
        }
        default:
            appendValue(store.value(row, col), store.type(col));
            break;
        }
    }
    m_data += '\n';
    ++m_rows;
}

bool PgCopy::put(PGconn* con) {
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
    m_failure.clear();
    m_failureState.clear();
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
    m_open = true;
}

void PgCopy::send() {
    PGconn* con = connection();
    WatchdogScope watch(m_watchdog, QVariant(), m_timeout);
    const bool sent = put(con);
    const bool timedOut = watch.finish();
    if (!sent || timedOut) {
        const QString message = timedOut ? QStringLiteral("The server did not answer within %1 seconds; the "
                                                          "connection was closed.")
                                               .arg(m_timeout + CommandWatchdog::kSilentServerGrace)
                                         : ServerMessage(con, nullptr);
        abandon();
        throw DbConnectionError(message);
    }
}

void PgCopy::end(const char* error) {
    PGconn* con = connection();
    m_open = false;
    const auto noteFailure = [&](PGresult* failed) {
        if (!m_failure.isEmpty())
            return;
        m_failure = ServerMessage(con, failed);
        m_failureState = StateOf(failed);
    };
    WatchdogScope watch(m_watchdog, QVariant(), m_timeout);
    bool sent = error != nullptr || put(con);
    if (!sent)
        noteFailure(nullptr);
    if (PQputCopyEnd(con, error ? error : (sent ? nullptr : "the rows could not be sent")) != 1)
        noteFailure(nullptr);
    PGresult* result = nullptr;
    while ((result = PQgetResult(con)) != nullptr) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            noteFailure(result);
        PQclear(result);
        if (PQstatus(con) == CONNECTION_BAD)
            break;
    }
    m_data.clear();
    m_rows = 0;
    if (watch.finish())
        throw DbConnectionError(
            QStringLiteral("The server did not answer within %1 seconds; the connection was closed (%2).")
                .arg(m_timeout + CommandWatchdog::kSilentServerGrace)
                .arg(m_failure));
}

void PgCopy::finish() {
    if (!m_open)
        begin();
    end(nullptr);
    if (!m_failure.isEmpty())
        Refuse(connection(), m_failureState, m_failure);
}

void PgCopy::abandon() noexcept {
    if (!m_open)
        return;
    try {
        end("abandoned");
    } catch (const std::exception&) {
    }
}

} // namespace tp::db
