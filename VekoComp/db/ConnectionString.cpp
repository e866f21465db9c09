/*
 * Parses `Key=Value;...` text into an ordered list of key/value pairs, looks keys up without
 * regard to case, and writes the list back out, either whole or with password values masked for
 * display. Quoted values ("..." or '...') lose their quotes, while braced values keep their
 * braces; in both, a doubled closing character stands for one. masked() parses the text first and
 * falls back to a regular-expression mask when parsing throws.
 */
#include "ConnectionString.h"

#include "DbError.h"

#include <QRegularExpression>

namespace tp::db {

ConnectionString ConnectionString::parse(const QString& text) {
    ConnectionString result;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype partStart = i;
        // The key ends at the first '=' or ';' from i, or at n when neither follows.
        const qsizetype eq = [&] {
            for (qsizetype j = i; j < n; ++j) {
                if (text[j] == u'=' || text[j] == u';')
                    return j;
            }
            return n;
        }();
        // A part without '=' is allowed only when blank: "a=1;;" yields one pair, but "x;a=1"
        // throws for "x".
        if (eq == n || text[eq] == u';') {
            const QString part = text.mid(partStart, eq - partStart).trimmed();
            if (!part.isEmpty())
                throw DbError(
                    QStringLiteral("Malformed connection string: the part \"%1\" has no \"=\".").arg(part));
            i = eq + 1;
            continue;
        }
        const QString key = text.mid(i, eq - i).trimmed();
        if (key.isEmpty())
            throw DbError(QStringLiteral("Malformed connection string: a value without a key at position %1.")
                              .arg(eq + 1));
        i = eq + 1;
        while (i < n && text[i].isSpace())
            ++i;
        QString value;
        if (i < n && (text[i] == u'"' || text[i] == u'\'' || text[i] == u'{')) {
            const QChar open = text[i];
            const QChar close = open == u'{' ? QChar(u'}') : open;
            const bool keepBraces = open == u'{';
            qsizetype j = i + 1;
            bool closed = false;
            QString inner;
            while (j < n) {
                if (text[j] == close) {
                    // A doubled closing character is kept once: `{a}}b}` gives the inner text
                    // `a}b` and the value `{a}b}`.
                    if (j + 1 < n && text[j + 1] == close) {
                        inner += close;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                inner += text[j++];
            }
            if (!closed)
                throw DbError(
                    QStringLiteral("Malformed connection string: the value of \"%1\" has no closing %2.")
                        .arg(key, close));
            value = keepBraces ? QStringLiteral("{") + inner + QStringLiteral("}") : inner;
            i = j + 1;
            while (i < n && text[i].isSpace())
                ++i;
            // After the closing quote, only spaces and then ';' or the end may follow.
            if (i < n && text[i] != u';')
                throw DbError(
                    QStringLiteral("Malformed connection string: text after the quoted value of \"%1\".")
                        .arg(key));
            ++i;
        } else {
            // An unquoted value runs to the next ';', so it can never hold one.
            const qsizetype semi = text.indexOf(u';', i);
            const qsizetype end = semi < 0 ? n : semi;
            value = text.mid(i, end - i).trimmed();
            i = end + 1;
        }
        // A repeated key adds another pair; value() then reports the last one.
        result.m_parts.append({key, value});
    }
    return result;
}

bool ConnectionString::contains(const QString& key) const {
    for (const auto& p : m_parts) {
        if (p.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Returns an empty string for a missing key as well as for an empty value; contains() tells the
// two apart.
QString ConnectionString::value(const QString& key) const {
    QString found;
    for (const auto& p : m_parts) {
        if (p.first.compare(key, Qt::CaseInsensitive) == 0)
            found = p.second;
    }
    return found;
}

// The first key present wins, even when its value is empty.
QString ConnectionString::firstOf(std::initializer_list<const char*> keys) const {
    for (const char* k : keys) {
        const QString key = QString::fromLatin1(k);
        if (contains(key))
            return value(key);
    }
    return {};
}

namespace {

// Matches "password" anywhere in the key, but "PWD" only as the whole key.
bool IsPasswordKey(const QString& key) {
    const QString k = key.trimmed();
    return k.contains(QLatin1String("password"), Qt::CaseInsensitive) ||
           k.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0;
}

// Keeps each secret key and its '=' and puts `***` in place of the value, including a quote or
// brace left unclosed; "pwd" here matches anywhere in the key.
QString MaskedRaw(const QString& text) {
    static const QRegularExpression secret(
        QStringLiteral(
            R"(((?:^|;)[^=;]*(?:password|pwd)[^=;]*=\s*)("(?:[^"]|"")*"?|'(?:[^']|'')*'?|\{[^}]*\}?|[^;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    return out.replace(secret, QStringLiteral("\\1***"));
}

} // namespace

QString ConnectionString::masked(const QString& text) {
    ConnectionString cs;
    try {
        cs = parse(text);
    } catch (const std::exception&) {
        return MaskedRaw(text);
    }
    QStringList parts;
    for (const auto& [key, value] : std::as_const(cs.m_parts)) {
        QString shown = value;
        if (IsPasswordKey(key)) {
            // An empty password stays empty, so the mask does not suggest that one is set.
            shown = value.isEmpty() ? value : QStringLiteral("***");
        } else if (value.contains(u'=')) {
            shown = masked(value);
            if (shown.endsWith(u';') && !value.endsWith(u';'))
                shown.chop(1);
        }
        // Requotes with doubled '"' so that the masked text parses back to the same values.
        if (shown.contains(u';') || shown.contains(u'"') || shown.startsWith(u' ') || shown.endsWith(u' '))
            shown = u'"' + QString(shown).replace(u'"', QLatin1String("\"\"")) + u'"';
        parts << key + u'=' + shown;
    }
    return parts.join(u';');
}

QString ConnectionString::toString(const QStringList& withoutKeys) const {
    QString out;
    for (const auto& p : m_parts) {
        if (withoutKeys.contains(p.first, Qt::CaseInsensitive))
            continue;
        QString v = p.second;
        // A value that already starts with '{' is written unchanged.
        if ((v.contains(u';') || v.startsWith(u' ') || v.endsWith(u' ')) && !v.startsWith(u'{'))
            v = QStringLiteral("{") + v + QStringLiteral("}");
        out += p.first + u'=' + v + u';';
    }
    return out;
}

} // namespace tp::db
