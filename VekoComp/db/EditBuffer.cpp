#include "EditBuffer.h"

namespace tp::db {

void EditBuffer::load(const RowStore& store, RowId row, int fields) {
    m_values.clear();
    m_refs.clear();
    for (int i = 0; i < fields; ++i)
        m_values.append(store.value(row, i));
    m_assigned.assign(static_cast<std::size_t>(fields), false);
}

void EditBuffer::start(int fields) {
    if (m_values.size() == fields) {
        for (QVariant& v : m_values)
            v = QVariant();
    } else {
        m_values = QVariantList(fields);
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
    return m_values.value(field);
}

void EditBuffer::assign(int field, const QVariant& value) {
    if (field < static_cast<int>(m_refs.size()))
        m_refs[field] = CellRef();
    m_values[field] = value;
    m_assigned[static_cast<std::size_t>(field)] = true;
}

void EditBuffer::assignCell(int field, const RowStore& store, RowId row, int col) {
    m_values[field] = QVariant();
    m_refs[static_cast<std::size_t>(field)] = CellRef{&store, row, col};
    m_assigned[static_cast<std::size_t>(field)] = true;
}

void EditBuffer::resolveRefs() {
    for (std::size_t i = 0; i < m_refs.size(); ++i) {
        if (m_refs[i].store)
            m_values[static_cast<int>(i)] = m_refs[i].store->value(m_refs[i].row, m_refs[i].col);
    }
    m_refs.clear();
}

} // namespace tp::db
