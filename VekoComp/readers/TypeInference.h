#pragma once
// Exact column types: the set of types a value can be read as without loss, intersected over every
// non-empty value of a column, and the conversion of each value into its column's type.

#include "Cell.h"
#include "DatePattern.h"
#include "Reader.h"

#include <QStringView>
#include <QVariant>

#include <memory>

namespace tp::db::readers {

namespace TypeMask {
constexpr int Integer = 1;
constexpr int Float = 2;
constexpr int Date = 4;
constexpr int DateTime = 8;
constexpr int Boolean = 16;
constexpr int All = Integer | Float | Date | DateTime | Boolean;
constexpr int None = 0;
} // namespace TypeMask

// How a token's text is read: numbers with their decimal symbol, dates in ISO form ("2024-03-31",
// "2024-03-31 13:05:00") and, when given, in one date-time format; amounts may carry a currency symbol
// before or after them, with the currency's own decimal and thousands symbols.
struct TokenFormat {
    QChar decimal = u'.';
    std::shared_ptr<const DatePattern> dates; // none: ISO dates only
    QString currency;                         // empty: no currency amounts
    QChar currencyDecimal;                    // null: the decimal symbol
    QChar currencyThousands;                  // null: none
    // Whether every symbol is ASCII (then a token with other characters is text).
    bool asciiSymbols() const;
};

// The types a value can be read as without losing anything (leading zeros make a number text).
int CellTypeMask(const Cell& cell, const TokenFormat& format);
// The type a column gets from the intersection of its values' masks.
ColumnType TypeFromMask(int mask);
// The mask of the types a declared column may keep (a declared text column stays text).
int MaskForType(ColumnType type);

// The value of a cell in a column of the given type; an empty cell is null.
QVariant ConvertCell(const Cell& cell, ColumnType type, const TokenFormat& format);
// The text form of a cell (headers, text columns).
QString CellText(const Cell& cell);

// Milliseconds since 1970-01-01 of a spreadsheet serial date in the 1900 or 1904 system.
qint64 SerialToMsecs(double serial, bool date1904);

} // namespace tp::db::readers
