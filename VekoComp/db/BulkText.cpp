/*
 * Builds bulk-load text into a byte buffer: escaped text fields, decimal integers and date or time
 * cells read from a RowStore. Each function appends to out and never clears it.
 */
#include "BulkText.h"

#include <QDate>
#include <QTime>

#include <charconv>

namespace tp::db {

void AppendBackslashEscaped(QByteArray& out, QByteArrayView text, bool escapeNul) {
    // plain marks the start of the run not yet copied, so unescaped bytes are copied in runs. For
    // example, a<TAB>b appends a, then \t, then b.
    qsizetype plain = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char escape = 0;
        switch (text[i]) {
        case '\\':
            escape = '\\';
            break;
        case '\t':
            escape = 't';
            break;
        case '\n':
            escape = 'n';
            break;
        case '\r':
            escape = 'r';
            break;
        case '\0':
            // When escapeNul is false, continue leaves the NUL byte inside the plain run, so it is
            // copied as it is.
            if (!escapeNul)
                continue;
            escape = '0';
            break;
        default:
            continue;
        }
        out.append(text.sliced(plain, i - plain));
        out += '\\';
        out += escape;
        plain = i + 1;
    }
    out.append(text.sliced(plain));
}

void AppendInteger(QByteArray& out, std::int64_t value) {
    // Any int64 takes at most 20 characters including the sign, so 24 always fits and to_chars
    // cannot run out of room.
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

void AppendStoredMoment(QByteArray& out, const RowStore& store, RowId row, int col) {
    // How the stored integer is read depends on the column's storage: a Julian day for dates,
    // milliseconds since midnight for times, and the wall-clock helpers' encoding for everything
    // else.
    const std::int64_t stored = store.intAt(row, col);
    switch (store.storage(col)) {
    case Storage::Date:
        out += QDate::fromJulianDay(stored).toString(Qt::ISODate).toLatin1();
        return;
    case Storage::Time: {
        const QTime t = QTime::fromMSecsSinceStartOfDay(static_cast<int>(stored));
        // Milliseconds are written only when they are non-zero: 13:35:38 stays as it is, while 250
        // ms gives 13:35:38.250.
        out += t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss")).toLatin1();
        return;
    }
    default: {
        char text[24];
        const int n = StoredWallClockUtf8(stored, text);
        // A negative count falls back to converting the value to a date-time and formatting that.
        if (n >= 0)
            out.append(text, n);
        else
            out += WallClockText(StoredToDateTime(stored)).toLatin1();
        return;
    }
    }
}

} // namespace tp::db
