/*
 * Serialises the option, table and column records of requests and replies with QDataStream. Row
 * batch values use a compact tagged byte encoding, and every message travels in a frame with a
 * 32-bit little-endian size in front. AppendValue writes values on the reader side, and TakeValue
 * reads them back into a QVariant or straight into a ValueVisitor. Both must agree on the tag
 * numbers and byte widths.
 */
#include "ReaderProtocol.h"

#include <QDate>
#include <QDateTime>
#include <QtEndian>

namespace tp::db::readers {

QDataStream& operator<<(QDataStream& s, const ReaderOptions& o) {
    const ReaderLimits& l = o.limits;
    s << o.header << o.delimiter << o.codePage << o.dataCodePage << o.systemTables;
    // Each limit is cast to a fixed width, so the byte layout does not depend on the platform's
    // int size. The field order must match operator>> exactly.
    s << qint64(l.memoryBytes) << qint32(l.timeSeconds) << qint64(l.fileBytes) << qint64(l.rows)
      << qint32(l.columns) << qint64(l.cellChars) << qint32(l.zipEntries) << qint64(l.zipBytes);
    return s;
}

QDataStream& operator>>(QDataStream& s, ReaderOptions& o) {
    ReaderLimits& l = o.limits;
    qint64 memory = 0, file = 0, rows = 0, cell = 0, zipBytes = 0;
    qint32 time = 0, columns = 0, zipEntries = 0;
    s >> o.header >> o.delimiter >> o.codePage >> o.dataCodePage >> o.systemTables;
    s >> memory >> time >> file >> rows >> columns >> cell >> zipEntries >> zipBytes;
    // Aggregate initialisation follows the member order of ReaderLimits; the qint32 values widen
    // into its int fields.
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
    // A type byte beyond Boolean, such as 9, becomes Text rather than an out-of-range enum value.
    c.type = type <= quint8(ColumnType::Boolean) ? ColumnType(type) : ColumnType::Text;
    c.size = size;
    return s;
}

} // namespace tp::db::readers

namespace tp::db::readers::protocol {

namespace {
// These numbers, 0 to 7, are the bytes on the wire; reordering them changes the encoding that both
// processes must share.
enum Tag : quint8 { Null, False, True, Integer, Float, Date, DateTime, Text };
}

namespace {

template <typename T> void appendRaw(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

template <typename T> bool takeRaw(QByteArrayView batch, qsizetype* pos, T* value) {
    // Checks the bounds before reading. At pos 10 of a 16-byte batch, a qint64 would need up to
    // byte 18, so the call fails and leaves pos unmoved.
    if (*pos + qsizetype(sizeof(T)) > batch.size())
        return false;
    *value = qFromLittleEndian<T>(batch.data() + *pos);
    *pos += sizeof(T);
    return true;
}

} // namespace

void AppendValue(QByteArray& out, const QVariant& value) {
    if (value.isNull()) {
        out.append(char(Null));
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        // A boolean's value lives in its tag, so it takes a single byte.
        out.append(char(value.toBool() ? True : False));
        break;
    case QMetaType::LongLong:
    case QMetaType::Int:
        out.append(char(Integer));
        appendRaw<qint64>(out, value.toLongLong());
        break;
    case QMetaType::Double:
        out.append(char(Float));
        appendRaw<double>(out, value.toDouble());
        break;
    case QMetaType::QDate:
        out.append(char(Date));
        // A date is sent as its Julian day number; 2000-01-01, for example, is 2451545.
        appendRaw<qint64>(out, value.toDate().toJulianDay());
        break;
    case QMetaType::QDateTime:
        out.append(char(DateTime));
        appendRaw<qint64>(out, value.toDateTime().toMSecsSinceEpoch());
        break;
    default: {
        // Every other type, strings included, is sent as the UTF-8 of its toString().
        const QByteArray text = value.toString().toUtf8();
        out.append(char(Text));
        // The length counts UTF-8 bytes, not characters; "é" counts 2.
        appendRaw<quint32>(out, quint32(text.size()));
        out.append(text);
        break;
    }
    }
}

namespace {

// One value of a batch as a variant.
class VariantValue final : public ValueVisitor {
public:
    explicit VariantValue(QVariant* out) : m_out(out) {}
    void null(int) override { *m_out = QVariant(); }
    void boolean(int, bool value) override { *m_out = value; }
    void integer(int, qint64 value) override { *m_out = qlonglong(value); }
    void real(int, double value) override { *m_out = value; }
    void date(int, qint64 julianDay) override { *m_out = QDate::fromJulianDay(julianDay); }
    // The milliseconds are read as UTC, so the wall-clock value comes back without a shift for the
    // client's local zone.
    void dateTime(int, qint64 msecs) override { *m_out = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC); }
    void text(int, QByteArrayView utf8) override { *m_out = QString::fromUtf8(utf8); }
    bool endRow() override { return true; }

private:
    QVariant* m_out;
};

} // namespace

bool TakeValue(QByteArrayView batch, qsizetype* pos, QVariant* value) {
    VariantValue visitor(value);
    // Passes column 0 because VariantValue ignores the column.
    return TakeValue(batch, pos, 0, visitor);
}

bool TakeValue(QByteArrayView batch, qsizetype* pos, int column, ValueVisitor& visitor) {
    if (*pos >= batch.size())
        return false;
    // The position moves past the tag even when the value after it is then found cut short.
    const quint8 tag = quint8(batch[(*pos)++]);
    switch (tag) {
    case Null:
        visitor.null(column);
        return true;
    case False:
    case True:
        visitor.boolean(column, tag == True);
        return true;
    case Integer:
    case Date:
    case DateTime: {
        qint64 v = 0;
        if (!takeRaw(batch, pos, &v))
            return false;
        if (tag == Integer)
            visitor.integer(column, v);
        else if (tag == Date)
            visitor.date(column, v);
        else
            visitor.dateTime(column, v);
        return true;
    }
    case Float: {
        double v = 0;
        if (!takeRaw(batch, pos, &v))
            return false;
        visitor.real(column, v);
        return true;
    }
    case Text: {
        quint32 n = 0;
        // The length is compared with the bytes that are left rather than added to *pos, so a huge
        // n cannot wrap the sum.
        if (!takeRaw(batch, pos, &n) || qsizetype(n) > batch.size() - *pos)
            return false;
        // The visitor gets a view into the batch, not a copy; it stays valid only while the batch
        // does.
        visitor.text(column, batch.sliced(*pos, qsizetype(n)));
        *pos += qsizetype(n);
        return true;
    }
    default:
        // An unknown tag byte fails the same way a cut-short batch does.
        return false;
    }
}

QByteArray Frame(const QByteArray& payload) {
    QByteArray out(4, Qt::Uninitialized);
    qToLittleEndian(quint32(payload.size()), out.data());
    out += payload;
    return out;
}

bool NextFrame(const QByteArray& buffer, qsizetype* offset, QByteArrayView* payload) {
    const qsizetype available = buffer.size() - *offset;
    if (available < 4)
        return false;
    const quint32 size = qFromLittleEndian<quint32>(buffer.constData() + *offset);
    // Throws instead of returning false, because false means "wait for more bytes", and a broken
    // size would wait forever.
    if (size > MaxFrameBytes)
        throw ReaderError(QStringLiteral("the reader process sent a broken message"));
    // size is at most MaxFrameBytes here, so 4 + size cannot wrap.
    if (available < qsizetype(4 + size))
        return false;
    *payload = QByteArrayView(buffer.constData() + *offset + 4, size);
    *offset += 4 + size;
    return true;
}

} // namespace tp::db::readers::protocol
