/*
 * Keeps the log as a list of UTF-8 byte blocks with a running byte total, so appending never
 * copies earlier text and a span can be cut out by byte offset across block borders.
 */
#include "UpdateLog.h"

#include <algorithm>

namespace tp::import {

namespace {
// A block is closed at the first line that ends beyond this size.
constexpr qsizetype kBlockBytes = qsizetype(1) << 20;
} // namespace

void UpdateLog::addLine(const QString& line) {
    // A new block starts only once the last one reached kBlockBytes, so a line is never split
    // between blocks.
    if (m_blocks.empty() || m_blocks.back().size() >= kBlockBytes)
        m_blocks.emplace_back();
    QByteArray& block = m_blocks.back();
    const qsizetype before = block.size();
    block += line.toUtf8();
    block += "\r\n";
    // The total grows by the line's bytes plus two for CR LF.
    m_size += block.size() - before;
}

void UpdateLog::remove(qsizetype at, qsizetype length) {
    qsizetype start = 0;
    for (QByteArray& block : m_blocks) {
        if (length <= 0)
            break;
        const qsizetype end = start + block.size();
        if (at < end) {
            const qsizetype from = at - start;
            // Example: a block spanning [0,100), at 90 and length 30 removes 10 bytes here; at
            // becomes 90, the start of the next block once this one has shrunk.
            const qsizetype n = std::min(length, block.size() - from);
            block.remove(from, n);
            m_size -= n;
            length -= n;
            // The rest of the span begins the next block.
            at = end - n;
        }
        start += block.size();
    }
}

void UpdateLog::clear() {
    m_blocks.clear();
    m_size = 0;
}

QString UpdateLog::text() const {
    QString all;
    for (const QByteArray& block : m_blocks)
        all += QString::fromUtf8(block);
    return all;
}

// Each block is released right after it is converted, so the bytes and the growing text are never
// both held in full.
QString UpdateLog::takeText() {
    QString all;
    for (QByteArray& block : m_blocks) {
        all += QString::fromUtf8(block);
        block = QByteArray();
    }
    clear();
    return all;
}

} // namespace tp::import
