#include "SqlDialect.h"

#include "DbError.h"

#include <QList>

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

// The identifier at the end of the text ("" when it ends otherwise).
QStringView TrailingWord(QStringView text) {
    qsizetype k = text.size();
    while (k > 0 && (text[k - 1].isLetterOrNumber() || text[k - 1] == u'_'))
        --k;
    return text.mid(k);
}

// Words after which a bracket starts a name, also without a blank between.
bool IsKeywordBeforeName(QStringView word) {
    static const char* const keywords[] = {"SELECT", "FROM",  "JOIN",   "ON",       "AND",    "OR",
                                           "NOT",    "WHERE", "BY",     "AS",       "SET",    "INTO",
                                           "UPDATE", "TABLE", "VALUES", "DISTINCT", "HAVING", "WHEN",
                                           "THEN",   "ELSE",  "CASE",   "IN",       "IS",     "LIKE"};
    for (const char* k : keywords) {
        if (word.compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Brackets that are no quoted name and stay as written: an array constructor (`ARRAY['x','y']`), a type
// suffix (`text[]`, `int[3]`), a subscript or slice (`tags[i]`, `(ARRAY[1,2])[2]`, `m[2:3]`) directly
// after a name, a closing bracket or parenthesis or a quoted name.
bool KeepsBrackets(const QString& before, bool emptyPair) {
    if (emptyPair)
        return true;
    QStringView rest(before);
    while (!rest.isEmpty() && rest.back().isSpace())
        rest.chop(1);
    const bool blank = rest.size() < before.size();
    if (rest.isEmpty())
        return false;
    const QStringView word = TrailingWord(rest);
    if (word.compare(QLatin1String("ARRAY"), Qt::CaseInsensitive) == 0)
        return true;
    if (blank)
        return false;
    if (!word.isEmpty())
        return !IsKeywordBeforeName(word) && !word.front().isDigit();
    const QChar last = rest.back();
    return last == u']' || last == u')' || last == u'"';
}

} // namespace

QString RewriteBracketNames(const QString& sql, QuoteStyle style) {
    if (style == QuoteStyle::Brackets || !sql.contains(u'['))
        return sql;
    QString out;
    out.reserve(sql.size() + 8);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    QList<bool> kept; // the brackets kept as written that are open, true for an array constructor's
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
        } else if (c == u']' && !kept.isEmpty()) {
            kept.pop_back();
            out += c;
            ++i;
        } else if (c == u'[') {
            // Whether the bracket opens an expression is known from what comes before it (and an empty
            // pair); only a name is read up to its closing bracket, where "]]" stands for "]".
            qsizetype next = i + 1;
            while (next < n && sql[next].isSpace())
                ++next;
            const bool empty = next < n && sql[next] == u']';
            const bool inArray = !kept.isEmpty() && kept.back();
            if (inArray || KeepsBrackets(out, empty)) {
                // An expression: what is inside is read on as SQL (literals, names); inside an array
                // constructor every bracket is one of its elements.
                kept.push_back(inArray || TrailingWord(QStringView(out).trimmed())
                                                  .compare(QLatin1String("ARRAY"), Qt::CaseInsensitive) == 0);
                out += c;
                ++i;
                continue;
            }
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
