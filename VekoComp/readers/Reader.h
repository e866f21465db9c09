#pragma once
// The interface every file reader offers: open a file or directory, list its tables, give the columns of a
// table with their exact types and stream its rows as values. Failures are kept as an error text.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <stdexcept>
#include <vector>

namespace tp::db::readers {

// The type of a column, known only after every value of the column was read.
enum class ColumnType : quint8 { Text, Integer, Float, Date, DateTime, Boolean };

QString ColumnTypeName(ColumnType type);

struct ColumnInfo {
    QString name;
    ColumnType type = ColumnType::Text;
    int size = 0; // characters for text, bytes of the value otherwise
    bool operator==(const ColumnInfo&) const = default;
};

struct TableInfo {
    QString name;
    bool systemTable = false;
    bool operator==(const TableInfo&) const = default;
};

// What one reader may use at most; a file that needs more fails with an error naming the limit.
struct ReaderLimits {
    qint64 memoryBytes = qint64(2) << 30; // address space of the reader process
    int timeSeconds = 600;                // one request to the reader process
    qint64 fileBytes = qint64(2) << 30;   // size of one file
    qint64 rows = 50'000'000;             // rows of one table
    int columns = 16'384;                 // columns of one table
    qint64 cellChars = 16 << 20;          // characters of one value
    int zipEntries = 10'000;              // entries of an xlsx package
    qint64 zipBytes = qint64(4) << 30;    // decompressed bytes read from an xlsx package
    bool operator==(const ReaderLimits&) const = default;
};

// How a file is read; the fields follow the keys of the Jet/ACE "Extended Properties".
struct ReaderOptions {
    bool header = true;        // HDR=YES: the first row holds the column names
    QChar delimiter;           // FMT=Delimited(x); null: from schema.ini, else detected
    QString codePage;          // CharacterSet=; empty: byte-order mark, else UTF-8 when valid, else legacy
    QString dataCodePage;      // DataCodePage=: dBase tables without a code page mark; empty: the setting
    bool systemTables = false; // also list the system tables of a database file
    ReaderLimits limits;
    bool operator==(const ReaderOptions&) const = default;
};

// Receives one row; returns false to stop reading.
using RowSink = std::function<bool(const QVariantList& row)>;

// Receives the values of rows one by one, as they are read, without variants: a row begins with its first
// value and ends with endRow(). Dates are Julian day numbers; date-times the milliseconds since
// 1970-01-01T00:00 of their zone-less wall clock.
class ValueVisitor {
public:
    virtual ~ValueVisitor() = default;
    virtual void null(int column) = 0;
    virtual void boolean(int column, bool value) = 0;
    virtual void integer(int column, qint64 value) = 0;
    virtual void real(int column, double value) = 0;
    virtual void date(int column, qint64 julianDay) = 0;
    virtual void dateTime(int column, qint64 msecs) = 0;
    virtual void text(int column, QByteArrayView utf8) = 0;
    // Returns false to stop reading.
    virtual bool endRow() = 0;
};

// Thrown inside a reader; the reader's interface turns it into its error text.
class ReaderError : public std::runtime_error {
public:
    explicit ReaderError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

class Reader {
public:
    virtual ~Reader() = default;

    // Opens a file (workbook, database) or a directory (text and dBase tables).
    virtual bool open(const QString& path, const ReaderOptions& options) = 0;
    virtual void close() = 0;
    virtual QList<TableInfo> tables() const = 0;
    // The columns of a table with their types; false (and an error text) when the table cannot be read.
    virtual bool columns(const QString& table, QList<ColumnInfo>* out) = 0;
    // Streams the rows of a table, values typed as its columns say; false on failure.
    virtual bool readRows(const QString& table, const RowSink& sink) = 0;
    // The number of rows readRows gives for a table, once columns() has found it out; -1 when unknown.
    virtual qint64 rowCount(const QString& table) {
        Q_UNUSED(table);
        return -1;
    }
    // Rows a few at a time: beginRows starts a table's rows (false on failure); moreRows passes up to
    // maxRows of them to the sink and returns how many it passed, 0 after the last one, -1 on failure.
    // This default reads the table whole at beginRows.
    virtual bool beginRows(const QString& table);
    virtual qint64 moreRows(const RowSink& sink, qint64 maxRows);
    // moreRows through a visitor; this default passes the values of the rows moreRows gives.
    virtual qint64 moreRows(ValueVisitor& visitor, qint64 maxRows);

    QString errorString() const { return m_error; }
    // Problems that did not stop the reading (a missing memo file, ...).
    QStringList warnings() const { return m_warnings; }

protected:
    void setError(const QString& text) { m_error = text; }
    void clearError() { m_error.clear(); }
    void addWarning(const QString& text) {
        if (!m_warnings.contains(text))
            m_warnings.append(text);
    }
    void clearWarnings() { m_warnings.clear(); }

private:
    QString m_error;
    QStringList m_warnings;
    std::vector<QVariantList> m_heldRows;
    std::size_t m_nextHeldRow = 0;
};

} // namespace tp::db::readers
