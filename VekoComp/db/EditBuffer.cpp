/*
 * Holds the field values of a record being edited, whether each field was assigned, and optional
 * references to cells of another store that stand in for a value until resolveRefs copies them.
 * load fills the values from a stored row; start makes an empty record. A field that refers to a
 * cell has its held value cleared, so value() reads through the reference.
 */
#include "EditBuffer.h"

namespace tp::db {

void EditBuffer::load(const RowStore& store, RowId row, int fields) {
    m_values.clear();
    m_refs.clear();
    m_values.reserve(static_cast<std::size_t>(fields));
    for (int i = 0; i < fields; ++i)
        m_values.push_back(store.value(row, i));
    m_assigned.assign(static_cast<std::size_t>(fields), false);
}

void EditBuffer::start(int fields) {
    // With the same field count, the values are reset in place and the vector keeps its storage;
    // only valid values are overwritten.
    if (m_values.size() == static_cast<std::size_t>(fields)) {
        for (QVariant& v : m_values) {
            if (v.isValid())
                v = QVariant();
        }
    } else {
        m_values.assign(static_cast<std::size_t>(fields), QVariant());
    }
    m_refs.assign(static_cast<std::size_t>(fields), CellRef());
    m_assigned.assign(static_cast<std::size_t>(fields), false);
}

void EditBuffer::clear() {
    m_values.clear();
    m_refs.clear();
    m_assigned.clear();
}

QVariant EditBuffer::value(int field) const {
    if (const CellRef* r = ref(field))
        return r->store->value(r->row, r->col);
    return field >= 0 && field < static_cast<int>(m_values.size()) ? m_values[field] : QVariant();
}

void EditBuffer::assign(int field, const QVariant& value) {
    // Refs can be empty after load or resolveRefs, hence the size check before the reference is
    // cleared.
    if (field < static_cast<int>(m_refs.size()))
        m_refs[field] = CellRef();
    m_values[static_cast<std::size_t>(field)] = value;
    m_assigned[static_cast<std::size_t>(field)] = true;
}

void EditBuffer::assignCell(int field, const RowStore& store, RowId row, int col) {
    if (QVariant& v = m_values[static_cast<std::size_t>(field)]; v.isValid())
        v = QVariant();
    m_refs[static_cast<std::size_t>(field)] = CellRef{&store, row, col};
    m_assigned[static_cast<std::size_t>(field)] = true;
}

void EditBuffer::resolveRefs() {
    for (std::size_t i = 0; i < m_refs.size(); ++i) {
        if (m_refs[i].store)
            m_values[i] = m_refs[i].store->value(m_refs[i].row, m_refs[i].col);
    }
    // Once copied, the references are gone, so value() reads the held values.
    m_refs.clear();
}

} // namespace tp::db
