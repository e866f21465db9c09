/*
 * Stores the rows of one table as compact little-endian records in a list of byte blocks, and
 * decodes them back in order. Each row is its index, its cell count, then per cell a kind byte and
 * a payload: a length and UTF-16 units for text, a double for numbers and truth values, or a
 * qint64 for dates. The decoder reads exactly the layout the encoder writes, so the two switches
 * must change together.
 */
#include "CellSpool.h"

#include <QtEndian>

#include <cstring>

namespace tp::db::readers {

namespace {

// Blocks are reserved at up to 4 MiB each, so a large spool grows by appending blocks rather than
// by reallocating one huge array.
constexpr qsizetype BlockBytes = 4 << 20;

template <typename T> void put(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

template <typename T> T get(const char*& p) {
    const T v = qFromLittleEndian<T>(p);
    p += sizeof(T);
    return v;
}

} // namespace

void CellSpool::append(qint64 index, const QList<Cell>& cells) {
    if (m_full)
        return;
    // An upper bound on the row's encoded size: 12 bytes for index and count, and per cell a kind
    // byte, room for the larger of the payloads and two bytes per character; a UTF-8 view never
    // has fewer bytes than UTF-16 units. A row with one Token "ab" is counted as 29 bytes and
    // takes 21.
    qsizetype need = 12;
    for (const Cell& c : cells)
        need += 1 + 8 + 4 + (c.kind == Cell::Kind::Utf8 ? c.utf8.size() : c.text.size()) * 2;
    // Going over the limit discards every kept row, and m_full then makes all later appends return
    // at once, so a caller sees a spool that is either complete or empty.
    if (m_used + need > m_maxBytes) {
        m_full = true;
        m_blocks.clear();
        return;
    }
    m_used += need;
    // A row is never split across blocks; it starts a new block when the last one lacks the spare
    // capacity for it.
    if (m_blocks.isEmpty() || m_blocks.last().size() + need > m_blocks.last().capacity()) {
        m_blocks.append(QByteArray());
        // At least `need`, so a single row larger than a block still fits.
        m_blocks.last().reserve(std::max(std::min<qsizetype>(BlockBytes, m_maxBytes), need));
    }
    QByteArray& out = m_blocks.last();
    put<qint64>(out, index);
    put<quint32>(out, quint32(cells.size()));
    for (const Cell& cell : cells) {
        // Utf8 cells only view the caller's buffer, so they are stored as owned Token text.
        const Cell c = cell.owned();
        out.append(char(c.kind));
        switch (c.kind) {
        case Cell::Kind::Empty:
            break;
        case Cell::Kind::String:
        case Cell::Kind::Token: {
            put<quint32>(out, quint32(c.text.size()));
            const qsizetype at = out.size();
            out.resize(at + c.text.size() * 2);
            qToLittleEndian<quint16>(c.text.utf16(), c.text.size(), out.data() + at);
            break;
        }
        case Cell::Kind::Number:
        case Cell::Kind::Boolean:
            put<double>(out, c.number);
            break;
        case Cell::Kind::DateTime:
            put<qint64>(out, c.msecs);
            break;
        case Cell::Kind::Utf8:
            break; // owned() made it a Token
        }
    }
}

void CellSpool::replay(const CellRowSink& sink) const {
    QList<Cell> cells;
    for (const QByteArray& block : m_blocks) {
        const char* p = block.constData();
        const char* end = p + block.size();
        while (p < end) {
            const qint64 index = get<qint64>(p);
            const quint32 count = get<quint32>(p);
            // The cell list is reused for every row; the text of each cell is cleared, since only
            // String and Token cells set it again.
            cells.resize(count);
            for (Cell& c : cells) {
                c.kind = Cell::Kind(*p++);
                c.text.clear();
                switch (c.kind) {
                case Cell::Kind::Empty:
                    break;
                case Cell::Kind::String:
                case Cell::Kind::Token: {
                    const quint32 n = get<quint32>(p);
                    c.text.resize(n);
                    qFromLittleEndian<quint16>(p, n, c.text.data());
                    p += qsizetype(n) * 2;
                    break;
                }
                case Cell::Kind::Number:
                case Cell::Kind::Boolean:
                    c.number = get<double>(p);
                    break;
                case Cell::Kind::DateTime:
                    c.msecs = get<qint64>(p);
                    break;
                case Cell::Kind::Utf8:
                    break;
                }
            }
            if (!sink(index, cells))
                return;
        }
    }
}

} // namespace tp::db::readers
