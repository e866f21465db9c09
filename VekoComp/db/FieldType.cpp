#include "FieldType.h"

namespace tp::db {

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

QString FieldTypeName(FieldType type) {
    static const char* const names[] = {"Unknown",  "String",    "SmallInt",  "Integer",       "Word",
                                        "Boolean",  "Float",     "Currency",  "BCD",           "Date",
                                        "Time",     "DateTime",  "Bytes",     "VarBytes",      "AutoInc",
                                        "Blob",     "Memo",      "FixedChar", "WideString",    "LargeInt",
                                        "Guid",     "TimeStamp", "FMTBcd",    "FixedWideChar", "WideMemo",
                                        "LongWord", "ShortInt",  "Byte",      "Extended",      "Single"};
    return QString::fromLatin1(names[static_cast<int>(type)]);
}

bool IsIntegerType(FieldType type) {
    return StorageOf(type) == Storage::Int && type != FieldType::Boolean;
}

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

bool IsOrderableType(FieldType type) {
    return type != FieldType::Unknown && !IsMemoLike(type) && StorageOf(type) != Storage::Bytes;
}

} // namespace tp::db
