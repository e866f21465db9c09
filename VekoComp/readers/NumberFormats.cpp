/*
 * Decides whether an Excel number format shows a date or time, either by built-in id or by
 * scanning a format code.
 */
#include "NumberFormats.h"

namespace tp::db::readers {

bool IsBuiltinDateFormat(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

bool IsDateFormatCode(const QString& code) {
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) {
            quoted = c != u'"';
            continue;
        }
        // Only the first section is scanned: a ';' stops with false, so "0.00;[Red]-0.00" is not a
        // date, while "yyyy-mm-dd" is one at its first y.
        switch (c.unicode()) {
        case u'"':
            quoted = true;
            break;
        case u'\\':
        case u'_':
        case u'*':
            ++i; // the next character is shown literally or is a fill/space width
            break;
        case u'[': {
            const qsizetype end = code.indexOf(u']', i);
            if (end < 0)
                return false;
            // A bracket holding one letter repeated, such as [h] or [mm], counts as time. Others
            // such as [Red] are skipped whole, and an unclosed bracket gives false.
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            // [h], [mm], [ss]: elapsed time, shown by a time format
            if (!inner.isEmpty() && (inner.count(u'h') == inner.size() || inner.count(u'm') == inner.size() ||
                                     inner.count(u's') == inner.size()))
                return true;
            i = end;
            break;
        }
        case u';':
            return false;
        default: {
            const QChar l = c.toLower();
            if (l == u'd' || l == u'm' || l == u'y' || l == u'h' || l == u's')
                return true;
            break;
        }
        }
    }
    return false;
}

} // namespace tp::db::readers
