#pragma once
// The text of rows for the engines' bulk loads (PostgreSQL COPY, MariaDB LOAD DATA): fields separated by
// tabs, one line a row, special characters escaped by a backslash.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace tp::db {

// Appends text with the backslash, tab, line feed and carriage return (with escapeNul also the NUL byte)
// escaped: "\\", "\t", "\n", "\r", "\0".
void AppendBackslashEscaped(QByteArray& out, QByteArrayView text, bool escapeNul);
// Appends an integer in decimal.
void AppendInteger(QByteArray& out, std::int64_t value);

} // namespace tp::db
