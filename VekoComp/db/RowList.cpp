/*
 * Keeps a row order either as a bare count, while the rows are 0 to count - 1, or as an explicit
 * vector of row numbers. Edits the count can express (appending the next number, dropping the last
 * row) keep the count form. Any other edit goes through numbered(), which writes the sequence out
 * once and switches form.
 */
#include "RowList.h"

#include <algorithm>
#include <numeric>

namespace tp::db {

void RowList::assignSequence(std::size_t count) {
    std::vector<RowId>().swap(m_rows);
    m_count = count;
    m_numbered = false;
}

void RowList::assign(std::vector<RowId> rows) {
    m_rows = std::move(rows);
    m_count = 0;
    m_numbered = true;
}

void RowList::push_back(RowId row) {
    if (!m_numbered && row == m_count)
        ++m_count;
    else
        numbered().push_back(row);
}

void RowList::insert(std::size_t at, RowId row) {
    if (at == size())
        push_back(row);
    else
        numbered().insert(m_rows.begin() + static_cast<std::ptrdiff_t>(at), row);
}

void RowList::erase(std::size_t at) {
    if (!m_numbered && at + 1 == m_count)
        --m_count;
    else
        numbered().erase(m_rows.begin() + static_cast<std::ptrdiff_t>(at));
}

std::ptrdiff_t RowList::find(RowId row) const {
    if (!m_numbered)
        return row < m_count ? static_cast<std::ptrdiff_t>(row) : -1;
    const auto at = std::find(m_rows.begin(), m_rows.end(), row);
    return at == m_rows.end() ? -1 : at - m_rows.begin();
}

std::vector<RowId>& RowList::numbered() {
    if (!m_numbered) {
        m_rows.resize(m_count);
        // For example, a count of 3 becomes {0, 1, 2}. m_count is then zeroed because size() reads
        // the vector from now on.
        std::iota(m_rows.begin(), m_rows.end(), RowId(0));
        m_count = 0;
        m_numbered = true;
    }
    return m_rows;
}

} // namespace tp::db
