/*
 * Keeps a hash index over chosen columns of a RowStore, so rows with equal values there can be
 * found without scanning. Per-row arrays indexed by RowId hold each row's hash and its successor
 * in a bucket chain, with bucket heads in m_heads; in m_next, kNone ends a chain and kNone - 1
 * marks a row outside the index. build fills the index, and add and remove keep it current. Rows
 * that equalRows calls equal must hash alike, also when case is ignored.
 */
#include "LocateIndex.h"

#include <QHash>
#include <cstring>

namespace tp::db {

namespace {

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

bool IsAscii(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return false;
    }
    return true;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

} // namespace

LocateIndex::LocateIndex(std::vector<int> columns, bool caseInsensitive)
    : m_columns(std::move(columns)), m_caseInsensitive(caseInsensitive) {}

std::uint32_t LocateIndex::hashRow(const RowStore& store, RowId row) const {
    std::uint64_t h = 1469598103934665603ull;
    for (int c : m_columns) {
        if (store.isNull(row, c)) {
            h = Mix(h, 0x5bd1e995u);
            continue;
        }
        switch (store.storage(c)) {
        case Storage::Float: {
            double d = store.floatAt(row, c);
            // -0.0 becomes 0.0 before its bits are hashed, because equalRows finds the two equal
            // while their bit patterns differ.
            if (d == 0)
                d = 0;
            std::uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            h = Mix(h, bits);
            break;
        }
        case Storage::Text:
        case Storage::Bytes: {
            const auto [p, n] = store.rawAt(row, c);
            // Byte columns always compare exactly. The ASCII loop lowercases A-Z byte by byte,
            // which for ASCII text gives the same bytes as UTF-8 case folding, so both paths
            // agree.
            if (!m_caseInsensitive || store.storage(c) == Storage::Bytes) {
                h = Mix(h, qHashBits(p, n, 0));
            } else if (IsAscii(p, n)) {
                std::uint64_t s = 1469598103934665603ull;
                for (std::size_t i = 0; i < n; ++i)
                    s = (s ^ static_cast<unsigned char>(Lower(p[i]))) * 1099511628211ull;
                h = Mix(h, s);
            } else {
                const QString folded = QString::fromUtf8(p, static_cast<qsizetype>(n)).toCaseFolded();
                const QByteArray u = folded.toUtf8();
                std::uint64_t s = 1469598103934665603ull;
                for (char ch : u)
                    s = (s ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
                h = Mix(h, s);
            }
            break;
        }
        default:
            h = Mix(h, static_cast<std::uint64_t>(store.intAt(row, c)));
        }
    }
    // Folds the 64-bit hash into 32 bits by xoring its halves.
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// Each column's storage is read from a only, so both stores must lay out the indexed columns
// alike; a null equals only a null.
bool LocateIndex::equalRows(const RowStore& a, RowId ra, const RowStore& b, RowId rb) const {
    for (int c : m_columns) {
        const bool na = a.isNull(ra, c), nb = b.isNull(rb, c);
        if (na || nb) {
            if (na != nb)
                return false;
            continue;
        }
        switch (a.storage(c)) {
        case Storage::Float:
            if (a.floatAt(ra, c) != b.floatAt(rb, c))
                return false;
            break;
        case Storage::Text:
        case Storage::Bytes: {
            const auto [pa, la] = a.rawAt(ra, c);
            const auto [pb, lb] = b.rawAt(rb, c);
            // Byte-equal values match in every mode; only case-insensitive text goes on to the
            // slower tests.
            if (la == lb && std::memcmp(pa, pb, la) == 0)
                break;
            if (!m_caseInsensitive || a.storage(c) == Storage::Bytes)
                return false;
            if (IsAscii(pa, la) && IsAscii(pb, lb)) {
                if (la != lb)
                    return false;
                for (std::size_t i = 0; i < la; ++i) {
                    if (Lower(pa[i]) != Lower(pb[i]))
                        return false;
                }
                break;
            }
            if (QString::fromUtf8(pa, static_cast<qsizetype>(la))
                    .compare(QString::fromUtf8(pb, static_cast<qsizetype>(lb)), Qt::CaseInsensitive) != 0)
                return false;
            break;
        }
        default:
            if (a.intAt(ra, c) != b.intAt(rb, c))
                return false;
        }
    }
    return true;
}

// Prepends the row to its bucket's chain.
void LocateIndex::link(RowId row) {
    const std::uint32_t b = m_hash[row] & m_mask;
    m_next[row] = m_heads[b];
    m_heads[b] = row;
}

// Rounds up to a power of two, at least 16, so the mask picks a bucket: 100 rows give 128 buckets
// and mask 127. Relinking from the highest row down leaves each chain in ascending row order.
void LocateIndex::rehash(std::size_t buckets) {
    std::size_t n = 16;
    while (n < buckets)
        n <<= 1;
    m_heads.assign(n, kNone);
    m_mask = static_cast<std::uint32_t>(n - 1);
    for (std::size_t r = m_next.size(); r-- > 0;) {
        if (m_next[r] != kNone - 1)
            link(static_cast<RowId>(r));
    }
}

void LocateIndex::build(const RowStore& store, const RowList& rows) {
    m_next.assign(store.rowCount(), kNone - 1);
    m_hash.assign(store.rowCount(), 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RowId r = rows[i];
        m_hash[r] = hashRow(store, r);
        m_next[r] = kNone;
    }
    m_count = rows.size();
    rehash(m_count);
}

void LocateIndex::add(const RowStore& store, RowId row) {
    if (m_next.size() <= row) {
        m_next.resize(static_cast<std::size_t>(row) + 1, kNone - 1);
        m_hash.resize(static_cast<std::size_t>(row) + 1, 0);
    }
    // Re-adding an indexed row unlinks its old hash first, so the count does not grow twice.
    if (m_next[row] != kNone - 1)
        remove(row);
    m_hash[row] = hashRow(store, row);
    m_next[row] = kNone;
    // With 16 buckets the 33rd row triggers rehash(33), giving 64 buckets; that rehash links the
    // new row too, since it is already marked as indexed.
    ++m_count;
    // Up to two rows a bucket on average: a hash is compared before a row is.
    if (m_count > 2 * m_heads.size())
        rehash(m_count);
    else
        link(row);
}

// Unlinks through a pointer to whichever slot points at the row, so a bucket head and a chain link
// are handled alike; a row that is out of range or not indexed is left alone.
void LocateIndex::remove(RowId row) {
    if (row >= m_next.size() || m_next[row] == kNone - 1)
        return;
    RowId* slot = &m_heads[m_hash[row] & m_mask];
    while (*slot != kNone) {
        if (*slot == row) {
            *slot = m_next[row];
            break;
        }
        slot = &m_next[*slot];
    }
    m_next[row] = kNone - 1;
    --m_count;
}

} // namespace tp::db
