#pragma once
// The text of rows for the engines' bulk loads (PostgreSQL COPY, MariaDB LOAD DATA): fields separated by
// tabs, one line a row, special characters escaped by a backslash.

#include "RowStore.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace tp::db {

// Appends text with the backslash, tab, line feed and carriage return (with escapeNul also the NUL byte)
// escaped: "\\", "\t", "\n", "\r", "\0".
void AppendBackslashEscaped(QByteArray& out, QByteArrayView text, bool escapeNul);
// Appends an integer in decimal.
void AppendInteger(QByteArray& out, std::int64_t value);
// Appends a date, time of day or date-time cell (not null) as the engines read it: "yyyy-MM-dd",
// "HH:mm:ss" (".zzz" with milliseconds), the wall-clock text.
void AppendStoredMoment(QByteArray& out, const RowStore& store, RowId row, int col);

} // namespace tp::db
