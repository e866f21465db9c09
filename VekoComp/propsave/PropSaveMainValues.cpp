/*
 * Converts between QVariant values and the text kept in the settings file. FormatValue writes
 * integers in decimal, floats in the C locale's shortest form, dates in fixed year-month-day
 * formats, booleans as 1 or 0, and other values as text with tabs escaped. ParseValue reads text
 * back as the type of the default value and returns the default when the text does not parse.
 * Integer text may be decimal or one of two hexadecimal notations, checked against the target
 * type's width.
 */
#include "PropSaveMainValues.h"

#include "PropSaveMainIni.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <optional>

namespace tp::propsave {

namespace {

const QString kTab = QStringLiteral("\t");
const QString kTabCode = QStringLiteral("_#9_");

struct IntegerType {
    int bits = 0;
    bool isSigned = true;
};

// The width comes from the type's size, so Long is 32 or 64 bits by platform; plain char takes the
// compiler's signedness.
std::optional<IntegerType> integerType(int typeId) {
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return IntegerType{int(QMetaType(typeId).sizeOf()) * 8, true};
    case QMetaType::Char:
        return IntegerType{8, std::is_signed_v<char>};
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return IntegerType{int(QMetaType(typeId).sizeOf()) * 8, false};
    default:
        return std::nullopt;
    }
}

// Shifting a 64-bit value by 64 is undefined, hence the separate full-width case.
quint64 maxUnsigned(int bits) {
    return bits >= 64 ? ~quint64(0) : (quint64(1) << bits) - 1;
}

bool isDigitOf(QChar c, int base) {
    if (c >= u'0' && c <= u'9')
        return true;
    return base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
}

// Reads "[+|-]digits", "[+|-]0xHEX" (longer than "0x") or "[+|-]$HEX" into a value of the integer type;
// hexadecimal fills the type's bits the way the type stores them ("$FFFFFFFF" is -1 for 32 signed bits).
std::optional<qint64> parseInteger(const QString& stored, IntegerType type) {
    const QString text = TMemIniFileEx::TrimControl(stored);
    qsizetype pos = 0;
    bool negative = false;
    if (pos < text.size() && (text.at(pos) == u'-' || text.at(pos) == u'+'))
        negative = text.at(pos++) == u'-';
    int base = 10;
    const QStringView rest = QStringView(text).mid(pos);
    // "0x" needs a digit after it and "$" likewise: "0x" alone stays decimal and fails on the x,
    // and a lone "$" fails the same way.
    if (rest.size() > 2 && rest.at(0) == u'0' && (rest.at(1) == u'x' || rest.at(1) == u'X')) {
        base = 16;
        pos += 2;
    } else if (rest.size() > 1 && rest.at(0) == u'$') {
        base = 16;
        pos += 1;
    }
    const QStringView digits = QStringView(text).mid(pos);
    if (digits.isEmpty())
        return std::nullopt;
    // Every character must be a digit of the chosen base, so embedded spaces or a second sign fail
    // here.
    for (QChar c : digits)
        if (!isDigitOf(c, base))
            return std::nullopt;
    bool ok = false;
    const quint64 magnitude = digits.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;

    // Unsigned targets accept "-0" but no other negative, and values up to the type's maximum: 255
    // passes for UChar, 256 fails.
    if (!type.isSigned) {
        if ((negative && magnitude != 0) || magnitude > maxUnsigned(type.bits))
            return std::nullopt;
        return qint64(magnitude);
    }
    // For 16 signed bits "$8000" has bit 15 set and sign-extends to -32768, while "$10000" exceeds
    // 0xFFFF and fails. A leading "-" negates the bit pattern, so "-$FFFF" gives 1.
    if (base == 16) {
        if (magnitude > maxUnsigned(type.bits))
            return std::nullopt;
        quint64 bitsValue = magnitude;
        if (type.bits < 64 && (bitsValue >> (type.bits - 1)) & 1)
            bitsValue |= ~maxUnsigned(type.bits); // sign-extend
        return negative ? qint64(quint64(0) - bitsValue) : qint64(bitsValue);
    }
    // Decimal range for 8 signed bits: limit is 128, so -128 passes and 128 fails.
    const quint64 limit = quint64(1) << (type.bits - 1);
    if (negative ? magnitude > limit : magnitude >= limit)
        return std::nullopt;
    return negative ? qint64(quint64(0) - magnitude) : qint64(magnitude);
}

// Unsigned 64-bit values above qint64's range arrive cast to negatives; starting from quint64
// restores them before the conversion.
QVariant integerOfType(qint64 value, int typeId) {
    QVariant v = (typeId == QMetaType::ULongLong || typeId == QMetaType::ULong) ? QVariant(quint64(value))
                                                                                : QVariant(value);
    v.convert(QMetaType(typeId));
    return v;
}

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kDateTimeMsFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

std::optional<QDateTime> parseDateTime(const QString& stored) {
    QString text = TMemIniFileEx::TrimControl(stored);
    // A "T" at position 10, as in ISO 8601, becomes a space so the space-separated formats match;
    // the millisecond format is tried first, and a date alone becomes midnight.
    if (text.size() > 10 && text.at(10) == u'T')
        text[10] = u' ';
    for (const QString& format : {kDateTimeMsFormat, kDateTimeFormat}) {
        const QDateTime dt = QDateTime::fromString(text, format);
        if (dt.isValid())
            return dt;
    }
    const QDate date = QDate::fromString(text, kDateFormat);
    if (date.isValid())
        return date.startOfDay();
    return std::nullopt;
}

} // namespace

QString EscapeTabs(const QString& text) {
    return QString(text).replace(kTab, kTabCode);
}

QString UnescapeTabs(const QString& text) {
    return QString(text).replace(kTabCode, kTab);
}

// Integer is checked first, so every integer width and char type counts as Integer; anything
// unlisted, including QString and an invalid variant, counts as String.
ValueKind KindOfVariant(const QVariant& value) {
    const int type = value.typeId();
    if (integerType(type))
        return ValueKind::Integer;
    switch (type) {
    case QMetaType::Double:
    case QMetaType::Float:
        return ValueKind::Float;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return ValueKind::DateTime;
    case QMetaType::Bool:
        return ValueKind::Boolean;
    default:
        return ValueKind::String;
    }
}

QString FormatValue(const QVariant& value) {
    switch (KindOfVariant(value)) {
    case ValueKind::Integer:
        return value.toString();
    case ValueKind::Float:
        // The C locale always writes "." as the decimal point, and FloatingPointShortest uses the
        // fewest digits that read back as the same double.
        return QLocale::c().toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case ValueKind::DateTime:
        if (value.typeId() == QMetaType::QDate)
            return value.toDate().toString(kDateFormat);
        // Milliseconds are written only when non-zero; parseDateTime accepts both forms.
        return value.toDateTime().toString(value.toDateTime().time().msec() ? kDateTimeMsFormat
                                                                            : kDateTimeFormat);
    case ValueKind::Boolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case ValueKind::String:
        break;
    }
    return EscapeTabs(value.toString());
}

// Without stored text the default comes back, but a string default is unescaped as if read from
// the file, so "_#9_" in it becomes a tab.
QVariant ParseValue(const std::optional<QString>& stored, const QVariant& defaultValue) {
    if (!stored)
        return KindOfVariant(defaultValue) == ValueKind::String
                   ? QVariant(UnescapeTabs(defaultValue.toString()))
                   : defaultValue;
    const QString& text = *stored;
    const int type = defaultValue.typeId();
    switch (KindOfVariant(defaultValue)) {
    case ValueKind::Integer: {
        // integerType cannot be empty here, because KindOfVariant chose Integer only for the types
        // it recognises.
        const auto v = parseInteger(text, *integerType(type));
        return v ? integerOfType(*v, type) : defaultValue;
    }
    case ValueKind::Float: {
        bool ok = false;
        // Read with the C locale to match FormatValue, then converted to the default's type, so a
        // float default gets a float back.
        const double d = QLocale::c().toDouble(TMemIniFileEx::TrimControl(text), &ok);
        if (!ok)
            return defaultValue;
        QVariant v(d);
        v.convert(QMetaType(type));
        return v;
    }
    case ValueKind::DateTime: {
        const auto dt = parseDateTime(text);
        if (!dt)
            return defaultValue;
        // A QDate default keeps only the date part of what was read.
        return type == QMetaType::QDate ? QVariant(dt->date()) : QVariant(*dt);
    }
    case ValueKind::Boolean: {
        // Booleans parse as 64-bit signed integers, so any non-zero number, including "$1", reads
        // true, while text like "true" fails and keeps the default.
        const auto v = parseInteger(text, IntegerType{64, true});
        return v ? QVariant(*v != 0) : defaultValue;
    }
    case ValueKind::String:
        break;
    }
    return UnescapeTabs(text);
}

} // namespace tp::propsave
