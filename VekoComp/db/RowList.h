#pragma once
// Rows of a store in an order. While they are 0, 1, 2, ... (a table as it was read, with records added at
// its end) only their count is held; a row taken out before the end or put in between makes the list hold
// each row's number.

#include "RowStore.h"

#include <cstddef>
#include <vector>

namespace tp::db {

class RowList {
public:
    std::size_t size() const { return m_numbered ? m_rows.size() : m_count; }
    bool empty() const { return size() == 0; }
    RowId operator[](std::size_t at) const { return m_numbered ? m_rows[at] : static_cast<RowId>(at); }
    // Whether the rows are 0, 1, ..., size() - 1, so that a row's place is its number.
    bool isSequence() const { return !m_numbered; }

    // The rows 0 to count - 1.
    void assignSequence(std::size_t count);
    void assign(std::vector<RowId> rows);
    void clear() { assignSequence(0); }
    void push_back(RowId row);
    void insert(std::size_t at, RowId row);
    void erase(std::size_t at);
    // The place of a row; -1 when the list does not hold it.
    std::ptrdiff_t find(RowId row) const;
    // The rows as numbers, to be put in another order.
    std::vector<RowId>& numbered();

private:
    std::vector<RowId> m_rows;
    std::size_t m_count = 0;
    bool m_numbered = false;
};

} // namespace tp::db
