#pragma once
// A prepared statement of the layer's own SQL (writes), bound by position, reused for every record of its
// shape.

#include "FieldType.h"
#include "RowStore.h"

#include <QVariant>

namespace tp::db {

class Statement {
public:
    virtual ~Statement() = default;
    virtual void bind(int index, const QVariant& value, FieldType type) = 0;
    // Binds a stored cell; the store must stay unchanged until the statement has run.
    virtual void bindCell(int index, const RowStore& store, RowId row, int col, FieldType type) {
        bind(index, store.value(row, col), type);
    }
    // Runs the statement with the bound values; the number of rows it touched. Throws DbError.
    virtual qint64 execute() = 0;
    // The row a RETURNING clause gave back, in its column order; false when there is none.
    virtual bool returnedRow(QVariantList& row) = 0;
    // The value an auto-increment column got from the last insert, where the engine reports it.
    virtual QVariant lastInsertId() const { return {}; }
};

} // namespace tp::db
