/*
 * Opens a .dbf file, checks its header against the reader limits and decodes the field descriptors
 * into DbfField entries with their record offsets and _NullFlags bits. It then hands out records
 * from a buffer refilled about a megabyte at a time. The constructor does all the header work and
 * throws ReaderError on any damage, so a constructed table has a field list that fits inside its
 * record length. For each record, nextRecord yields the raw bytes and flagSet reads the null and
 * length bits from them.
 */
#include "DbfTable.h"

#include <QFileInfo>
#include <QtEndian>

namespace tp::db::readers {

namespace {

// Target size of one read: a block holds as many whole records as fit in it, and at least one.
constexpr qint64 BlockBytes = 1 << 20;
constexpr int VisualFoxBackLink = 263; // the database back-link after a Visual FoxPro field list

QString hex(quint8 v) {
    return QStringLiteral("0x") + QString::number(v, 16).toUpper().rightJustified(2, u'0');
}

} // namespace

bool DbfField::hidden() const {
    return type == '0' || (flags & 0x01) != 0;
}

DbfTable::DbfTable(const QString& path, const ReaderLimits& limits) : m_file(path) {
    if (QFileInfo(path).size() > limits.fileBytes)
        throw ReaderError(QStringLiteral("the file is larger than %1 bytes").arg(limits.fileBytes));
    if (!m_file.open(QIODevice::ReadOnly))
        throw ReaderError(QStringLiteral("cannot read the file: %1").arg(m_file.errorString()));
    const QByteArray head = m_file.read(32);
    if (head.size() < 32)
        throw ReaderError(QStringLiteral("not a dBase table (the file is too short)"));
    m_version = quint8(head.at(0));
    if (m_version == 0x02)
        throw ReaderError(QStringLiteral("a dBase II table: not supported"));
    m_visualFoxPro = m_version == 0x30 || m_version == 0x31 || m_version == 0x32;
    // dBase 7 is recognised by the low three bits of the version byte being 4.
    m_dBase7 = (m_version & 0x07) == 4 && !m_visualFoxPro;
    m_records = qFromLittleEndian<quint32>(head.constData() + 4);
    m_headerLength = qFromLittleEndian<quint16>(head.constData() + 8);
    m_recordLength = qFromLittleEndian<quint16>(head.constData() + 10);
    m_languageDriver = quint8(head.at(29));
    const int descriptorStart = m_dBase7 ? 68 : 32;
    const int descriptorSize = m_dBase7 ? 48 : 32;
    // The header must leave room at least for the end mark of the descriptor area, and a record
    // must hold at least its deletion mark.
    if (m_headerLength < descriptorStart + 1 || m_recordLength < 1)
        throw ReaderError(
            QStringLiteral("not a dBase table (damaged header, version byte %1)").arg(hex(m_version)));
    if (m_records > limits.rows)
        throw ReaderError(QStringLiteral("more than %1 rows").arg(limits.rows));
    m_file.seek(0);
    const QByteArray header = m_file.read(m_headerLength);
    if (header.size() < m_headerLength)
        throw ReaderError(QStringLiteral("damaged header: the file ends inside its header"));
    readFields(header, descriptorStart, descriptorSize);
    if (m_fields.size() > limits.columns)
        throw ReaderError(QStringLiteral("row 1: more than %1 columns").arg(limits.columns));
}

void DbfTable::readFields(const QByteArray& header, int descriptorStart, int descriptorSize) {
    int at = descriptorStart;
    for (;; at += descriptorSize) {
        if (at >= header.size())
            throw ReaderError(
                QStringLiteral("damaged header (version byte %1): the field list has no end mark")
                    .arg(hex(m_version)));
        if (header.at(at) == '\x0D')
            break;
        if (at + descriptorSize > header.size())
            throw ReaderError(
                QStringLiteral("damaged header (version byte %1): the field list has no end mark")
                    .arg(hex(m_version)));
        const char* d = header.constData() + at;
        DbfField f;
        const int nameLength = m_dBase7 ? 32 : 11;
        // The name is the bytes before the first NUL, read as Latin-1 and trimmed.
        f.name = QString::fromLatin1(QByteArray(d, nameLength).split('\0').first()).trimmed();
        f.type = d[m_dBase7 ? 32 : 11];
        f.width = quint8(d[m_dBase7 ? 33 : 16]);
        f.decimals = quint8(d[m_dBase7 ? 34 : 17]);
        // Example: a C field with width 44 and decimals 1 becomes 44 + 256 = 300 bytes wide.
        if (!m_dBase7 && f.type == 'C') {
            f.width += 256 * f.decimals; // FoxPro and Clipper text fields longer than 255 bytes
            f.decimals = 0;
        }
        if (m_visualFoxPro)
            f.flags = quint8(d[18]);
        m_fields.append(f);
    }
    // The end mark at 'at' plus the 263-byte back-link after it must lie inside the header length.
    if (m_visualFoxPro && at + 1 + VisualFoxBackLink > m_headerLength)
        throw ReaderError(QStringLiteral("damaged header: the database back-link is missing"));

    // Offsets start at 1, after the deletion byte: widths 10 and 8 give offsets 1 and 11 and need
    // a record length of at least 19.
    int offset = 1;
    int bit = 0;
    for (DbfField& f : m_fields) {
        f.offset = offset;
        offset += f.width;
        if (offset > m_recordLength)
            throw ReaderError(QStringLiteral("damaged header: field %1 lies outside the record").arg(f.name));
        if (f.type == '0' && f.name.compare(u"_NullFlags", Qt::CaseInsensitive) == 0) {
            m_nullFlagsOffset = f.offset;
            m_nullFlagsWidth = f.width;
            continue;
        }
        // Bits are handed out only in Visual FoxPro tables, in field order, and hidden fields take
        // none. A V or Q field first takes a length bit, then a nullable field takes a null bit.
        // So a nullable V field followed by a nullable N field uses bits 0, 1 and 2.
        if (!m_visualFoxPro || f.hidden())
            continue;
        if (f.type == 'V' || f.type == 'Q')
            f.lengthBit = bit++;
        if (f.flags & 0x02)
            f.nullBit = bit++;
    }
    // When more bits were handed out than _NullFlags holds (width 0 when it is absent), every
    // assignment is dropped, so flagSet reports false for all fields.
    if (bit > m_nullFlagsWidth * 8)
        for (DbfField& f : m_fields)
            f.nullBit = f.lengthBit = -1; // no _NullFlags that holds them: every value is read as stored
}

bool DbfTable::foxMemo() const {
    return m_visualFoxPro || m_version == 0xF5;
}

bool DbfTable::flagSet(const char* record, int bit) const {
    if (bit < 0 || m_nullFlagsOffset < 0)
        return false;
    // Bit 10, for instance, is bit 2 of the second byte of _NullFlags.
    return (quint8(record[m_nullFlagsOffset + bit / 8]) >> (bit % 8)) & 1;
}

bool DbfTable::nextRecord(const char** record) {
    if (m_next >= m_records)
        return false;
    if (m_next >= m_blockFirst + m_blockCount) {
        // Example: with 100-byte records a block holds 1048576 / 100 = 10485 records, or fewer for
        // the last block.
        const qint64 count = std::min(m_records - m_next, std::max<qint64>(1, BlockBytes / m_recordLength));
        const qint64 bytes = count * m_recordLength;
        if (!m_file.seek(qint64(m_headerLength) + m_next * m_recordLength))
            throw ReaderError(
                QStringLiteral("the file ends before its record %1 of %2").arg(m_next + 1).arg(m_records));
        m_block.resize(bytes);
        const qint64 got = m_file.read(m_block.data(), bytes);
        // The index named is that of the first record not read whole: got / record length full
        // records lie beyond m_next.
        if (got < bytes)
            throw ReaderError(QStringLiteral("the file ends before its record %1 of %2")
                                  .arg(m_next + std::max<qint64>(0, got) / m_recordLength + 1)
                                  .arg(m_records));
        m_blockFirst = m_next;
        m_blockCount = count;
    }
    *record = m_block.constData() + (m_next - m_blockFirst) * m_recordLength;
    ++m_next;
    return true;
}

} // namespace tp::db::readers
