/*
 * Splits a BIFF byte stream into records and reads typed values from them. BiffStream::next reads
 * a 4-byte header (type and length), checks that the body fits in the stream, and joins any
 * CONTINUE records that follow as further parts of the same record. BiffCursor walks those parts
 * as one byte sequence, keeping the current part, the position in it and the bytes of the parts
 * already passed. Every read is checked against the total, and a short record throws ReaderError.
 */
#include "BiffStream.h"

#include <QtEndian>

namespace tp::db::readers {

namespace {

[[noreturn]] void tooShort() {
    throw ReaderError(QStringLiteral("damaged workbook (a record is shorter than its contents)"));
}

} // namespace

BiffStream::BiffStream(QByteArrayView stream, qsizetype offset) : m_stream(stream), m_pos(offset) {}

bool BiffStream::next(BiffRecord* record) {
    // Fewer than 4 bytes left, including an offset at or past the end, means there are no more
    // records; this is not an error.
    if (m_pos + 4 > m_stream.size())
        return false;
    auto header = [&](qsizetype at, quint16* type, quint16* length) {
        *type = qFromLittleEndian<quint16>(m_stream.data() + at);
        *length = qFromLittleEndian<quint16>(m_stream.data() + at + 2);
        if (at + 4 + *length > m_stream.size())
            throw ReaderError(
                QStringLiteral("damaged workbook (a record at byte %1 runs past the end of the stream)")
                    .arg(at));
    };
    quint16 type = 0, length = 0;
    header(m_pos, &type, &length);
    record->type = type;
    record->offset = m_pos;
    record->parts.clear();
    record->parts.append(m_stream.sliced(m_pos + 4, length));
    m_pos += 4 + length;
    while (m_pos + 4 <= m_stream.size() &&
           qFromLittleEndian<quint16>(m_stream.data() + m_pos) == biff::Continue && type != biff::Continue) {
        header(m_pos, &type, &length);
        record->parts.append(m_stream.sliced(m_pos + 4, length));
        m_pos += 4 + length;
        // header overwrote type with the CONTINUE type, so it is reset for the loop test.
        type = record->type;
    }
    return true;
}

quint16 BiffStream::peekType() const {
    // Returns 0 when no full header remains.
    return m_pos + 4 <= m_stream.size() ? qFromLittleEndian<quint16>(m_stream.data() + m_pos) : 0;
}

BiffCursor::BiffCursor(const BiffRecord& record) : m_record(record) {
    for (const QByteArrayView& part : record.parts)
        m_total += part.size();
}

qsizetype BiffCursor::remaining() const {
    // m_done counts the bytes of the parts before m_part, so this is what is left in the whole
    // record.
    return m_total - m_done - m_pos;
}

void BiffCursor::need(qsizetype bytes) const {
    // A negative count, such as one taken from a damaged length field, is treated as too short
    // too.
    if (bytes < 0 || remaining() < bytes)
        tooShort();
}

void BiffCursor::nextPart() {
    if (m_part + 1 >= m_record.parts.size())
        tooShort();
    m_done += m_record.parts[m_part].size();
    ++m_part;
    m_pos = 0;
}

QByteArray BiffCursor::bytes(qsizetype count) {
    need(count);
    QByteArray out;
    out.reserve(count);
    while (out.size() < count) {
        const QByteArrayView part = m_record.parts[m_part];
        if (m_pos == part.size()) {
            nextPart();
            continue;
        }
        const qsizetype n = std::min(count - out.size(), part.size() - m_pos);
        out.append(part.sliced(m_pos, n));
        m_pos += n;
    }
    return out;
}

void BiffCursor::skip(qsizetype count) {
    need(count);
    while (count > 0) {
        const qsizetype n = std::min(count, m_record.parts[m_part].size() - m_pos);
        m_pos += n;
        count -= n;
        if (count > 0)
            nextPart();
    }
}

template <typename T> T BiffCursor::read() {
    // Reads directly when the value lies inside the current part; a value split across parts is
    // put together through bytes.
    if (m_part < m_record.parts.size() && m_pos + qsizetype(sizeof(T)) <= m_record.parts[m_part].size()) {
        const T value = qFromLittleEndian<T>(m_record.parts[m_part].data() + m_pos);
        m_pos += sizeof(T);
        return value;
    }
    const QByteArray b = bytes(sizeof(T));
    return qFromLittleEndian<T>(b.constData());
}

quint8 BiffCursor::u8() {
    return read<quint8>();
}

quint16 BiffCursor::u16() {
    return read<quint16>();
}

quint32 BiffCursor::u32() {
    return read<quint32>();
}

double BiffCursor::f64() {
    return read<double>();
}

QString BiffCursor::unicodeString(int lengthBytes) {
    const qsizetype count = lengthBytes == 1 ? u8() : u16();
    const quint8 options = u8();
    // Flag 0x08 adds a count of formatting runs, 4 bytes each, and flag 0x04 adds a byte size of
    // phonetic data. Both come after the characters and are skipped so the cursor ends after the
    // string.
    const quint16 runs = (options & 0x08) ? u16() : 0;
    const quint32 phonetic = (options & 0x04) ? u32() : 0;
    QString text = unicodeChars(count, options);
    skip(qsizetype(runs) * 4);
    skip(qsizetype(phonetic));
    return text;
}

QString BiffCursor::unicodeChars(qsizetype count, quint8 options) {
    bool wide = options & 0x01;
    QString text;
    // Capped by the bytes left, so a damaged count cannot make a huge allocation before the read
    // fails.
    text.reserve(std::min<qsizetype>(count, remaining()));
    while (text.size() < count) {
        const QByteArrayView part = m_record.parts[m_part];
        if (m_pos == part.size()) {
            nextPart(); // text that runs on starts the next part with a fresh option byte
            wide = u8() & 0x01;
            continue;
        }
        // A wide part with only one byte left has no whole character, so it counts as too short.
        const qsizetype available = (part.size() - m_pos) / (wide ? 2 : 1);
        if (available == 0)
            tooShort();
        const qsizetype n = std::min(count - text.size(), available);
        const char* p = part.data() + m_pos;
        if (wide) {
            for (qsizetype i = 0; i < n; ++i)
                text.append(QChar(qFromLittleEndian<quint16>(p + 2 * i)));
        } else {
            text.append(QLatin1StringView(p, n));
        }
        m_pos += n * (wide ? 2 : 1);
    }
    return text;
}

} // namespace tp::db::readers
