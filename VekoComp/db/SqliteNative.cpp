/*
 * Talks to SQLite through the raw handle of a Qt QSQLITE connection instead of the Qt query
 * classes. SqliteQuery wraps a prepared statement in a row source that steps it once up front,
 * takes column types from declared types or the first row's values, and copies each row into
 * variants or straight into a RowStore. SqlitePrepare gives a reusable statement whose parameters
 * come from variants or stored cells, and SqliteExecute runs every statement of a text in turn.
 * Each of them restarts the shared CommandClock before work, which the progress handler installed
 * by SqliteInstallTimeout reads to interrupt a statement, and every SQLite failure leaves through
 * Fail as a thrown error.
 */
#include "SqliteNative.h"

#include "DbError.h"
#include "RowSource.h"
#include "Statement.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <optional>
#include <sqlite3.h>
#include <string>

namespace tp::db {

namespace {

// Always throws. An interruption is reported as the command time-out, with the clock's timeout in
// the message. Masking with 0xff keeps the primary result code, so an extended code such as
// SQLITE_IOERR_READ still selects DbConnectionError for storage, memory and opening failures;
// every other code becomes a plain DbError with SQLite's message.
[[noreturn]] void Fail(sqlite3* h, const CommandClock& clock) {
    const int code = sqlite3_errcode(h);
    if (code == SQLITE_INTERRUPT)
        throw DbError(
            QStringLiteral("The command timed out after %1 seconds (interrupted).").arg(clock.timeout()));
    const QString message = QString::fromUtf8(sqlite3_errmsg(h));
    switch (code & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM:
        throw DbConnectionError(message);
    default:
        throw DbError(message);
    }
}

struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

StmtPtr Prepare(sqlite3* h, const QString& sql, CommandClock& clock, unsigned flags) {
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    // The clock starts before preparing, so a slow prepare already counts toward the command time
    // that ProgressCallback checks.
    clock.start();
    if (sqlite3_prepare_v3(h, utf8.constData(), static_cast<int>(utf8.size()), flags, &stmt, nullptr) !=
        SQLITE_OK)
        Fail(h, clock);
    // SQLite reports success with no statement when the text holds only blanks or comments.
    if (!stmt)
        throw DbError(QStringLiteral("The statement is empty."));
    return StmtPtr(stmt);
}

// Reads exactly count decimal digits and leaves p after them; -1 when the text ends or a non-digit
// comes first, with p left on that character. For "2024-" and count 4 it gives 2024 with p on the
// dash.
int Digits(const char*& p, const char* end, int count) {
    int v = 0;
    for (int i = 0; i < count; ++i, ++p) {
        if (p >= end || *p < '0' || *p > '9')
            return -1;
        v = v * 10 + (*p - '0');
    }
    return v;
}

// Reads "yyyy-MM-dd[ T]HH:mm[:ss[.zzz]]" quickly into the stored form; falls back to the general reader for
// other forms. False when the text is no date.
bool ReadStamp(const char* text, int len, std::int64_t& stamp) {
    const char* p = text;
    const char* end = text + len;
    // The dashes at offsets 4 and 7 are checked here, so the ++p steps below skip them unchecked.
    // A -1 from Digits is rejected by the sign checks, needed because QDate accepts negative
    // years; any malformed part drops to the general reader at the end.
    if (len >= 10 && text[4] == '-' && text[7] == '-') {
        const int y = Digits(p, end, 4);
        ++p;
        const int m = Digits(p, end, 2);
        ++p;
        const int d = Digits(p, end, 2);
        const QDate date(y, m, d);
        if (date.isValid() && y >= 0 && m >= 0 && d >= 0) {
            if (p == end) {
                stamp = StampOf(date, QTime(0, 0));
                return true;
            }
            // A time needs at least six more characters, a separator and "HH:mm"; seconds and
            // fraction are optional, so "2024-03-05T14:30" reads as 14:30:00.000.
            if ((*p == ' ' || *p == 'T') && end - p >= 6) {
                ++p;
                const int hh = Digits(p, end, 2);
                const int mm = (p < end && *p == ':') ? (++p, Digits(p, end, 2)) : -1;
                int ss = 0, ms = 0;
                if (p < end && *p == ':') {
                    ++p;
                    ss = Digits(p, end, 2);
                }
                if (p < end && *p == '.') {
                    ++p;
                    // Fraction digits are weighted 100, 10, 1 and then 0, so ".5" gives 500 ms and
                    // ".123456" gives 123 ms; digits past the third are read but add nothing.
                    int scale = 100;
                    while (p < end && *p >= '0' && *p <= '9') {
                        ms += (*p - '0') * scale;
                        scale /= 10;
                        ++p;
                    }
                }
                // A leftover character, such as a zone suffix, or a failed field sends the text to
                // the general reader instead.
                if (p == end && hh >= 0 && mm >= 0 && ss >= 0) {
                    const QTime t(hh, mm, ss, ms);
                    if (t.isValid()) {
                        stamp = StampOf(date, t);
                        return true;
                    }
                }
            }
        }
    }
    const QDateTime dt = ParseDateTimeText(QString::fromUtf8(text, len));
    if (!dt.isValid())
        return false;
    stamp = StampOf(dt.date(), dt.time());
    return true;
}

// Follows the value's storage class in SQLite, not the declared type; SQL NULL gives an invalid
// variant. Text and blobs are copied with their byte counts, so embedded zero bytes survive.
QVariant ColumnVariant(sqlite3_stmt* s, int c) {
    switch (sqlite3_column_type(s, c)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(s, c)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(s, c));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                          sqlite3_column_bytes(s, c)));
    case SQLITE_BLOB:
        return QVariant(
            QByteArray(static_cast<const char*>(sqlite3_column_blob(s, c)), sqlite3_column_bytes(s, c)));
    default:
        return {};
    }
}

class SqliteSource final : public RowSource {
public:
    SqliteSource(sqlite3* h, const QString& sql, CommandClock& clock)
        : m_h(h), m_clock(clock), m_stmt(Prepare(h, sql, clock, 0)) {
        // The first step runs here so a column whose declared type yields Unknown, such as an
        // expression, can take its type from the first row's value; with no row it becomes wide
        // text. takeRow hands out this already fetched row first.
        step();
        const int n = sqlite3_column_count(m_stmt.get());
        for (int c = 0; c < n; ++c) {
            ColumnInfo info;
            info.name = QString::fromUtf8(sqlite3_column_name(m_stmt.get(), c));
            const char* decl = sqlite3_column_decltype(m_stmt.get(), c);
            info.type = DeclaredFieldType(QString::fromUtf8(decl), &info.size, &info.precision, &info.scale);
            if (info.type == FieldType::Unknown) {
                const int t = m_hasRow ? sqlite3_column_type(m_stmt.get(), c) : SQLITE_TEXT;
                info.type = t == SQLITE_INTEGER ? FieldType::LargeInt
                            : t == SQLITE_FLOAT ? FieldType::Float
                            : t == SQLITE_BLOB  ? FieldType::Blob
                                                : FieldType::WideMemo;
            }
            // A column with no source table, such as an expression or a constant, is marked
            // read-only.
            info.readOnly = sqlite3_column_table_name(m_stmt.get(), c) == nullptr;
            m_columns.append(info);
        }
    }

    QList<ColumnInfo> columns() const override { return m_columns; }

    bool next(QVariantList& row) override {
        if (!takeRow())
            return false;
        row.clear();
        for (int c = 0; c < m_columns.size(); ++c)
            row.append(ColumnVariant(m_stmt.get(), c));
        return true;
    }

    // SQL NULL cells are skipped and keep whatever appendRow gave them. Text storage takes
    // SQLite's UTF-8 bytes as they are, except FMTBcd columns, which go through readTyped and the
    // store's variant conversion.
    bool readInto(RowStore& store) override {
        if (!takeRow())
            return false;
        sqlite3_stmt* s = m_stmt.get();
        const RowId r = store.appendRow();
        for (int c = 0; c < m_columns.size(); ++c) {
            const int t = sqlite3_column_type(s, c);
            if (t == SQLITE_NULL)
                continue;
            const Storage storage = store.storage(c);
            if (storage == Storage::Bytes) {
                store.setRaw(r, c, static_cast<const char*>(sqlite3_column_blob(s, c)),
                             static_cast<std::size_t>(sqlite3_column_bytes(s, c)));
            } else if (storage == Storage::Text && store.type(c) != FieldType::FMTBcd) {
                store.setRaw(r, c, reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                             static_cast<std::size_t>(sqlite3_column_bytes(s, c)));
            } else if (t == SQLITE_TEXT && sqlite3_column_bytes(s, c) == 0) {
                // An empty text in a typed column (the sqlite3 shell's import of an empty cell) is null.
            } else if (!readTyped(store, r, c, t)) {
                // retypeAsText never returns: it throws ColumnsRetyped after rewinding the
                // statement, so rows come again from the first one under the changed column type.
                retypeAsText(c);
            }
        }
        return true;
    }

private:
    // Stores a value of a date, time, number or wide decimal column; false when it does not read as one.
    bool readTyped(RowStore& store, RowId r, int c, int t) {
        sqlite3_stmt* s = m_stmt.get();
        const Storage storage = store.storage(c);
        // Integer storage only takes SQLite integers here; a float or text value falls through to
        // the variant path at the end.
        if (storage == Storage::Int && t == SQLITE_INTEGER) {
            store.setInt(r, c, sqlite3_column_int64(s, c));
            return true;
        }
        if (storage == Storage::Float && (t == SQLITE_INTEGER || t == SQLITE_FLOAT)) {
            store.setFloat(r, c, sqlite3_column_double(s, c));
            return true;
        }
        const bool stamped = storage == Storage::Date || storage == Storage::DateTime;
        if (stamped && t == SQLITE_TEXT) {
            std::int64_t stamp = 0;
            if (!ReadStamp(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                           sqlite3_column_bytes(s, c), stamp))
                return false;
            // A date keeps a day number: the stamp is floor-divided by the 86400000 ms of a day
            // and shifted by 2440588, so stamp 0 falls on day 2440588. For -1 ms the negative
            // branch gives (-1 - 86399999) / 86400000 = -1, day 2440587, where plain division
            // would round toward 0.
            if (storage == Storage::Date)
                store.setInt(r, c, (stamp >= 0 ? stamp / 86400000 : (stamp - 86399999) / 86400000) + 2440588);
            else
                store.setInt(r, c, stamp);
            return true;
        }
        if ((stamped || storage == Storage::Time) && (t == SQLITE_FLOAT || t == SQLITE_INTEGER)) {
            // Numbers in date columns are Julian day numbers, as SQLite's date functions use them.
            const double jd = sqlite3_column_double(s, c);
            // Julian days begin at noon, so 2440587.5 is the start of day 2440588; adding 0.5
            // rounds to whole milliseconds. For jd 2440588.25, ms is 0.75 * 86400000 = 64800000, a
            // time keeps 18:00:00, and a date takes 2440588 from jd + 0.5 truncated.
            const auto ms = static_cast<std::int64_t>((jd - 2440587.5) * 86400000.0 + 0.5);
            if (storage == Storage::Date)
                store.setInt(r, c, static_cast<std::int64_t>(jd + 0.5));
            else if (storage == Storage::Time)
                store.setInt(r, c, ((ms % 86400000) + 86400000) % 86400000);
            else
                store.setInt(r, c, ms);
            return true;
        }
        // Other cases, such as wide decimals or text in a number column, use the store's own
        // conversion; a DbError there means the value does not fit the column.
        try {
            store.setValue(r, c, ColumnVariant(s, c));
        } catch (const DbError&) {
            return false;
        }
        return true;
    }

    // A value that is not of its column's declared type: the whole column reads as the text SQLite holds,
    // so every value is shown and written back as it is, and the result is read again from its start.
    [[noreturn]] void retypeAsText(int c) {
        ColumnInfo& info = m_columns[c];
        info.type = FieldType::WideMemo;
        info.size = info.precision = info.scale = 0;
        // Rewinding and stepping again puts the first row back in place, with m_first set so
        // takeRow returns it without another step; step can itself throw through Fail before
        // ColumnsRetyped is thrown.
        sqlite3_reset(m_stmt.get());
        m_first = true;
        m_done = false;
        step();
        throw ColumnsRetyped{};
    }

    // Any result besides a row or the end throws through Fail, so afterwards m_hasRow says whether
    // a row is current and m_done whether the statement has run out.
    void step() {
        const int rc = sqlite3_step(m_stmt.get());
        if (rc == SQLITE_ROW) {
            m_hasRow = true;
        } else if (rc == SQLITE_DONE) {
            m_hasRow = false;
            m_done = true;
        } else {
            Fail(m_h, m_clock);
        }
    }
    // m_done keeps takeRow from stepping a statement that has already returned SQLITE_DONE.
    bool takeRow() {
        if (m_first) {
            m_first = false;
            return m_hasRow;
        }
        if (m_done)
            return false;
        step();
        return m_hasRow;
    }

    sqlite3* m_h;
    CommandClock& m_clock;
    StmtPtr m_stmt;
    QList<ColumnInfo> m_columns;
    bool m_hasRow = false;
    bool m_done = false;
    bool m_first = true;
};

// "yyyy-MM-dd" and "HH:mm:ss[.zzz]", as SQLite's date functions read them; the length, or -1.
char* Digits(char* out, int value, int width) {
    // Writes value as exactly width digits, zero-padded on the left, and returns the position
    // after them: 7 with width 2 gives "07". Higher digits would be dropped, which the callers'
    // range checks keep from happening.
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

int FormatDate(char* out, const QDate& date) {
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d); // one calendar conversion instead of three
    // Years outside 0 to 9999 do not fit four digits; the -1 sends callers back to the variant's
    // own text.
    if (!date.isValid() || y < 0 || y > 9999)
        return -1;
    char* p = Digits(out, y, 4);
    *p++ = '-';
    p = Digits(p, m, 2);
    *p++ = '-';
    p = Digits(p, d, 2);
    return static_cast<int>(p - out);
}

int FormatTime(char* out, const QTime& t) {
    if (!t.isValid())
        return -1;
    char* p = Digits(out, t.hour(), 2);
    *p++ = ':';
    p = Digits(p, t.minute(), 2);
    *p++ = ':';
    p = Digits(p, t.second(), 2);
    // Milliseconds are written only when non-zero: 14:30:05 stays short, and 7 ms gives
    // 14:30:05.007.
    if (t.msec()) {
        *p++ = '.';
        p = Digits(p, t.msec(), 3);
    }
    return static_cast<int>(p - out);
}

// Where a value goes in SQLite: a statement's parameter, or a function's result (a virtual table's column).
struct BindTo {
    sqlite3_stmt* statement;
    // SQLite's one-based parameter number.
    int index;
    void null() const { sqlite3_bind_null(statement, index); }
    void integer(qint64 v) const { sqlite3_bind_int64(statement, index, v); }
    void real(double v) const { sqlite3_bind_double(statement, index, v); }
    // lasting: the bytes stay as they are until the value has been used.
    void text(const char* data, std::size_t size, bool lasting) const {
        // With lasting, SQLITE_STATIC lets SQLite use the caller's bytes without copying them;
        // otherwise SQLITE_TRANSIENT makes it take its own copy before the call returns.
        sqlite3_bind_text64(statement, index, data, size, lasting ? SQLITE_STATIC : SQLITE_TRANSIENT,
                            SQLITE_UTF8);
    }
    void blob(const char* data, std::size_t size, bool lasting) const {
        sqlite3_bind_blob64(statement, index, data, size, lasting ? SQLITE_STATIC : SQLITE_TRANSIENT);
    }
};

// Offers the same calls as BindTo but writes a function's result, so PutValue and PutCell serve
// both through their template parameter.
struct ResultTo {
    sqlite3_context* context;
    void null() const { sqlite3_result_null(context); }
    void integer(qint64 v) const { sqlite3_result_int64(context, v); }
    void real(double v) const { sqlite3_result_double(context, v); }
    void text(const char* data, std::size_t size, bool lasting) const {
        sqlite3_result_text64(context, data, size, lasting ? SQLITE_STATIC : SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    void blob(const char* data, std::size_t size, bool lasting) const {
        sqlite3_result_blob64(context, data, size, lasting ? SQLITE_STATIC : SQLITE_TRANSIENT);
    }
};

// A value as SQLite is given it: dates and times as the text the layer reads back.
template <class To> void PutValue(const To& to, const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        to.null();
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        // SQLite has no boolean storage class, so booleans go in as integers 0 and 1.
        to.integer(v.toBool() ? 1 : 0);
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        to.integer(v.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        to.real(v.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // lasting is false for every value here, since the bytes live in locals that end with this
        // call.
        to.blob(b.constData(), std::size_t(b.size()), false);
        return;
    }
    default:
        break;
    }
    // 32 bytes hold the longest text written: a 10-character date, a blank and a time of up to 12
    // characters.
    char stamp[32];
    int n = -1;
    if (v.typeId() == QMetaType::QDate) {
        n = FormatDate(stamp, v.toDate());
    } else if (v.typeId() == QMetaType::QTime) {
        n = FormatTime(stamp, v.toTime());
    } else if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        n = FormatDate(stamp, dt.date());
        if (n > 0) {
            stamp[n++] = ' ';
            const int t = FormatTime(stamp + n, dt.time());
            n = t > 0 ? n + t : -1;
        }
    }
    // An unformattable date or time (invalid, or a year outside 0 to 9999) and every other type
    // are given as the variant's string in UTF-8.
    if (n > 0) {
        to.text(stamp, std::size_t(n), false);
        return;
    }
    const QByteArray u = v.toString().toUtf8();
    to.text(u.constData(), std::size_t(u.size()), false);
}

// A stored cell as SQLite is given it, without a variant where its storage allows.
template <class To> void PutCell(const To& to, const RowStore& store, RowId row, int col) {
    if (store.isNull(row, col)) {
        to.null();
        return;
    }
    char stamp[32];
    int n = -1;
    switch (store.storage(col)) {
    case Storage::Int:
        // Boolean cells are brought to 0 or 1 whatever integer the store holds.
        if (store.type(col) == FieldType::Boolean)
            to.integer(store.intAt(row, col) != 0 ? 1 : 0);
        else
            to.integer(store.intAt(row, col));
        return;
    case Storage::Float:
        to.real(store.floatAt(row, col));
        return;
    case Storage::Text: {
        const auto [data, size] = store.rawAt(row, col);
        // lasting is true: SQLite reads the store's own bytes, so the cell must stay unchanged
        // until the statement has run or the result has been taken.
        to.text(data, size, true);
        return;
    }
    case Storage::Bytes: {
        const auto [data, size] = store.rawAt(row, col);
        to.blob(data, size, true);
        return;
    }
    case Storage::Date:
        // Date cells hold a Julian day number and time cells milliseconds since midnight, as
        // readTyped stores them; both go out in the text form ReadStamp reads back.
        n = FormatDate(stamp, QDate::fromJulianDay(store.intAt(row, col)));
        break;
    case Storage::Time:
        n = FormatTime(stamp, QTime::fromMSecsSinceStartOfDay(static_cast<int>(store.intAt(row, col))));
        break;
    case Storage::DateTime:
        n = StoredWallClockUtf8(store.intAt(row, col), stamp);
        break;
    }
    // A stamp that cannot be formatted falls back to the cell's variant.
    if (n > 0)
        to.text(stamp, std::size_t(n), false);
    else
        PutValue(to, store.value(row, col));
}

class SqliteStatement final : public Statement {
public:
    // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and run many times.
    SqliteStatement(sqlite3* h, const QString& sql, CommandClock& clock)
        : m_h(h), m_clock(clock), m_stmt(Prepare(h, sql, clock, SQLITE_PREPARE_PERSISTENT)) {}

    void bindCell(int index, const RowStore& store, RowId row, int col, FieldType) override {
        // Indexes arrive zero-based, so index 0 binds SQLite's parameter 1.
        PutCell(BindTo{m_stmt.get(), index + 1}, store, row, col);
    }

    void bind(int index, const QVariant& v, FieldType) override {
        PutValue(BindTo{m_stmt.get(), index + 1}, v);
    }

    qint64 execute() override {
        sqlite3_stmt* s = m_stmt.get();
        m_returned.clear();
        m_hasReturned = false;
        m_clock.start();
        // Every row is stepped through so the whole statement runs; only the first row is kept, as
        // a statement with RETURNING can give one.
        for (;;) {
            const int rc = sqlite3_step(s);
            if (rc == SQLITE_ROW) {
                if (!m_hasReturned) {
                    for (int c = 0; c < sqlite3_column_count(s); ++c)
                        m_returned.append(ColumnVariant(s, c));
                    m_hasReturned = true;
                }
                continue;
            }
            if (rc == SQLITE_DONE)
                break;
            // Resetting and clearing before the throw leaves the persistent statement ready to be
            // bound and run again.
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
            Fail(m_h, m_clock);
        }
        const qint64 changes = sqlite3_changes64(m_h);
        // The last insert rowid belongs to the connection, so it is taken only when this run
        // changed rows; with no change lastInsertId is null.
        m_lastId = changes > 0 ? std::optional<qint64>(sqlite3_last_insert_rowid(m_h)) : std::nullopt;
        sqlite3_reset(s);
        // Clearing the bindings after each run makes any parameter not bound again NULL on the
        // next run.
        sqlite3_clear_bindings(s);
        return changes;
    }

    bool returnedRow(QVariantList& row) override {
        if (!m_hasReturned)
            return false;
        // The first returned row stays available until the next execute.
        row = m_returned;
        return true;
    }

    // The rowid of the row the last insert wrote (also of a table with no INTEGER PRIMARY KEY).
    QVariant lastInsertId() const override { return m_lastId ? QVariant(qlonglong(*m_lastId)) : QVariant(); }

private:
    sqlite3* m_h;
    CommandClock& m_clock;
    StmtPtr m_stmt;
    QVariantList m_returned;
    bool m_hasReturned = false;
    std::optional<qint64> m_lastId;
};

// SQLite calls this every 10000 virtual machine instructions; a non-zero return interrupts the
// statement with SQLITE_INTERRUPT, which Fail reports as a time-out.
int ProgressCallback(void* arg) {
    const auto* clock = static_cast<const CommandClock*>(arg);
    return clock->expired() ? 1 : 0;
}

} // namespace

sqlite3* SqliteHandle(const QSqlDatabase& db) {
    const QVariant v = db.driver()->handle();
    // The handle variant must carry the "sqlite3*" type name before its data is read as that
    // pointer, so another driver's handle is rejected.
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("The SQLite driver gives no handle."));
    sqlite3* h = *static_cast<sqlite3* const*>(v.data());
    if (!h)
        throw DbError(QStringLiteral("The SQLite connection is not open."));
    return h;
}

void SqliteInstallTimeout(sqlite3* handle, const CommandClock* clock) {
    // SQLite keeps only the pointer, so the clock must outlive the installed handler; the
    // const_cast only fits the void* parameter, and ProgressCallback reads the clock back as
    // const.
    sqlite3_progress_handler(handle, 10000, &ProgressCallback, const_cast<CommandClock*>(clock));
}

std::unique_ptr<RowSource> SqliteQuery(sqlite3* handle, const QString& sql, CommandClock& clock) {
    return std::make_unique<SqliteSource>(handle, sql, clock);
}

std::unique_ptr<Statement> SqlitePrepare(sqlite3* handle, const QString& sql, CommandClock& clock) {
    return std::make_unique<SqliteStatement>(handle, sql, clock);
}

namespace {

// The end of the statement that starts at start: after the first ";" that completes it, else the end.
const char* StatementEnd(const char* start, const char* end) {
    for (const char* p = start; p < end; ++p) {
        // sqlite3_complete knows literals, comments and trigger bodies, so a ';' inside them does
        // not end the statement: in "INSERT INTO t VALUES('a;b'); SELECT 1" the first ';' fails
        // the test and the second ends it.
        if (*p == ';' && sqlite3_complete(std::string(start, p + 1).c_str()))
            return p + 1;
    }
    return end;
}

bool OnlyBlanks(const char* start, const char* end) {
    return QByteArrayView(start, end - start).trimmed().isEmpty();
}

} // namespace

void SqliteExecute(sqlite3* handle, const QString& sql, CommandClock& clock) {
    const QByteArray utf8 = sql.toUtf8();
    const char* const end = utf8.constData() + utf8.size();
    const char* next = utf8.constData();
    int count = 0;
    // Every statement of the text runs in order, as the server engines run a batch; a failure names the
    // statement when the text holds several.
    while (next < end) {
        const char* const start = next;
        sqlite3_stmt* raw = nullptr;
        clock.start();
        // next receives the tail after the statement just prepared, so the loop walks the text one
        // statement at a time; the clock restarts for each, giving each statement the full command
        // time.
        const int prepared = sqlite3_prepare_v3(handle, start, int(end - start), 0, &raw, &next);
        StmtPtr stmt(raw);
        int rc = SQLITE_DONE;
        if (prepared != SQLITE_OK) {
            // After a failed prepare the tail is not used; StatementEnd finds where the failed
            // statement ends, for the error text.
            next = StatementEnd(start, end);
            rc = prepared;
        } else if (stmt) {
            while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            }
        }
        if (rc != SQLITE_DONE) {
            // The statement number and text are added only when another statement comes before or
            // after the failing one; a lone statement keeps the plain message. Statements before
            // the failure have already run.
            const bool several = count > 0 || !OnlyBlanks(next, end);
            try {
                Fail(handle, clock);
            } catch (const DbError& e) {
                if (!several)
                    throw;
                throw DbError(QStringLiteral("%1 (statement %2: %3)")
                                  .arg(QString::fromUtf8(e.what()))
                                  .arg(count + 1)
                                  .arg(QString::fromUtf8(start, int(next - start)).trimmed()));
            }
        }
        if (stmt)
            ++count;
    }
    // Text with nothing but blanks and comments is rejected like Prepare's empty statement.
    if (count == 0)
        throw DbError(QStringLiteral("The statement is empty."));
}

// A function's result gets the same conversion as a bound cell, including SQLITE_STATIC for the
// store's text and bytes.
void SqliteResultCell(sqlite3_context* context, const RowStore& store, RowId row, int col) {
    PutCell(ResultTo{context}, store, row, col);
}

} // namespace tp::db
