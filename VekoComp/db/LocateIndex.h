#pragma once
// A hash index over a set of columns of a row store, case-insensitive on text when asked; kept current by
// its dataset across posts and deletes.

#include "GrowingArray.h"
#include "RowList.h"
#include "RowStore.h"

#include <vector>

namespace tp::db {

class LocateIndex {
public:
    LocateIndex(std::vector<int> columns, bool caseInsensitive);
    const std::vector<int>& columns() const { return m_columns; }
    bool caseInsensitive() const { return m_caseInsensitive; }

    void build(const RowStore& store, const RowList& rows);
    void add(const RowStore& store, RowId row);
    void remove(RowId row);
    // Calls f(row) for every indexed row whose key cells equal those of keyRow in keyStore (a store with the
    // same column types, holding the searched values).
    template <class F>
    void forEachMatch(const RowStore& store, const RowStore& keyStore, RowId keyRow, F f) const {
        if (m_heads.empty())
            return;
        const std::uint32_t h = hashRow(keyStore, keyRow);
        for (RowId r = m_heads[h & m_mask]; r != kNone; r = m_next[r]) {
            if (m_hash[r] == h && equalRows(store, r, keyStore, keyRow))
                f(r);
        }
    }

private:
    static constexpr RowId kNone = 0xffffffffu;
    std::uint32_t hashRow(const RowStore& store, RowId row) const;
    bool equalRows(const RowStore& a, RowId ra, const RowStore& b, RowId rb) const;
    void rehash(std::size_t buckets);
    void link(RowId row);

    std::vector<int> m_columns;
    bool m_caseInsensitive;
    GrowingArray<RowId> m_heads;
    // Per row of the store: the next row of its bucket, and its hash.
    GrowingArray<RowId> m_next;
    GrowingArray<std::uint32_t> m_hash;
    std::size_t m_count = 0;
    std::uint32_t m_mask = 0;
};

} // namespace tp::db
