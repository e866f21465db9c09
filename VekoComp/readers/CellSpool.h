#pragma once
// The raw rows of one table kept in memory in a compact encoding, so that the second pass over a table
// whose file is costly to read again (an xlsx worksheet) replays them instead of parsing the file again.

#include "TableSource.h"

#include <QByteArray>

namespace tp::db::readers {

class CellSpool {
public:
    explicit CellSpool(qint64 maxBytes) : m_maxBytes(maxBytes) {}

    // Keeps one row; once the spool would exceed its size it drops everything and stays full.
    void append(qint64 index, const QList<Cell>& cells);
    bool full() const { return m_full; }
    qint64 bytes() const { return m_used; }
    // Gives the rows to the sink in the order they came; stops when the sink returns false.
    void replay(const CellRowSink& sink) const;

private:
    qint64 m_maxBytes;
    qint64 m_used = 0;
    bool m_full = false;
    QList<QByteArray> m_blocks;
};

} // namespace tp::db::readers
