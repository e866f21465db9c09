/*
 * Linear lookups over key=value lines; a line without '=' never matches.
 */
#include "KeyValueLines.h"

namespace tp::sys {

qsizetype FindKeyLine(const QStringList& lines, const QString& key) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf(u'=');
        // The key is compared untrimmed, so "Key =x" does not match "Key".
        if (eq >= 0 && QStringView(lines[i]).left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString KeyLineValue(const QStringList& lines, const QString& key) {
    const qsizetype i = FindKeyLine(lines, key);
    return i < 0 ? QString() : lines[i].mid(lines[i].indexOf(u'=') + 1);
}

} // namespace tp::sys
