/*
 * Runs statements through Qt SQL on PostgreSQL, MySQL/MariaDB and ODBC connections and turns their
 * columns and values into the layer's types. Run executes under the command watchdog, preparing
 * first when the watchdog needs the statement handle. Fail turns every driver error into DbError,
 * or into DbConnectionError when the connection can take no further writes. QtSource reads a
 * forward-only result, describing each column through ColumnFromDriver and picking a conversion
 * for it with FixOf once, then applying it through Fixed to every row. QtStatement is prepared
 * once and then bound and executed repeatedly, while QtBoundValue and QtSqlLiteral shape values
 * for binding and for statement text.
 */
#include "QtSqlAccess.h"

#include "CommandWatchdog.h"
#include "DbError.h"
#include "PgCopy.h"
#include "Statement.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <algorithm>
#include <mysql.h>
#include <sql.h>
#include <sqlext.h>

namespace tp::db {

namespace {

// PostgreSQL type OIDs of the built-in types (fixed by the server's catalogue; libpq has no header for them).
namespace PgType {
constexpr int Bool = 16;
constexpr int Bytea = 17;
constexpr int Char = 18;
constexpr int Name = 19;
constexpr int Int8 = 20;
constexpr int Int2 = 21;
constexpr int Int4 = 23;
constexpr int Oid = 26;
constexpr int Float4 = 700;
constexpr int Float8 = 701;
constexpr int Money = 790;
constexpr int Bpchar = 1042;
constexpr int Varchar = 1043;
constexpr int Date = 1082;
constexpr int Time = 1083;
constexpr int Timestamp = 1114;
constexpr int TimestampTz = 1184;
constexpr int TimeTz = 1266;
constexpr int Numeric = 1700;
constexpr int Uuid = 2950;
} // namespace PgType

// The boolean type code some ODBC drivers report beside SQL_BIT; the ODBC headers do not name it.
constexpr int kOdbcBoolean = 16;

QString ErrorText(const QSqlError& e) {
    // The server's own message is preferred, and the driver's text is used only when the server
    // gave none.
    const QString db = e.databaseText().trimmed();
    return db.isEmpty() ? e.text().trimmed() : db;
}

// Whether an error ends every further write of the connection rather than refusing one statement's values:
// the connection is gone, or the server takes no writes (disk full, read-only).
bool StopsConnection(const QSqlError& e, const QSqlDatabase& db) {
    // A closed database, a connection-type error or a lost PostgreSQL connection stops the
    // connection whatever the error code.
    if (!db.isOpen() || e.type() == QSqlError::ConnectionError || PgConnectionLost(db))
        return true;
    const QString code = e.nativeErrorCode().trimmed();
    const QString driver = db.driverName();
    // Both drivers report SQLSTATE codes, so the same prefixes apply; 08006 matches 08, while
    // 25006 must match in full.
    if (driver == QLatin1String("QPSQL") || driver == QLatin1String("QODBC")) {
        // SQLSTATE classes: 08 connection, 53 insufficient resources (disk full, out of memory), 57 operator
        // intervention (server shut down, backend terminated), 58 system error; 25006 read-only transaction.
        for (const char* prefix : {"08", "53", "57", "58", "25006"}) {
            if (code.startsWith(QLatin1String(prefix)))
                return true;
        }
        return false;
    }
    if (driver == QLatin1String("QMYSQL"))
        return MysqlErrorStopsConnection(code.toInt());
    // Drivers other than the three named never stop the connection by code.
    return false;
}

[[noreturn]] void Fail(const QSqlError& e, const QSqlDatabase& db, bool timedOut, int timeout) {
    // A timeout that also left the connection unusable reports the timeout plus the watchdog's
    // grace; one that left it usable reports the plain timeout as an ordinary DbError.
    if (timedOut && StopsConnection(e, db))
        throw DbConnectionError(
            QStringLiteral("The server did not answer within %1 seconds; the connection was "
                           "closed (%2).")
                .arg(timeout + CommandWatchdog::kSilentServerGrace)
                .arg(ErrorText(e)));
    if (timedOut)
        throw DbError(
            QStringLiteral("The command timed out after %1 seconds (%2).").arg(timeout).arg(ErrorText(e)));
    QString text = ErrorText(e);
    // Run and QtStatement pass an empty QSqlError for a closed database, which gets this fixed
    // text.
    if (!db.isOpen() && text.isEmpty())
        text = QStringLiteral("The connection to the database is closed.");
    if (StopsConnection(e, db))
        throw DbConnectionError(text);
    throw DbError(text);
}

// Prepares and runs a query under the watchdog.
void Run(QSqlQuery& q, const QSqlDatabase& db, const QString& sql, CommandWatchdog* watchdog, int timeout) {
    if (!db.isOpen())
        Fail(QSqlError(), db, false, 0);
    // With no watchdog, or a timeout of zero or less, the query runs unguarded.
    if (!watchdog || timeout <= 0) {
        if (!q.exec(sql))
            Fail(q.lastError(), db, false, 0);
        return;
    }
    // A watchdog that needs no handle guards exec(sql) directly; the others need the statement
    // handle, which exists only after prepare, so the query is prepared before the scope starts.
    if (!watchdog->needsStatementHandle()) {
        WatchdogScope scope(watchdog, QVariant(), timeout);
        const bool ok = q.exec(sql);
        // The scope's result is handed to Fail as the timed-out flag, so a cancelled command reads
        // as a timeout rather than a plain error.
        const bool timedOut = scope.finish();
        if (!ok)
            Fail(q.lastError(), db, timedOut, timeout);
        return;
    }
    if (!q.prepare(sql))
        Fail(q.lastError(), db, false, 0);
    WatchdogScope scope(watchdog, q.result()->handle(), timeout);
    const bool ok = q.exec();
    const bool timedOut = scope.finish();
    if (!ok)
        Fail(q.lastError(), db, timedOut, timeout);
}

FieldType DecimalType(int precision) {
    // Precision 1 to 15 fits BCD; zero (unknown) or more than 15 digits becomes FMTBcd, so 18
    // digits gives FMTBcd.
    return precision > 0 && precision <= 15 ? FieldType::BCD : FieldType::FMTBcd;
}

void FromPostgres(ColumnInfo& c, const QSqlField& f) {
    switch (f.typeID()) {
    case PgType::Bool:
        c.type = FieldType::Boolean;
        break;
    case PgType::Int8:
        c.type = FieldType::LargeInt;
        break;
    case PgType::Int2:
        c.type = FieldType::SmallInt;
        break;
    case PgType::Int4:
        c.type = FieldType::Integer;
        break;
    case PgType::Oid:
        c.type = FieldType::LongWord;
        break;
    case PgType::Float4:
        c.type = FieldType::Single;
        break;
    case PgType::Float8:
        c.type = FieldType::Float;
        break;
    case PgType::Money:
        c.type = FieldType::Currency;
        break;
    case PgType::Numeric:
        // The field's length is read as the precision and its precision as the scale, so
        // numeric(10,2) gives precision 10, scale 2 and BCD; a numeric with no length gives
        // precision 0 and FMTBcd.
        c.precision = f.length() > 0 ? static_cast<int>(f.length()) : 0;
        c.scale = f.precision() > 0 ? f.precision() : 0;
        c.type = DecimalType(c.precision);
        break;
    case PgType::Varchar:
    case PgType::Name:
        c.type = FieldType::WideString;
        c.size = f.length() > 0 ? static_cast<int>(f.length()) : 0;
        // A varchar with no length limit reports no length and becomes a memo.
        if (c.size == 0)
            c.type = FieldType::WideMemo;
        break;
    case PgType::Bpchar:
    case PgType::Char:
        c.type = FieldType::FixedWideChar;
        // A char column reporting no length is taken as one character.
        c.size = f.length() > 0 ? static_cast<int>(f.length()) : 1;
        break;
    case PgType::Date:
        c.type = FieldType::Date;
        break;
    case PgType::Time:
    case PgType::TimeTz:
        c.type = FieldType::Time;
        break;
    case PgType::Timestamp:
    case PgType::TimestampTz:
        c.type = FieldType::DateTime;
        break;
    case PgType::Bytea:
        c.type = FieldType::Blob;
        break;
    case PgType::Uuid:
        c.type = FieldType::Guid;
        // 38 characters: the GUID's 36 with hyphens plus its two braces.
        c.size = 38;
        break;
    default:
        c.type = FieldType::WideMemo;
        break;
    }
}

void FromMysql(ColumnInfo& c, const QSqlField& f) {
    // Whether the driver delivers bytes is what separates BLOB and binary strings from their text
    // types.
    const bool binary = f.metaType().id() == QMetaType::QByteArray;
    const int len = static_cast<int>(f.length());
    switch (f.typeID()) {
    case MYSQL_TYPE_TINY:
        // A TINYINT of display length 1 is read as a boolean.
        c.type = len == 1 ? FieldType::Boolean : FieldType::ShortInt;
        break;
    case MYSQL_TYPE_SHORT:
        c.type = FieldType::SmallInt;
        break;
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
        c.type = FieldType::Integer;
        break;
    case MYSQL_TYPE_LONGLONG:
        // BIGINT UNSIGNED goes past the signed 64-bit range: an exact decimal.
        c.type = f.metaType().id() == QMetaType::ULongLong ? FieldType::FMTBcd : FieldType::LargeInt;
        // 20 digits hold the largest unsigned 64-bit value.
        c.precision = c.type == FieldType::FMTBcd ? 20 : 0;
        break;
    case MYSQL_TYPE_FLOAT:
        c.type = FieldType::Single;
        break;
    case MYSQL_TYPE_DOUBLE:
        c.type = FieldType::Float;
        break;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        c.scale = f.precision() > 0 ? f.precision() : 0;
        // The length counts a sign and, when there is a scale, the decimal point, so a length of
        // 12 with scale 2 gives precision 12 - 1 - 1 = 10.
        c.precision = len - 1 - (c.scale > 0 ? 1 : 0);
        c.type = DecimalType(c.precision);
        break;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        c.type = FieldType::Date;
        break;
    case MYSQL_TYPE_TIME:
        c.type = FieldType::Time;
        break;
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_DATETIME:
        c.type = FieldType::DateTime;
        break;
    case MYSQL_TYPE_YEAR:
        c.type = FieldType::SmallInt;
        break;
    case MYSQL_TYPE_BIT: // BIT(n): the driver gives its bytes, read as an unsigned number
        // BIT(1) is a boolean, and up to 63 bits fit LargeInt; BIT(64) needs a 20-digit decimal.
        c.type = len == 1 ? FieldType::Boolean : len < 64 ? FieldType::LargeInt : FieldType::FMTBcd;
        c.precision = c.type == FieldType::FMTBcd ? 20 : 0;
        break;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        c.type = binary ? FieldType::Blob : FieldType::WideMemo;
        break;
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
        c.type = binary ? FieldType::VarBytes : FieldType::WideString;
        // The length is divided by four bytes per character, so a reported 200 gives size 50.
        c.size = len > 0 ? len / 4 : 0;
        break;
    case MYSQL_TYPE_STRING:
        c.type = binary ? FieldType::Bytes : FieldType::FixedWideChar;
        c.size = len > 0 ? len / 4 : 0;
        break;
    default:
        c.type = binary ? FieldType::Blob : FieldType::WideMemo;
        break;
    }
}

void FromOdbc(ColumnInfo& c, const QSqlField& f) {
    const int len = static_cast<int>(f.length());
    switch (f.typeID()) {
    case SQL_CHAR:
    case SQL_WCHAR:
        c.type = FieldType::FixedWideChar;
        c.size = len;
        break;
    case SQL_VARCHAR:
    case SQL_WVARCHAR:
        // A length of 65535 or more, or none, makes a memo with size 0.
        c.type = len > 0 && len < 65535 ? FieldType::WideString : FieldType::WideMemo;
        c.size = c.type == FieldType::WideString ? len : 0;
        break;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
        c.type = FieldType::WideMemo;
        break;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        // The column size is the precision and the decimal digits are the scale.
        c.precision = len;
        c.scale = f.precision() > 0 ? f.precision() : 0;
        c.type = DecimalType(len);
        break;
    case SQL_INTEGER:
        c.type = FieldType::Integer;
        break;
    case SQL_SMALLINT:
        c.type = FieldType::SmallInt;
        break;
    case SQL_TINYINT:
        c.type = FieldType::ShortInt;
        break;
    case SQL_BIGINT:
        c.type = FieldType::LargeInt;
        break;
    case SQL_BIT:
    case kOdbcBoolean:
        c.type = FieldType::Boolean;
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        c.type = FieldType::Float;
        break;
    case SQL_REAL:
        c.type = FieldType::Single;
        break;
    case SQL_DATE:
    case SQL_TYPE_DATE:
        c.type = FieldType::Date;
        break;
    case SQL_TIME:
    case SQL_TYPE_TIME:
        c.type = FieldType::Time;
        break;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        c.type = FieldType::DateTime;
        break;
    case SQL_BINARY:
    case SQL_VARBINARY:
        c.type = FieldType::VarBytes;
        c.size = len;
        break;
    case SQL_LONGVARBINARY:
        c.type = FieldType::Blob;
        break;
    case SQL_GUID:
        c.type = FieldType::Guid;
        c.size = 38;
        break;
    default:
        c.type = FieldType::WideMemo;
        break;
    }
}

// How a driver's value of a column is made the layer's value.
enum class ValueFix {
    None,
    Unpad,    // a fixed-length text: the padding spaces the engine adds are no part of the value
    Bits,     // MariaDB BIT(n): the bytes, most significant first, as a number
    Unsigned, // an unsigned 64-bit integer, as decimal text
    Zoned,    // a moment (PostgreSQL timestamptz): its wall-clock time in the session's time zone
};

// Fixed-length text is checked first, so CHAR columns are unpadded on every engine; Bits precedes
// Unsigned, so a BIT column the driver delivers as unsigned is still read from its bytes.
ValueFix FixOf(Engine engine, const QSqlField& f, const ColumnInfo& c) {
    if (c.type == FieldType::FixedWideChar || c.type == FieldType::FixedChar)
        return ValueFix::Unpad;
    if (engine == Engine::PostgreSQL && f.typeID() == PgType::TimestampTz)
        return ValueFix::Zoned;
    if (engine == Engine::MySQL && f.typeID() == MYSQL_TYPE_BIT)
        return ValueFix::Bits;
    if (f.metaType().id() == QMetaType::ULongLong)
        return ValueFix::Unsigned;
    return ValueFix::None;
}

QVariant Fixed(const QVariant& v, ValueFix fix, const QTimeZone& zone, const QString& name) {
    // Nulls and invalid values pass unchanged, so no conversion turns a null into text.
    if (v.isNull() || !v.isValid())
        return v;
    switch (fix) {
    case ValueFix::None:
        break;
    case ValueFix::Zoned: {
        // The moment is moved into the session's zone, then its date and time are kept and
        // labelled UTC; 10:00 UTC in a +02:00 zone comes back as 12:00 marked UTC.
        QDateTime dt = v.toDateTime();
        if (dt.isValid())
            dt = dt.toTimeZone(zone);
        return QDateTime(dt.date(), dt.time(), Qt::UTC);
    }
    case ValueFix::Unpad: {
        QString text = v.toString();
        qsizetype n = text.size();
        // Only trailing spaces are dropped; leading ones stay.
        while (n > 0 && text.at(n - 1) == u' ')
            --n;
        text.truncate(n);
        return text;
    }
    case ValueFix::Bits: {
        // Without the raw bytes (see QtSource::rawBits) the driver's UTF-8 text gives back valid sequences
        // only.
        QByteArray bytes = v.toByteArray();
        if (v.typeId() == QMetaType::QString) {
            const QString text = v.toString();
            if (text.contains(QChar::ReplacementCharacter))
                throw DbError(
                    QStringLiteral("The MariaDB driver does not pass on the value of the BIT column "
                                   "\"%1\" exactly; select it as CAST(%1 AS UNSIGNED).")
                        .arg(name));
            bytes = text.toUtf8();
        }
        // Most significant byte first: each byte shifts the total left by eight, so bytes 0x01
        // 0x02 give 258.
        quint64 n = 0;
        for (const char b : std::as_const(bytes))
            n = (n << 8) | static_cast<unsigned char>(b);
        return QString::number(n);
    }
    case ValueFix::Unsigned:
        return QString::number(v.toULongLong());
    }
    return v;
}

class QtSource final : public RowSource {
public:
    QtSource(const QSqlDatabase& db, Engine engine, const QString& sql, CommandWatchdog* watchdog,
             int timeout, const QTimeZone& zone)
        : m_query(db), m_db(db), m_zone(zone) {
        m_query.setForwardOnly(true);
        // The statement runs in the constructor, so a failing one throws before any column is
        // described.
        Run(m_query, db, sql, watchdog, timeout);
        const QSqlRecord rec = m_query.record();
        for (int i = 0; i < rec.count(); ++i) {
            m_columns.append(ColumnFromDriver(engine, rec.field(i)));
            // The conversion is chosen once per column and reused for every row.
            m_fixes.push_back(FixOf(engine, rec.field(i), m_columns.back()));
        }
    }
    QList<ColumnInfo> columns() const override { return m_columns; }
    bool next(QVariantList& row) override {
        // A query with no result set and the end of the rows both return false, but an error
        // reported at that point is thrown instead of being taken for the end.
        if (!m_query.isActive() || !m_query.next()) {
            if (m_query.lastError().isValid())
                Fail(m_query.lastError(), m_db, false, 0);
            return false;
        }
        row.resize(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i) {
            const ValueFix fix = m_fixes[static_cast<std::size_t>(i)];
            QVariant value = m_query.value(i);
            // For a BIT value the server's raw bytes replace the driver's text when they can be
            // had; Fixed then reads whichever it got.
            if (fix == ValueFix::Bits && !value.isNull())
                value = rawBits(i, value);
            row[i] = fix == ValueFix::None ? value : Fixed(value, fix, m_zone, m_columns[i].name);
        }
        return true;
    }

private:
    // The bytes of a MariaDB BIT value as the server sent them: the driver turns them into UTF-8 text, which
    // loses bytes that are no UTF-8, so they are taken from the client library's copy of the current row.
    QVariant rawBits(int column, const QVariant& fallback) {
        const QVariant h = m_query.result()->handle();
        // Only a MySQL client result handle can be read, and any other handle type keeps the
        // driver's value.
        if (qstrcmp(h.typeName(), "st_mysql_res*") != 0 && qstrcmp(h.typeName(), "MYSQL_RES*") != 0)
            return fallback;
        MYSQL_RES* res = *static_cast<MYSQL_RES* const*>(h.constData());
        // The client copy is addressed by the query's current row number, and a row outside it
        // falls back.
        if (!res || m_query.at() < 0 || static_cast<my_ulonglong>(m_query.at()) >= mysql_num_rows(res))
            return fallback;
        // Seeking moves the client's cursor to the current row so that fetch_row and fetch_lengths
        // return that row's raw columns.
        mysql_data_seek(res, static_cast<my_ulonglong>(m_query.at()));
        const MYSQL_ROW raw = mysql_fetch_row(res);
        const unsigned long* lengths = mysql_fetch_lengths(res);
        if (!raw || !lengths || !raw[column])
            return fallback;
        // The byte count comes from lengths, so bytes after a zero byte are kept.
        return QByteArray(raw[column], static_cast<qsizetype>(lengths[column]));
    }

    QSqlQuery m_query;
    QSqlDatabase m_db;
    QList<ColumnInfo> m_columns;
    std::vector<ValueFix> m_fixes;
    QTimeZone m_zone;
};

// The type of the null a field of the type is bound as.
QMetaType NullTypeOf(FieldType type) {
    switch (StorageOf(type)) {
    case Storage::Int:
        // Booleans bind as a Bool null and other integers as a LongLong null; text, and any
        // storage not listed, as a QString null.
        return type == FieldType::Boolean ? QMetaType(QMetaType::Bool) : QMetaType(QMetaType::LongLong);
    case Storage::Float:
        return QMetaType(QMetaType::Double);
    case Storage::Date:
        return QMetaType(QMetaType::QDate);
    case Storage::Time:
        return QMetaType(QMetaType::QTime);
    case Storage::DateTime:
        return QMetaType(QMetaType::QDateTime);
    case Storage::Bytes:
        return QMetaType(QMetaType::QByteArray);
    case Storage::Text:
        break;
    }
    return QMetaType(QMetaType::QString);
}

class QtStatement final : public Statement {
public:
    QtStatement(const QSqlDatabase& db, const QString& sql, bool datesAsText, bool askInsertId,
                CommandWatchdog* watchdog, int timeout)
        : m_query(db), m_db(db), m_datesAsText(datesAsText), m_askInsertId(askInsertId), m_watchdog(watchdog),
          m_timeout(timeout) {
        m_query.setForwardOnly(true);
        if (!db.isOpen())
            Fail(QSqlError(), db, false, 0);
        // Preparing here gives execute a statement handle for the watchdog and lets one prepared
        // query be bound and run many times.
        if (!m_query.prepare(sql))
            Fail(m_query.lastError(), db, false, 0);
    }
    void bind(int index, const QVariant& value, FieldType type) override {
        m_query.bindValue(index, QtBoundValue(value, type, m_datesAsText));
    }
    qint64 execute() override {
        m_returned.clear();
        WatchdogScope scope(m_watchdog, m_query.result()->handle(), m_timeout);
        // On a closed database exec is skipped and Fail reports the query's last error.
        const bool ok = m_db.isOpen() && m_query.exec();
        const bool timedOut = scope.finish();
        if (!ok)
            Fail(m_query.lastError(), m_db, timedOut, m_timeout);
        const qint64 affected = m_query.numRowsAffected();
        if (m_askInsertId)
            m_lastId = m_query.lastInsertId();
        // A statement that returns rows, such as one with RETURNING, keeps only the first row's
        // values for returnedRow.
        if (m_query.isSelect() && m_query.next()) {
            const int n = m_query.record().count();
            for (int i = 0; i < n; ++i)
                m_returned.append(m_query.value(i));
        }
        // Finishing releases the result so the prepared query can be executed again.
        m_query.finish();
        // When the driver gives no count (negative) but a row came back, the statement counts as
        // touching one row; -1 with a returned row yields 1.
        return affected < 0 && !m_returned.isEmpty() ? 1 : affected;
    }
    QVariant lastInsertId() const override { return m_lastId; }
    bool returnedRow(QVariantList& row) override {
        if (m_returned.isEmpty())
            return false;
        row = m_returned;
        return true;
    }

private:
    QSqlQuery m_query;
    QSqlDatabase m_db;
    QVariantList m_returned;
    QVariant m_lastId;
    bool m_datesAsText;
    bool m_askInsertId;
    CommandWatchdog* m_watchdog;
    int m_timeout;
};

} // namespace

bool MysqlErrorStopsConnection(int code) {
    // Server gone away, lost connection, disk full, table full, read-only server or transaction.
    static const int codes[] = {2006, 2013, 2055, 1021, 1114, 1290, 1792, 1036, 1053, 1927};
    // Only membership in the list is checked.
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

ColumnInfo ColumnFromDriver(Engine engine, const QSqlField& field) {
    ColumnInfo c;
    c.name = field.name();
    c.required = field.requiredStatus() == QSqlField::Required;
    c.autoIncrement = field.isAutoValue();
    c.readOnly = field.isReadOnly();
    // Any engine other than PostgreSQL and MySQL is read by ODBC type codes.
    switch (engine) {
    case Engine::PostgreSQL:
        FromPostgres(c, field);
        break;
    case Engine::MySQL:
        FromMysql(c, field);
        break;
    default:
        FromOdbc(c, field);
        break;
    }
    return c;
}

std::unique_ptr<RowSource> QtSqlQuery(const QSqlDatabase& db, Engine engine, const QString& sql,
                                      CommandWatchdog* watchdog, int timeout, const QTimeZone& stampZone) {
    return std::make_unique<QtSource>(db, engine, sql, watchdog, timeout, stampZone);
}

void QtSqlExecute(const QSqlDatabase& db, const QString& sql, CommandWatchdog* watchdog, int timeout) {
    QSqlQuery q(db);
    Run(q, db, sql, watchdog, timeout);
}

QVariant QtBoundValue(const QVariant& value, FieldType type, bool datesAsText) {
    // An invalid value is bound as a null of the field's type, so the driver sees a typed null.
    if (!value.isValid())
        return QVariant(NullTypeOf(type));
    // With datesAsText, dates become ISO text and times HH:mm:ss, with milliseconds only when
    // nonzero (09:30:00 or 09:30:00.250). Date-times go through WallClockText.
    if (datesAsText) {
        switch (value.typeId()) {
        case QMetaType::QDate:
            return value.toDate().toString(Qt::ISODate);
        case QMetaType::QTime: {
            const QTime t = value.toTime();
            return t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
        }
        case QMetaType::QDateTime:
            return WallClockText(value.toDateTime());
        default:
            break;
        }
    }
    return value;
}

QString QtSqlLiteral(const QSqlDatabase& db, const QVariant& bound) {
    // As the driver writes a bound value into the statement it runs: a null string, byte string or moment
    // is NULL.
    bool null = bound.isNull();
    // A null QString, QByteArray or date/time value counts as null even when the QVariant holding
    // it is not, while an empty but not null string is formatted as a value.
    switch (bound.typeId()) {
    case QMetaType::QString:
        null = null || bound.toString().isNull();
        break;
    case QMetaType::QByteArray:
        null = null || bound.toByteArray().isNull();
        break;
    case QMetaType::QDate:
        null = null || bound.toDate().isNull();
        break;
    case QMetaType::QTime:
        null = null || bound.toTime().isNull();
        break;
    case QMetaType::QDateTime:
        null = null || bound.toDateTime().isNull();
        break;
    default:
        break;
    }
    QSqlField field(QString(), bound.metaType());
    if (null)
        field.clear();
    else
        field.setValue(bound);
    // The driver's own formatValue quotes and escapes the value, and writes a cleared field as
    // NULL.
    return db.driver()->formatValue(field);
}

std::unique_ptr<Statement> QtSqlPrepare(const QSqlDatabase& db, const QString& sql, bool datesAsText,
                                        bool askInsertId, CommandWatchdog* watchdog, int timeout) {
    return std::make_unique<QtStatement>(db, sql, datesAsText, askInsertId, watchdog, timeout);
}

} // namespace tp::db
