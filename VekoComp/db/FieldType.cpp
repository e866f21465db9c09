/*
 * Maps each field type to how its values are held, and most type questions asked by grids,
 * filters, exports and copies are answered through StorageOf. DeclaredFieldType reads a column's
 * declared SQL type into a field type with size, precision and scale. DayCountOf turns dates and
 * times into serial day counts.
 */
#include "FieldType.h"

#include <QDateTime>
#include <QRegularExpression>

namespace tp::db {

// Integer and LargeInt are alike (both Int) but Integer and Boolean are not; String and Guid are
// alike (both Text) but String and FMTBcd are not, because FMTBcd keeps exact decimal text.
bool StoredAlike(FieldType a, FieldType b) {
    if (StorageOf(a) != StorageOf(b) || (a == FieldType::Boolean) != (b == FieldType::Boolean))
        return false;
    return StorageOf(a) != Storage::Text || (a == FieldType::FMTBcd) == (b == FieldType::FMTBcd);
}

// Only DateTime and TimeStamp sources qualify; a Date source has its own storage and gives false.
bool StampGoesAsText(FieldType dest, FieldType source) {
    return StorageOf(source) == Storage::DateTime && StorageOf(dest) == Storage::Text &&
           dest != FieldType::FMTBcd;
}

// Every type not listed falls to Text, including String, WideString, Memo, Guid, FMTBcd and
// Unknown.
Storage StorageOf(FieldType type) {
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::Boolean:
    case FieldType::AutoInc:
    case FieldType::LargeInt:
    case FieldType::LongWord:
    case FieldType::ShortInt:
    case FieldType::Byte:
        return Storage::Int;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
    case FieldType::Extended:
    case FieldType::Single:
        return Storage::Float;
    case FieldType::Date:
        return Storage::Date;
    case FieldType::Time:
        return Storage::Time;
    case FieldType::DateTime:
    case FieldType::TimeStamp:
        return Storage::DateTime;
    case FieldType::Bytes:
    case FieldType::VarBytes:
    case FieldType::Blob:
        return Storage::Bytes;
    default:
        return Storage::Text;
    }
}

// Names are indexed by enum value, so they must stay in declaration order with one per enumerator;
// a new FieldType needs its name at the same position.
QString FieldTypeName(FieldType type) {
    static const char* const names[] = {"Unknown",  "String",    "SmallInt",  "Integer",       "Word",
                                        "Boolean",  "Float",     "Currency",  "BCD",           "Date",
                                        "Time",     "DateTime",  "Bytes",     "VarBytes",      "AutoInc",
                                        "Blob",     "Memo",      "FixedChar", "WideString",    "LargeInt",
                                        "Guid",     "TimeStamp", "FMTBcd",    "FixedWideChar", "WideMemo",
                                        "LongWord", "ShortInt",  "Byte",      "Extended",      "Single"};
    return QString::fromLatin1(names[static_cast<int>(type)]);
}

// AutoInc counts as an integer; Boolean shares Int storage but does not.
bool IsIntegerType(FieldType type) {
    return StorageOf(type) == Storage::Int && type != FieldType::Boolean;
}

// FMTBcd counts as numeric even though it is held as text.
bool IsNumericType(FieldType type) {
    return IsIntegerType(type) || StorageOf(type) == Storage::Float || type == FieldType::FMTBcd;
}

bool IsMemoLike(FieldType type) {
    return type == FieldType::Memo || type == FieldType::WideMemo;
}

bool IsDateType(FieldType type) {
    const Storage s = StorageOf(type);
    return s == Storage::Date || s == Storage::Time || s == Storage::DateTime;
}

// Times give a fraction below 1 (18:00 gives 0.75), and dates count Julian days from 30 December
// 1899 (1899-12-31 gives 1). Any other value is read as a date-time, and its time fraction is
// added.
double DayCountOf(const QVariant& value) {
    constexpr qint64 kJulianDayOf18991230 = 2415019;
    if (value.typeId() == QMetaType::QTime)
        return value.toTime().msecsSinceStartOfDay() / 86400000.0;
    if (value.typeId() == QMetaType::QDate)
        return double(value.toDate().toJulianDay() - kJulianDayOf18991230);
    const QDateTime moment = value.toDateTime();
    return double(moment.date().toJulianDay() - kJulianDayOf18991230) +
           moment.time().msecsSinceStartOfDay() / 86400000.0;
}

// Excluded are Unknown, Bytes, VarBytes, Blob, Memo and WideMemo.
bool IsSimpleType(FieldType type) {
    switch (type) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::FixedWideChar:
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::Boolean:
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
    case FieldType::AutoInc:
    case FieldType::WideString:
    case FieldType::LargeInt:
    case FieldType::Guid:
    case FieldType::TimeStamp:
    case FieldType::FMTBcd:
    case FieldType::LongWord:
    case FieldType::ShortInt:
    case FieldType::Byte:
    case FieldType::Extended:
    case FieldType::Single:
        return true;
    default:
        return false;
    }
}

// Blob is quoted while Bytes and VarBytes are not.
bool IsQuotedType(FieldType type) {
    switch (type) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::FixedWideChar:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
    case FieldType::Blob:
    case FieldType::Memo:
    case FieldType::WideString:
    case FieldType::Guid:
    case FieldType::TimeStamp:
    case FieldType::WideMemo:
        return true;
    default:
        return false;
    }
}

bool IsOrderableType(FieldType type) {
    return type != FieldType::Unknown && !IsMemoLike(type) && StorageOf(type) != Storage::Bytes;
}

// The first parenthesised one or two numbers are cut off and kept: "NUMERIC(10,2)" leaves
// "NUMERIC" with 10 and 2. All out-parameters are zeroed first, and only decimal and character
// types set them again. The substring tests run in order and the first match wins, so "DATETIME"
// and "TIMESTAMP" are caught before "DATE", "TIME" counts only as a prefix, and "TINYINT(1)" is
// Boolean while "TINYINT" is ShortInt.
FieldType DeclaredFieldType(const QString& declared, int* size, int* precision, int* scale) {
    QString d = declared.trimmed().toUpper();
    if (d.isEmpty())
        return FieldType::Unknown;
    int a = 0, b = 0;
    static const QRegularExpression args(QStringLiteral("\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"));
    const auto m = args.match(d);
    if (m.hasMatch()) {
        a = m.captured(1).toInt();
        b = m.captured(2).toInt();
        d = d.left(m.capturedStart()).trimmed();
    }
    auto set = [&](int s, int p, int sc) {
        if (size)
            *size = s;
        if (precision)
            *precision = p;
        if (scale)
            *scale = sc;
    };
    set(0, 0, 0);
    if (d.contains(QLatin1String("BOOL")) || d == QLatin1String("BIT") ||
        (d == QLatin1String("TINYINT") && a == 1))
        return FieldType::Boolean;
    if (d.contains(QLatin1String("DATETIME")) || d.contains(QLatin1String("TIMESTAMP")))
        return FieldType::DateTime;
    if (d.contains(QLatin1String("DATE")))
        return FieldType::Date;
    if (d.startsWith(QLatin1String("TIME")))
        return FieldType::Time;
    if (d.contains(QLatin1String("INT"))) {
        if (d.contains(QLatin1String("BIG")) || d == QLatin1String("INT8"))
            return FieldType::LargeInt;
        if (d.contains(QLatin1String("SMALL")) || d == QLatin1String("INT2"))
            return FieldType::SmallInt;
        if (d.contains(QLatin1String("TINY")))
            return FieldType::ShortInt;
        return FieldType::Integer;
    }
    if (d.contains(QLatin1String("GUID")) || d.contains(QLatin1String("UUID")))
        return FieldType::Guid;
    if (d.contains(QLatin1String("MONEY")) || d.contains(QLatin1String("CURRENCY")))
        return FieldType::Currency;
    // Precision 1 to 15 gives BCD; a larger or missing precision gives FMTBcd, so NUMERIC(20,4)
    // and a bare NUMERIC both keep exact text.
    if (d.contains(QLatin1String("NUMERIC")) || d.contains(QLatin1String("DECIMAL"))) {
        set(0, a, b);
        return a > 0 && a <= 15 ? FieldType::BCD : FieldType::FMTBcd;
    }
    if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA")) ||
        d.contains(QLatin1String("DOUB")))
        return FieldType::Float;
    // VARCHAR and "CHARACTER VARYING(20)" land here too; the length becomes the size, and a
    // character type with no length is taken as a memo.
    if (d.contains(QLatin1String("CHAR"))) {
        set(a, 0, 0);
        if (a == 0)
            return FieldType::WideMemo;
        return d.contains(QLatin1String("VAR")) ? FieldType::WideString : FieldType::FixedWideChar;
    }
    if (d.contains(QLatin1String("CLOB")) || d.contains(QLatin1String("TEXT")) ||
        d.contains(QLatin1String("MEMO")))
        return FieldType::WideMemo;
    if (d.contains(QLatin1String("BLOB")) || d.contains(QLatin1String("BINARY")) ||
        d == QLatin1String("BYTEA"))
        return FieldType::Blob;
    // Anything unrecognised is read as variable text of size 0.
    return FieldType::WideString;
}

} // namespace tp::db
