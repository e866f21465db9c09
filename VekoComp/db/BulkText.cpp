#include "BulkText.h"

#include <charconv>

namespace tp::db {

void AppendBackslashEscaped(QByteArray& out, QByteArrayView text, bool escapeNul) {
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
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

} // namespace tp::db
