/*
 * Maps a memo file, or reads it whole when mapping fails, and hands out views into it by block
 * number. open reads the block size from the header and must succeed before read; the views point
 * into the mapping or the copy, so they stay valid only while this object holds the file.
 */
#include "DbfMemo.h"

#include "Reader.h"

#include <QtEndian>

namespace tp::db::readers {

namespace {

ReaderError tooLong(qint64 maxBytes) {
    return ReaderError(QStringLiteral("a memo is longer than %1 bytes").arg(maxBytes));
}

} // namespace

bool DbfMemo::open(const QString& path, bool fox) {
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    m_size = m_file.size();
    if (m_size < 32)
        return false;
    m_data = m_file.map(0, m_size);
    if (!m_data) {
        m_copy = m_file.readAll();
        m_data = reinterpret_cast<const uchar*>(m_copy.constData());
        m_size = m_copy.size();
    }
    m_fox = fox;
    // FoxPro keeps its block size big-endian at offset 6; dBase IV takes a nonzero little-endian
    // size at offset 20, and otherwise the fixed 512 holds. A zero size falls back to 64 for
    // FoxPro and 512 for dBase.
    if (fox) {
        m_block = qFromBigEndian<quint16>(m_data + 6);
    } else {
        m_dBase4 = m_data[16] != 0x03 && qFromLittleEndian<quint16>(m_data + 20) != 0;
        m_block = m_dBase4 ? qFromLittleEndian<quint16>(m_data + 20) : 512;
    }
    if (m_block == 0)
        m_block = fox ? 64 : 512;
    return true;
}

QByteArrayView DbfMemo::read(qint64 block, qint64 maxBytes) const {
    if (block <= 0)
        return {};
    if (block > m_size / m_block)
        throw ReaderError(QStringLiteral("memo block %1 lies beyond the end of the memo file").arg(block));
    // Block 3 with 512-byte blocks starts at byte 1536.
    const qint64 start = block * m_block;
    if (!m_fox && !m_dBase4)
        return readToEndMark(start, maxBytes);
    if (start + 8 > m_size)
        throw ReaderError(QStringLiteral("memo block %1 lies beyond the end of the memo file").arg(block));
    qint64 length = 0;
    qint64 data = start + 8;
    if (m_fox) {
        length = qFromBigEndian<quint32>(m_data + start + 4);
    } else {
        if (m_data[start] != 0xFF || m_data[start + 1] != 0xFF)
            return readToEndMark(start, maxBytes);
        // The dBase IV length counts the 8-byte block header, so the header is taken off.
        length = qint64(qFromLittleEndian<quint32>(m_data + start + 4)) - 8;
    }
    if (length < 0 || length > maxBytes)
        throw tooLong(maxBytes);
    if (data + length > m_size)
        throw ReaderError(
            QStringLiteral("the memo at block %1 runs past the end of the memo file").arg(block));
    return QByteArrayView(reinterpret_cast<const char*>(m_data + data), length);
}

// dBase III memos end at the byte 0x1A (or at the end of the file).
QByteArrayView DbfMemo::readToEndMark(qint64 start, qint64 maxBytes) const {
    const char* begin = reinterpret_cast<const char*>(m_data + start);
    const qint64 available = m_size - start;
    // At most maxBytes+1 bytes are scanned: with maxBytes 100, a mark at offset 100 gives a
    // 100-byte memo, while no mark in those 101 bytes gives 101 and throws.
    const void* mark = memchr(begin, 0x1A, size_t(std::min(available, maxBytes + 1)));
    const qint64 length = mark ? static_cast<const char*>(mark) - begin : std::min(available, maxBytes + 1);
    if (length > maxBytes)
        throw tooLong(maxBytes);
    return QByteArrayView(begin, length);
}

} // namespace tp::db::readers
