/*
 * Sends rows to a MariaDB table in one LOAD DATA LOCAL INFILE statement. addStoredRow appends
 * tab-separated, backslash-escaped lines to a buffer and counts them. send then installs
 * client-library callbacks that hand that buffer to the server while the statement runs. Outside
 * send the callbacks are installed with no stream, so a file request made then fails with an
 * error. The native MYSQL handle is taken from the Qt driver's handle each time it is needed, and
 * a connection of any other driver gives null.
 */
#include "MysqlLoad.h"

#include "BulkText.h"
#include "DbError.h"
#include "QtSqlAccess.h"
#include "RowStore.h"

#include <QLocale>
#include <QSqlDriver>

#include <cmath>
#include <cstring>

#include <errmsg.h>
#include <mysql.h>

namespace tp::db {

namespace {

// Null unless the driver's handle carries a MYSQL pointer under one of the two type names checked;
// the pointer itself is read out of the variant's storage.
MYSQL* ConnectionOf(const QSqlDatabase& db) {
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || (qstrcmp(h.typeName(), "MYSQL*") != 0 && qstrcmp(h.typeName(), "st_mysql*") != 0))
        return nullptr;
    return *static_cast<MYSQL* const*>(h.constData());
}

// The text the server reads, handed out by the client library's calls below.
struct Stream {
    const QByteArray* data = nullptr;
    qsizetype pos = 0;
};

// The client library passes in the user data given to mysql_set_local_infile_handler. When that is
// null, the nonzero return fails the request, and the null handle left behind makes StreamError
// pick the message for a file the server was not given.
int OpenStream(void** handle, const char*, void* userData) {
    *handle = userData;
    return userData ? 0 : 1;
}

// Called until it returns 0, and each call copies what fits from the read position: 100 bytes read
// through a 64-byte buffer come as 64, then 36, then 0, which ends the file.
int ReadStream(void* handle, char* buffer, unsigned int length) {
    auto* stream = static_cast<Stream*>(handle);
    const qsizetype n = std::min<qsizetype>(length, stream->data->size() - stream->pos);
    std::memcpy(buffer, stream->data->constData() + stream->pos, static_cast<std::size_t>(n));
    stream->pos += n;
    return static_cast<int>(n);
}

// Nothing to free, since the Stream lives on send's stack.
void CloseStream(void*) {}

int StreamError(void* handle, char* message, unsigned int length) {
    std::snprintf(message, length, "%s",
                  handle ? "the rows could not be read" : "the server asked for a file it was not given");
    return CR_UNKNOWN_ERROR;
}

} // namespace

bool MysqlLoad::Available(const QSqlDatabase& db) {
    return ConnectionOf(db) != nullptr;
}

void MysqlLoad::RefuseFileRequests(const QSqlDatabase& db) {
    if (MYSQL* con = ConnectionOf(db))
        mysql_set_local_infile_handler(con, OpenStream, ReadStream, CloseStream, StreamError, nullptr);
}

MysqlLoad::MysqlLoad(const QSqlDatabase& db, const QString& target, const QStringList& columns)
    : m_db(db),
      m_command(QStringLiteral("LOAD DATA LOCAL INFILE 'tallyport-rows' INTO TABLE %1 CHARACTER SET "
                               "utf8mb4 FIELDS TERMINATED BY '\\t' ESCAPED BY '\\\\' LINES "
                               "TERMINATED BY '\\n' (%2)")
                    .arg(target, columns.join(u','))
                    .toUtf8()) {}

bool MysqlLoad::addStoredRow(const RowStore& store, RowId row, const std::vector<int>& cols) {
    const qsizetype start = m_data.size();
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (i)
            m_data += '\t';
        if (!appendCell(store, row, cols[i])) {
            // A row refused halfway is cut back to where it began, so the buffer holds only whole
            // lines and m_rows still matches them.
            m_data.truncate(start);
            return false;
        }
    }
    m_data += '\n';
    ++m_rows;
    return true;
}

bool MysqlLoad::appendCell(const RowStore& store, RowId row, int col) {
    if (store.isNull(row, col)) {
        m_data += "\\N";
        return true;
    }
    switch (store.storage(col)) {
    case Storage::Int: {
        const std::int64_t v = store.intAt(row, col);
        if (store.type(col) == FieldType::Boolean)
            m_data += v ? '1' : '0';
        else
            AppendInteger(m_data, v);
        return true;
    }
    case Storage::Float: {
        const double d = store.floatAt(row, col);
        // A NaN or an infinity has no text that loads the way an insert would write it, so the
        // whole row is refused.
        if (!std::isfinite(d))
            return false;
        m_data += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        return true;
    }
    case Storage::Text: {
        const auto [data, size] = store.rawAt(row, col);
        AppendBackslashEscaped(m_data, QByteArrayView(data, static_cast<qsizetype>(size)), true);
        return true;
    }
    case Storage::Date:
    case Storage::Time:
    case Storage::DateTime:
        AppendStoredMoment(m_data, store, row, col);
        return true;
    case Storage::Bytes:
        return false;
    }
    // Reached only for a storage value outside the cases above.
    return false;
}

MysqlLoad::Outcome MysqlLoad::send() {
    MYSQL* con = ConnectionOf(m_db);
    if (!con)
        throw DbError(QStringLiteral("The connection is not a MariaDB connection."));
    Stream stream{&m_data, 0};
    // The stream is installed for this one query only and removed right after, before the error is
    // looked at, so any later file request is refused again.
    mysql_set_local_infile_handler(con, OpenStream, ReadStream, CloseStream, StreamError, &stream);
    const int failed =
        mysql_real_query(con, m_command.constData(), static_cast<unsigned long>(m_command.size()));
    mysql_set_local_infile_handler(con, OpenStream, ReadStream, CloseStream, StreamError, nullptr);
    if (failed) {
        const unsigned int code = mysql_errno(con);
        // Not allowed (1148), the capability disabled on the server (4166), refused by the client (2068).
        if (code == 1148 || code == 4166 || code == 2068)
            return Outcome::NotTaken;
        const QString message = QString::fromUtf8(mysql_error(con));
        if (MysqlErrorStopsConnection(static_cast<int>(code)))
            throw DbConnectionError(message);
        throw DbError(message);
    }
    // The rows count as taken whole only when the affected-row count equals the rows added and the
    // server gave no warnings; any shortfall or warning yields NotAsGiven.
    const bool whole =
        mysql_affected_rows(con) == static_cast<my_ulonglong>(m_rows) && mysql_warning_count(con) == 0;
    // The buffer and the count are reset only after the statement ran; on NotTaken or a throw the
    // added rows stay in the buffer.
    m_data.clear();
    m_rows = 0;
    return whole ? Outcome::Loaded : Outcome::NotAsGiven;
}

} // namespace tp::db
