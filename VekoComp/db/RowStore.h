#pragma once
// Compact in-memory rows of a dataset: one cell per value (1 byte for truth values, 4 bytes for days, times
// of day and integers that fit, else 8), a null bit per cell, text and bytes in a block arena. Rows are never
// moved; a row's number is its bookmark.

#include "FieldType.h"
#include "GrowingArray.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace tp::db {

using RowId = std::uint32_t;

class RowStore {
public:
    void reset(std::vector<FieldType> types);
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    RowId rowCount() const { return m_rows; }
    FieldType type(int col) const { return m_columns[col].type; }
    Storage storage(int col) const { return m_columns[col].storage; }

    // A new row with every cell null.
    RowId appendRow();
    void reserve(std::size_t rows);

    bool isNull(RowId row, int col) const {
        const auto& c = m_columns[col];
        return (c.nulls[row >> 6] >> (row & 63)) & 1u;
    }
    std::int64_t intAt(RowId row, int col) const {
        return static_cast<std::int64_t>(m_columns[col].cells.get(row));
    }
    double floatAt(RowId row, int col) const;
    QString textAt(RowId row, int col) const;
    QByteArray bytesAt(RowId row, int col) const;
    // The raw UTF-8 (or byte) span of a text or bytes cell.
    std::pair<const char*, std::size_t> rawAt(RowId row, int col) const;

    void setNull(RowId row, int col);
    void setInt(RowId row, int col, std::int64_t v);
    void setFloat(RowId row, int col, double v);
    void setRaw(RowId row, int col, const char* data, std::size_t size);
    // Copies a cell of another store whose column is held alike (see StoredAlike), without conversion.
    void copyCell(RowId row, int col, const RowStore& from, RowId fromRow, int fromCol);

    // The cell as a variant of its storage (qlonglong, double, QDate, QTime, QDateTime, QString, QByteArray;
    // Boolean fields give bool); an invalid variant when null.
    QVariant value(RowId row, int col) const;
    // Stores a value, converting it to the column's storage; throws DbError when it does not convert.
    void setValue(RowId row, int col, const QVariant& v);

    // Drops every row; keeps the columns, their capacity and one block of text memory for the next rows.
    void clearRows();
    // Where the store stands, to take back the rows appended after it together with their text.
    struct Mark {
        RowId rows = 0;
        std::size_t blocks = 0;
        std::size_t blockUsed = 0;
    };
    Mark mark() const { return {m_rows, m_blocks.size(), m_blockUsed}; }
    // Drops the rows appended since the mark and the text memory taken since; nothing but those rows may have
    // been written since the mark.
    void rollBack(const Mark& mark);
    // Forgets all text and bytes (their cells must be rewritten before they are read again); keeps one block.
    void recycleArena();

private:
    // The cells of one column, each as wide as the column's values need; a column of narrow cells widens
    // to 8 bytes when a value does not fit.
    class Cells {
    public:
        explicit Cells(int width = 8) : m_width(width) {}
        std::uint64_t get(RowId row) const {
            const unsigned char* p = m_data.data() + std::size_t(row) * std::size_t(m_width);
            if (m_width == 1)
                return *p;
            if (m_width == 4) {
                std::int32_t v;
                std::memcpy(&v, p, sizeof v);
                return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
            }
            std::uint64_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        void set(RowId row, std::uint64_t v);
        void push() { m_data.resize(m_data.size() + std::size_t(m_width)); }
        void reserve(std::size_t rows) { m_data.reserve(rows * std::size_t(m_width)); }
        void clear() { m_data.clear(); }
        void truncate(RowId rows) { m_data.resize(std::size_t(rows) * std::size_t(m_width)); }

    private:
        void widen();
        GrowingArray<unsigned char> m_data;
        int m_width;
    };
    struct Column {
        FieldType type;
        Storage storage;
        Cells cells;
        std::vector<std::uint64_t> nulls;
    };
    std::uint64_t storeBytes(const char* data, std::size_t size);
    void setNotNull(RowId row, int col) {
        auto& c = m_columns[col];
        c.nulls[row >> 6] &= ~(std::uint64_t(1) << (row & 63));
    }

    std::vector<Column> m_columns;
    RowId m_rows = 0;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<std::size_t> m_blockSizes;
    std::size_t m_blockUsed = 0;
};

// Conversions between values and the stored forms of dates and times.
std::int64_t DateTimeToStored(const QDateTime& dt);
// The stored form of a day and a time of day, by arithmetic (no time-zone lookup).
inline std::int64_t StampOf(const QDate& d, const QTime& t) {
    return (d.toJulianDay() - 2440588) * 86400000 + (t.isValid() ? t.msecsSinceStartOfDay() : 0);
}
// Date-times are wall-clock values without a time zone. They travel as QDateTime in UTC, where every
// wall-clock time exists (a local time in a daylight-saving gap would be invalid) and no conversion applies.
QDateTime StoredToDateTime(std::int64_t ms);
// "yyyy-MM-dd HH:mm:ss" (with ".zzz" when there are milliseconds) of a date-time's own date and time,
// whatever its time spec.
QString WallClockText(const QDateTime& dt);
// The same text in UTF-8 of a stored date-time (ms since the epoch) into out (23 bytes at most); its length,
// or -1 for a year outside four digits.
int StoredWallClockUtf8(std::int64_t ms, char* out);
// Reads text as a date, time or date-time (ISO forms, the locale's short formats and d.M.yyyy / M/d/yyyy),
// as a wall-clock value in UTC; an invalid value when it does not read.
QDateTime ParseDateTimeText(const QString& text);
QTime ParseTimeText(const QString& text);

} // namespace tp::db
