#include "SqlDialect.h"

#include "DbError.h"

namespace tp::db {

QString QuoteIdentifier(const QString& name, QuoteStyle style) {
    QString open, close;
    switch (style) {
    case QuoteStyle::Brackets:
        open = QStringLiteral("[");
        close = QStringLiteral("]");
        break;
    case QuoteStyle::DoubleQuotes:
        open = close = QStringLiteral("\"");
        break;
    case QuoteStyle::Backticks:
        open = close = QStringLiteral("`");
        break;
    }
    QString inner = name;
    inner.replace(close, close + close);
    return open + inner + close;
}

namespace {

// An array subscript or slice (`tags[1]`, `a[2:3]` in PostgreSQL) directly after a name or a closing bracket:
// not a quoted name.
bool IsSubscript(const QString& before, const QString& inner) {
    if (before.isEmpty() || inner.trimmed().isEmpty())
        return false;
    const QChar last = before.back();
    if (!(last.isLetterOrNumber() || last == u'_' || last == u']' || last == u')' || last == u'"'))
        return false;
    for (QChar c : inner) {
        if (!(c.isDigit() || c == u':' || c.isSpace()))
            return false;
    }
    return true;
}

} // namespace

QString RewriteBracketNames(const QString& sql, QuoteStyle style) {
    if (style == QuoteStyle::Brackets || !sql.contains(u'['))
        return sql;
    QString out;
    out.reserve(sql.size() + 8);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto copyQuoted = [&](QChar q) {
        out += sql[i++];
        while (i < n) {
            out += sql[i];
            if (sql[i] == q) {
                if (i + 1 < n && sql[i + 1] == q) {
                    out += sql[i + 1];
                    i += 2;
                    continue;
                }
                ++i;
                return;
            }
            ++i;
        }
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"' || c == u'`') {
            copyQuoted(c);
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            const qsizetype stop = end < 0 ? n : end;
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
        } else if (c == u'[') {
            QString name;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (sql[j] == u']') {
                    if (j + 1 < n && sql[j + 1] == u']') {
                        name += u']';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                name += sql[j++];
            }
            if (!closed)
                throw DbError(QStringLiteral("Unclosed \"[\" at position %1 of the statement.").arg(i + 1));
            if (IsSubscript(out, name)) {
                out += QStringView(sql).mid(i, j + 1 - i);
                i = j + 1;
                continue;
            }
            out += QuoteIdentifier(name, style);
            i = j + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace tp::db
