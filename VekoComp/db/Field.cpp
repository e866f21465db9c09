/*
 * Each Field pairs its dataset pointer and column index with metadata, and every value read or
 * write goes through the FieldRecord interface for the current record. The typed accessors turn
 * the returned QVariant into integers, doubles, date-times or truth values, counting dates in days
 * from 30 December 1899. Display code chooses widths and alignments by type, and it turns display
 * formats into Qt date notation or locale number text.
 */
#include "Field.h"

#include "DbError.h"
#include "RowStore.h"

#include <QLocale>
#include <cmath>

namespace tp::db {

namespace {

// Day 0 of the serial day count, so 1900-01-01 is day 2; asInteger, asFloat and asDateTime all
// count from here.
const QDate kSerialEpoch(1899, 12, 30);

// Finite values below 1e15 print in fixed notation with the shortest round-trip digits, so
// 1234567.5 stays "1234567.5"; larger values, infinities and NaN use 'g'.
QString NumberText(double d) {
    if (std::isfinite(d) && std::fabs(d) < 1e15)
        return QString::number(d, 'f', QLocale::FloatingPointShortest);
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

} // namespace

Field::Field(FieldRecord* dataSet, int index) : m_dataSet(dataSet), m_index(index) {}

// A width set by setDisplayWidth wins. Otherwise text types use their size capped at 255 (40 gives
// 40, 1000 gives 255, 0 gives 20), LargeInt and FMTBcd are caught before the numeric default of
// 10, and memos, blobs and the rest get 20.
int Field::displayWidth() const {
    if (m_displayWidth > 0)
        return m_displayWidth;
    switch (m_type) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::FixedChar:
    case FieldType::FixedWideChar:
        return m_size > 0 ? std::min(m_size, 255) : 20;
    case FieldType::Boolean:
        return 5;
    case FieldType::Date:
        return 10;
    case FieldType::Time:
        return 8;
    case FieldType::DateTime:
    case FieldType::TimeStamp:
        return 19;
    case FieldType::LargeInt:
    case FieldType::FMTBcd:
        return 20;
    case FieldType::Guid:
        return 38;
    default:
        return IsNumericType(m_type) ? 10 : 20;
    }
}

// An empty flag set means no alignment was chosen, so the type decides.
Qt::Alignment Field::alignment() const {
    if (m_alignment)
        return m_alignment;
    if (IsNumericType(m_type))
        return Qt::AlignRight | Qt::AlignVCenter;
    if (m_type == FieldType::Boolean)
        return Qt::AlignHCenter | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

QVariant Field::value() const {
    return m_dataSet->fieldValue(m_index);
}

void Field::setValue(const QVariant& value) {
    m_dataSet->setFieldValue(m_index, value);
}

QVariant Field::convertedValue(const QVariant& value) const {
    return m_dataSet->convertedValue(m_index, value);
}

// Within one dataset the value is read and set again, passing through the record's conversion;
// across datasets the record gets the source field itself and can copy the stored value directly.
void Field::assignFrom(const Field& source) {
    if (source.m_dataSet == m_dataSet)
        setValue(source.value());
    else
        m_dataSet->assignField(m_index, source);
}

bool Field::holdsStoredValueOf(const Field& source) const {
    return m_dataSet->fieldHoldsStoredValueOf(m_index, source);
}

qsizetype Field::storedTextBytes() const {
    return m_dataSet->fieldTextBytes(m_index);
}

bool Field::isNull() const {
    return m_dataSet->fieldIsNull(m_index);
}

// Times show milliseconds only when nonzero, so 12:30:05.000 prints as "12:30:05". Bytes of binary
// field types map one byte to one character through Latin-1; bytes of other types are decoded as
// UTF-8.
QString Field::textOf(const QVariant& v, FieldType type) {
    if (!v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
        return NumberText(v.toDouble());
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        return t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    }
    case QMetaType::QDateTime:
        return WallClockText(v.toDateTime());
    case QMetaType::QByteArray:
        return type == FieldType::Blob || type == FieldType::Bytes || type == FieldType::VarBytes
                   ? QString::fromLatin1(v.toByteArray())
                   : QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

QString Field::asString() const {
    return m_dataSet->fieldText(m_index);
}

// Null reads as 0, doubles are rounded (2.5 gives 3), and dates give their serial day with any
// time dropped. Other values try a direct integer conversion, then the trimmed text as a double,
// so "12.6" gives 13 and "abc" throws DbError.
qint64 Field::asInteger() const {
    const QVariant v = value();
    if (!v.isValid())
        return 0;
    switch (v.typeId()) {
    case QMetaType::Double:
        return qRound64(v.toDouble());
    case QMetaType::QDate:
        return kSerialEpoch.daysTo(v.toDate());
    case QMetaType::QDateTime:
        return kSerialEpoch.daysTo(v.toDateTime().date());
    default:
        break;
    }
    bool ok = false;
    const qint64 i = v.toLongLong(&ok);
    if (ok)
        return i;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok)
        throw DbError(QStringLiteral("\"%1\" is not a valid integer value.").arg(v.toString()));
    return qRound64(d);
}

// Times are fractions of a day (06:00 gives 0.25), and date-times add that to the serial day, so
// 1900-01-01 12:00 gives 2.5.
double Field::asFloat() const {
    const QVariant v = value();
    if (!v.isValid())
        return 0;
    switch (v.typeId()) {
    case QMetaType::QDate:
        return static_cast<double>(kSerialEpoch.daysTo(v.toDate()));
    case QMetaType::QTime:
        return v.toTime().msecsSinceStartOfDay() / 86400000.0;
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return static_cast<double>(kSerialEpoch.daysTo(dt.date())) +
               dt.time().msecsSinceStartOfDay() / 86400000.0;
    }
    default:
        break;
    }
    bool ok = false;
    const double d =
        v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok)
        throw DbError(QStringLiteral("\"%1\" is not a valid floating point value.").arg(v.toString()));
    return d;
}

// A bare time is put on day 0, so its serial count matches asFloat's fraction. A null value falls
// through the switch to return an invalid QDateTime; other values are parsed as text.
QDateTime Field::asDateTime() const {
    const QVariant v = value();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
    case QMetaType::QTime:
        return QDateTime(kSerialEpoch, v.toTime(), Qt::UTC);
    case QMetaType::QDateTime:
        return v.toDateTime();
    default:
        break;
    }
    if (!v.isValid())
        return {};
    const QDateTime dt = ParseDateTimeText(v.toString());
    if (!dt.isValid())
        throw DbError(QStringLiteral("\"%1\" is not a valid date and time.").arg(v.toString()));
    return dt;
}

// Text must be true/1 or false/0/empty, trimmed and in any case, so "yes" throws; other types
// follow QVariant::toBool, where 2 is true.
bool Field::asBoolean() const {
    const QVariant v = value();
    if (!v.isValid())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1"))
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0") ||
            s.isEmpty())
            return false;
        throw DbError(QStringLiteral("\"%1\" is not a valid Boolean value.").arg(s));
    }
    return v.toBool();
}

// Null shows as empty even when a display format is set.
QString Field::displayText() const {
    const QVariant v = value();
    if (!v.isValid())
        return {};
    return formatText(v, m_type, m_displayFormat);
}

// Quoted runs and letters that are not format letters collect in literal, which is flushed in
// single quotes with inner quotes doubled so that Qt does not read them as format letters. A run
// of one format letter is measured and capped to what Qt knows. Example: "dd/mm/yyyy hh:mm" gives
// "dd/MM/yyyy hh:mm".
QString Field::qtDateTimeFormat(const QString& displayFormat) {
    QString out;
    QString literal; // letters that are no format letter, quoted for Qt
    const auto flushLiteral = [&] {
        if (literal.isEmpty())
            return;
        out += u'\'' + QString(literal).replace(QStringLiteral("'"), QStringLiteral("''")) + u'\'';
        literal.clear();
    };
    bool afterHour = false;
    const QString f = displayFormat;
    qsizetype i = 0;
    while (i < f.size()) {
        const QChar c = f[i];
        // A quote with no closing partner takes the rest of the format as literal.
        if (c == u'"' || c == u'\'') {
            const qsizetype end = f.indexOf(c, i + 1);
            literal += f.mid(i + 1, (end < 0 ? f.size() : end) - i - 1);
            i = end < 0 ? f.size() : end + 1;
            continue;
        }
        if (f.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            flushLiteral();
            out += f[i].isUpper() ? QStringLiteral("AP") : QStringLiteral("ap");
            i += 5;
            continue;
        }
        const QChar lower = c.toLower();
        if (QStringLiteral("dmyhnsz").contains(lower)) {
            qsizetype run = 1;
            while (i + run < f.size() && f[i + run].toLower() == lower)
                ++run;
            flushLiteral();
            switch (lower.unicode()) {
            case 'd':
                out += QString(std::min<qsizetype>(run, 4), u'd');
                break;
            case 'm':
                // "m" right after an hour stands for minutes, as "n" does.
                out +=
                    afterHour && run <= 2 ? QString(run, u'm') : QString(std::min<qsizetype>(run, 4), u'M');
                break;
            case 'y':
                // Any run longer than two, even "yyy", gives four digits.
                out += run <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
                break;
            case 'h':
                out += QString(std::min<qsizetype>(run, 2), u'h');
                break;
            case 'n':
                out += QString(std::min<qsizetype>(run, 2), u'm');
                break;
            case 's':
                out += QString(std::min<qsizetype>(run, 2), u's');
                break;
            default:
                out += run >= 3 ? QStringLiteral("zzz") : QStringLiteral("z");
                break;
            }
            // Only an hour sets afterHour, and separators and further m runs keep it, so "hh:mm"
            // gives minutes while "dd mm" gives the month.
            if (lower == u'h')
                afterHour = true;
            else if (lower != u'm')
                afterHour = false;
            i += run;
            continue;
        }
        if (c.isLetter())
            literal += c;
        else {
            flushLiteral();
            out += c;
        }
        ++i;
    }
    flushLiteral();
    return out;
}

// Number formats use only two things: the count of 0 or # after the first point, and whether a
// comma appears. "#,##0.00" gives two grouped decimals, and "0.000" gives three ungrouped ones,
// with separators from the default QLocale. Booleans keep "True"/"False", and other types ignore
// the format.
QString Field::formatText(const QVariant& v, FieldType type, const QString& format) {
    if (!v.isValid())
        return {};
    if (format.isEmpty())
        return textOf(v, type);
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(qtDateTimeFormat(format));
    case QMetaType::QTime:
        return v.toTime().toString(qtDateTimeFormat(format));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(qtDateTimeFormat(format));
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int: {
        if (type == FieldType::Boolean)
            return textOf(v, type);
        // Number formats such as "0.00" or "#,##0.000": the digits after the point and thousands grouping.
        const qsizetype point = format.indexOf(u'.');
        int decimals = 0;
        if (point >= 0) {
            for (qsizetype i = point + 1; i < format.size() && (format[i] == u'0' || format[i] == u'#'); ++i)
                ++decimals;
        }
        QLocale locale;
        if (!format.contains(u','))
            locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(v.toDouble(), 'f', decimals);
    }
    default:
        return textOf(v, type);
    }
}

} // namespace tp::db
