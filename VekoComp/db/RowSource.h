#pragma once
// The rows of one statement's result as a query dataset loads them: column metadata, then rows.

#include "FieldType.h"
#include "RowStore.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace tp::db {

// What the layer knows of one result column.
struct ColumnInfo {
    QString name;
    FieldType type = FieldType::WideString;
    int size = 0;      // characters of a text type, bytes of a binary one
    int precision = 0; // digits of a decimal type
    int scale = 0;
    bool required = false;
    bool readOnly = false;
    bool autoIncrement = false;
};

// Thrown by RowSource::readInto when a value does not read as its column's declared type: the source has
// made that column text and starts its result again, and the loader starts over with columns().
struct ColumnsRetyped {};

class RowSource {
public:
    virtual ~RowSource() = default;
    virtual QList<ColumnInfo> columns() const = 0;
    // The next row's values in column order; false after the last row. Throws DbError on failure.
    virtual bool next(QVariantList& row) = 0;
    // Appends the next row to the store (its columns are the source's columns); false after the last row.
    // Sources that read native values override it to skip the variants.
    virtual bool readInto(RowStore& store) {
        if (!next(m_row))
            return false;
        const RowId r = store.appendRow();
        for (int c = 0; c < m_row.size(); ++c)
            store.setValue(r, c, m_row[c]);
        return true;
    }

    // The number of rows of the result, when the source knows it before reading them; -1 otherwise.
    virtual qint64 rowCountHint() const { return -1; }
    // Appends up to maxRows rows to the store; the number appended, 0 after the last row.
    virtual qint64 readChunk(RowStore& store, qint64 maxRows) {
        qint64 n = 0;
        while (n < maxRows && readInto(store))
            ++n;
        return n;
    }

private:
    QVariantList m_row;
};

} // namespace tp::db
