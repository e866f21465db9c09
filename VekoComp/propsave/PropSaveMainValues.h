#pragma once
// The text forms of typed values in a settings document, chosen by the kind of a variant: integers in
// decimal (hexadecimal "0x"/"$" also read), booleans as "1"/"0", floating point and dates in fixed
// locale-independent forms, and strings with tabs written as "_#9_".
//
// Floating point: the shortest decimal text that reads back the same number, "." as decimal point, no
// group separators ("0.1", "1e+20"). Dates: "yyyy-MM-dd"; date-times: "yyyy-MM-dd HH:mm:ss", with
// ".zzz" when there are milliseconds; both also read with "T" between date and time.

#include <QString>
#include <QVariant>
#include <optional>

namespace tp::propsave {

enum class ValueKind { Integer, Float, DateTime, Boolean, String };

// The kind by which a variant is written, and by which a default decides how a value is read.
ValueKind KindOfVariant(const QVariant& value);

// The stored text of a value (not for null values, which delete their key).
QString FormatValue(const QVariant& value);

// The value that the stored text gives when read with that default: of the default's type, the
// default itself when the text does not read as that kind. A missing value gives the default, for
// strings with "_#9_" turned into tabs as well.
QVariant ParseValue(const std::optional<QString>& text, const QVariant& defaultValue);

// Tabs to "_#9_" and back.
QString EscapeTabs(const QString& text);
QString UnescapeTabs(const QString& text);

} // namespace tp::propsave
