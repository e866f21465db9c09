/*
 * Encodes the reader messages with QDataStream. The stream operators for options, table info and
 * column info write fixed-width fields and read them back in the same order, so each pair must
 * change together. WriteValue and ReadValue tag each row value with one byte. Frame and TakeFrame
 * put a 4-byte little-endian length in front of each message and split a byte buffer back into
 * messages.
 */
#include "ReaderProtocol.h"

#include <QDate>
#include <QDateTime>
#include <QtEndian>

namespace tp::db::readers {

QDataStream& operator<<(QDataStream& s, const ReaderOptions& o) {
    const ReaderLimits& l = o.limits;
    s << o.header << o.delimiter << o.codePage << o.systemTables;
    s << qint64(l.memoryBytes) << qint32(l.timeSeconds) << qint64(l.fileBytes) << qint64(l.rows)
      << qint32(l.columns) << qint64(l.cellChars) << qint32(l.zipEntries) << qint64(l.zipBytes);
    return s;
}

QDataStream& operator>>(QDataStream& s, ReaderOptions& o) {
    ReaderLimits& l = o.limits;
    qint64 memory = 0, file = 0, rows = 0, cell = 0, zipBytes = 0;
    qint32 time = 0, columns = 0, zipEntries = 0;
    s >> o.header >> o.delimiter >> o.codePage >> o.systemTables;
    s >> memory >> time >> file >> rows >> columns >> cell >> zipEntries >> zipBytes;
    // The aggregate order must match the field order of ReaderLimits, which here is the same as
    // the wire order.
    l = {memory, time, file, rows, columns, cell, zipEntries, zipBytes};
    return s;
}

QDataStream& operator<<(QDataStream& s, const TableInfo& t) {
    return s << t.name << t.systemTable;
}

QDataStream& operator>>(QDataStream& s, TableInfo& t) {
    return s >> t.name >> t.systemTable;
}

QDataStream& operator<<(QDataStream& s, const ColumnInfo& c) {
    return s << c.name << quint8(c.type) << qint32(c.size);
}

QDataStream& operator>>(QDataStream& s, ColumnInfo& c) {
    quint8 type = 0;
    qint32 size = 0;
    s >> c.name >> type >> size;
    // A type byte beyond Boolean decodes as Text instead of an undefined enum value.
    c.type = type <= quint8(ColumnType::Boolean) ? ColumnType(type) : ColumnType::Text;
    c.size = size;
    return s;
}

} // namespace tp::db::readers

namespace tp::db::readers::protocol {

namespace {
// These values travel on the wire; reordering them breaks the other side.
enum Tag : quint8 { Null, False, True, Integer, Float, Date, DateTime, Text };
}

void WriteValue(QDataStream& s, const QVariant& value) {
    if (value.isNull()) {
        s << quint8(Null);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        s << quint8(value.toBool() ? True : False);
        break;
    case QMetaType::LongLong:
    // Both integer widths are sent as 64 bits and come back as qlonglong.
    case QMetaType::Int:
        s << quint8(Integer) << qint64(value.toLongLong());
        break;
    case QMetaType::Double:
        s << quint8(Float) << value.toDouble();
        break;
    case QMetaType::QDate:
        // Dates go out as Julian day numbers and date-times as milliseconds since the epoch, which
        // ReadValue restores as UTC.
        s << quint8(Date) << qint64(value.toDate().toJulianDay());
        break;
    case QMetaType::QDateTime:
        s << quint8(DateTime) << qint64(value.toDateTime().toMSecsSinceEpoch());
        break;
    default:
        // Any other type is sent as its toString() text.
        s << quint8(Text) << value.toString();
        break;
    }
}

QVariant ReadValue(QDataStream& s) {
    quint8 tag = Null;
    s >> tag;
    switch (tag) {
    case False:
        return false;
    case True:
        return true;
    case Integer: {
        qint64 v = 0;
        s >> v;
        return qlonglong(v);
    }
    case Float: {
        double v = 0;
        s >> v;
        return v;
    }
    case Date: {
        qint64 v = 0;
        s >> v;
        return QDate::fromJulianDay(v);
    }
    case DateTime: {
        qint64 v = 0;
        s >> v;
        return QDateTime::fromMSecsSinceEpoch(v, Qt::UTC);
    }
    case Text: {
        QString v;
        s >> v;
        return v;
    }
    // Null, and any unknown tag, gives a null QVariant.
    default:
        return {};
    }
}

QByteArray Frame(const QByteArray& payload) {
    QByteArray out(4, Qt::Uninitialized);
    qToLittleEndian(quint32(payload.size()), out.data());
    out += payload;
    return out;
}

// offset marks how far the buffer has been consumed.
bool TakeFrame(QByteArray& buffer, qsizetype* offset, QByteArray* payload) {
    const qsizetype available = buffer.size() - *offset;
    if (available < 4)
        return false;
    const quint32 size = qFromLittleEndian<quint32>(buffer.constData() + *offset);
    // The size is checked before waiting for the rest of the frame, so a corrupt header throws at
    // once.
    if (size > MaxFrameBytes)
        throw ReaderError(QStringLiteral("the reader process sent a broken message"));
    if (available < qsizetype(4 + size))
        return false;
    *payload = buffer.mid(*offset + 4, size);
    *offset += 4 + size;
    // Consumed bytes are dropped only once past 1 MiB or when the buffer is used up, which saves
    // moving the remaining bytes after every frame; for a 10-byte buffer holding one 6-byte
    // payload, offset reaches 10 and the buffer is emptied.
    if (*offset > (1 << 20) || *offset == buffer.size()) {
        buffer.remove(0, *offset);
        *offset = 0;
    }
    return true;
}

} // namespace tp::db::readers::protocol
