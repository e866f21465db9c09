#pragma once
// The record a dataset is editing or inserting: its values, which fields were assigned, and values that are
// still cells of another dataset's store (copied without conversion when the record is written).

#include "RowStore.h"

#include <QVariant>
#include <vector>

namespace tp::db {

class EditBuffer {
public:
    struct CellRef {
        const RowStore* store = nullptr;
        RowId row = 0;
        int col = 0;
    };

    // The stored values of a record, none assigned yet.
    void load(const RowStore& store, RowId row, int fields);
    // A new record of fields, all null; the places of the last record are kept for the next one.
    void start(int fields);
    void clear();

    bool hasValue(int field) const {
        return (field >= 0 && field < static_cast<int>(m_values.size()) && m_values[field].isValid()) ||
               ref(field);
    }
    // The value, read from the cell it refers to where it is one.
    QVariant value(int field) const;
    // The value held for a field of the record, without looking at cells referred to.
    const QVariant& held(int field) const { return m_values[field]; }
    const CellRef* ref(int field) const {
        return field >= 0 && field < static_cast<int>(m_refs.size()) && m_refs[field].store ? &m_refs[field]
                                                                                            : nullptr;
    }
    bool assigned(int field) const { return m_assigned[static_cast<std::size_t>(field)]; }

    // Assigns a value (already converted to the field's kind).
    void assign(int field, const QVariant& value);
    // Assigns the cell of another store.
    void assignCell(int field, const RowStore& store, RowId row, int col);
    // Sets a value the table gave back, without marking it assigned.
    void putBack(int field, const QVariant& value) { m_values[field] = value; }
    // Turns the cells referred to into values.
    void resolveRefs();
    void dropRefs() { m_refs.clear(); }

private:
    std::vector<QVariant> m_values;
    std::vector<CellRef> m_refs;
    std::vector<bool> m_assigned;
};

} // namespace tp::db
