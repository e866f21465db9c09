#pragma once
// The data types of dataset fields and how each one is held in memory.

#include <QString>
#include <QVariant>

namespace tp::db {

enum class FieldType {
    Unknown,
    String,
    SmallInt,
    Integer,
    Word,
    Boolean,
    Float,
    Currency,
    BCD,
    Date,
    Time,
    DateTime,
    Bytes,
    VarBytes,
    AutoInc,
    Blob,
    Memo,
    FixedChar,
    WideString,
    LargeInt,
    Guid,
    TimeStamp,
    FMTBcd,
    FixedWideChar,
    WideMemo,
    LongWord,
    ShortInt,
    Byte,
    Extended,
    Single,
};

enum class FieldKind { Data, Calculated, Lookup };

// How a value of a type is stored: a 64-bit integer, a double, a day (Julian day number), a time of day (ms),
// a date and time (ms since the epoch, no time zone), UTF-8 text or bytes.
enum class Storage { Int, Float, Date, Time, DateTime, Text, Bytes };

Storage StorageOf(FieldType type);
QString FieldTypeName(FieldType type);
bool IsNumericType(FieldType type);
bool IsIntegerType(FieldType type);
bool IsMemoLike(FieldType type);
bool IsDateType(FieldType type);
// A date, time or date-time value as its day count since 30 December 1899, the count spreadsheets and the
// system's date-time values use (a time of day alone is below 1).
double DayCountOf(const QVariant& value);
// Types that can be compared and ordered by value (not memo or binary).
bool IsOrderableType(FieldType type);
// The plain value types that grids sort by and filters and exports work with: texts, numbers, truth values,
// dates and times, GUIDs (not memos, binaries or unknown types).
bool IsSimpleType(FieldType type);
// The types whose values filter texts and text exports put in quotes: texts, dates and times, GUIDs, memos
// and binaries.
bool IsQuotedType(FieldType type);
// Whether a stored value of one type is, unchanged, a value of the other (same storage; truth values only
// with truth values; exact decimals held as text only with themselves).
bool StoredAlike(FieldType a, FieldType b);
// Whether a date-time of type source goes into a field of type dest as its wall-clock text: a text field
// other than an exact decimal.
bool StampGoesAsText(FieldType dest, FieldType source);

// The field type of a declared column type (VARCHAR(40), DATE, NUMERIC(10,2), character varying(20),
// tinyint(1), ...), with its size, precision and scale; Unknown when the text is empty.
FieldType DeclaredFieldType(const QString& declared, int* size = nullptr, int* precision = nullptr,
                            int* scale = nullptr);

} // namespace tp::db
