#pragma once
// Whether a spreadsheet number format shows its number as a date or time.

#include <QString>

namespace tp::db::readers {

// The built-in formats of a workbook that show dates and times (14-22, 27-36, 45-47, 50-58).
bool IsBuiltinDateFormat(int id);
// A format code shows a date or time when its first section, outside quoted text, escapes and
// [colour]/[condition] brackets, has a d, m, y, h or s.
bool IsDateFormatCode(const QString& code);

} // namespace tp::db::readers
