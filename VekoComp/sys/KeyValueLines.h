#pragma once
// Lines of the form key=value (the target settings, fixed values, the import definition's source keys):
// keys compare without regard to case, the value is everything after the first "=".

#include <QStringList>

namespace tp::sys {

// The index of the first line whose text before its first "=" equals the key, or -1.
qsizetype FindKeyLine(const QStringList& lines, const QString& key);
// The value of the first line of that key, or an empty text.
QString KeyLineValue(const QStringList& lines, const QString& key);

} // namespace tp::sys
