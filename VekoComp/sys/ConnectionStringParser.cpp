/*
 * Splits Key=Value text into parts in one left-to-right pass of parseText, and records where each
 * value lies so the static rewriters can splice new values into the original text. parse and
 * parseLenient differ only in whether malformed pieces throw or are tolerated. Lookups compare
 * keys without regard to case, and the last duplicate wins. RewriteValues, RemoveKey and SetValue
 * all reparse leniently and copy untouched text through as it was written.
 */
#include "ConnectionStringParser.h"

#include "Secrets.h"

namespace tp::sys {

namespace {

[[noreturn]] void malformed(const QString& what) {
    throw ConnectionStringError(QStringLiteral("Malformed connection string: %1").arg(what));
}

// Quotes close with themselves; only a brace has a different closer.
QChar closerOf(QChar open) {
    return open == u'{' ? QChar(u'}') : open;
}

// A value written in the wrapper, its closing character doubled inside.
QString wrapped(const QString& inner, QChar wrapper) {
    const QChar close = closerOf(wrapper);
    // Example: inner a}b with wrapper '{' gives {a}}b}.
    return wrapper + QString(inner).replace(close, QString(2, close)) + close;
}

// Decides whether a plain value would read back differently: a ';' would end it, edge spaces would
// be trimmed, and a leading quote or brace would start a wrapped value. An empty value needs no
// quotes.
bool needsQuotes(const QString& value) {
    if (value.isEmpty())
        return false;
    const QChar first = value.front();
    return value.contains(u';') || first.isSpace() || value.back().isSpace() || first == u'"' ||
           first == u'\'' || first == u'{';
}

} // namespace

ConnectionString ConnectionString::parse(const QString& text) {
    return parseText(text, true);
}

ConnectionString ConnectionString::parseLenient(const QString& text) {
    return parseText(text, false);
}

ConnectionString ConnectionString::parseText(const QString& text, bool strict) {
    ConnectionString result;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype eq = i;
        // Scans to the first '=' or ';'; reaching ';' or the end first means the part has no '='.
        while (eq < n && text[eq] != u'=' && text[eq] != u';')
            ++eq;
        if (eq == n || text[eq] == u';') {
            const QString part = text.mid(i, eq - i).trimmed();
            if (strict && !part.isEmpty())
                malformed(QStringLiteral("the part \"%1\" has no \"=\".").arg(part));
            // In lenient mode a part without '=' is skipped; in either mode an empty part, as from
            // ";;" or a trailing ';', is skipped past its ';'.
            i = eq + 1;
            continue;
        }
        ConnectionStringPart part;
        part.key = text.mid(i, eq - i).trimmed();
        if (strict && part.key.isEmpty())
            malformed(QStringLiteral("a value without a key at position %1.").arg(eq + 1));
        i = eq + 1;
        while (i < n && text[i].isSpace())
            ++i;
        // begin is set after skipping spaces, so the span of a wrapped value starts at its opening
        // quote or brace.
        part.begin = i;
        bool plain = true;
        if (i < n && (text[i] == u'"' || text[i] == u'\'' || text[i] == u'{')) {
            const QChar open = text[i];
            const QChar close = closerOf(open);
            QString inner;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (text[j] == close) {
                    // A doubled closer stands for one literal character: "a""b" gives inner a"b.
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
            if (!closed && strict)
                malformed(
                    QStringLiteral("the value of \"%1\" has no closing %2.").arg(part.key, QString(close)));
            // In lenient mode an unclosed value runs to the end of the text.
            qsizetype after = closed ? j + 1 : n;
            qsizetype k = after;
            while (k < n && text[k].isSpace())
                ++k;
            // Only spaces may follow the closer before ';'. Otherwise, in lenient mode, plain
            // stays true and the whole text from begin is read again as a plain value.
            if (k < n && text[k] != u';') {
                if (strict)
                    malformed(QStringLiteral("text after the quoted value of \"%1\".").arg(part.key));
            } else {
                plain = false;
                part.wrapper = open;
                part.inner = inner;
                part.end = after;
                i = k + 1;
            }
        }
        if (plain) {
            // A plain value runs to the next ';' after begin. Trailing spaces are left out of both
            // inner and end.
            qsizetype semi = text.indexOf(u';', part.begin);
            if (semi < 0)
                semi = n;
            qsizetype end = semi;
            while (end > part.begin && text[end - 1].isSpace())
                --end;
            part.inner = text.mid(part.begin, end - part.begin);
            part.end = end;
            i = semi + 1;
        }
        // Keyless parts, which only lenient mode lets through, are dropped, so parts() never holds
        // an empty key.
        if (!part.key.isEmpty())
            result.m_parts.append(part);
    }
    return result;
}

bool ConnectionString::contains(const QString& key) const {
    for (const auto& p : m_parts) {
        if (p.key.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// There is no early return, so the last matching part wins: "PWD=a;pwd=b" yields b.
QString ConnectionString::value(const QString& key) const {
    QString found;
    for (const auto& p : m_parts) {
        if (p.key.compare(key, Qt::CaseInsensitive) == 0)
            found = p.value();
    }
    return found;
}

// Presence decides, not content: a key that is present with an empty value still ends the search.
QString ConnectionString::firstOf(std::initializer_list<const char*> keys) const {
    for (const char* k : keys) {
        const QString key = QString::fromLatin1(k);
        if (contains(key))
            return value(key);
    }
    return {};
}

QString ConnectionString::toString(const QStringList& withoutKeys) const {
    QString out;
    for (const auto& p : m_parts) {
        if (withoutKeys.contains(p.key, Qt::CaseInsensitive))
            continue;
        QString v = p.value();
        // value() already gives a braced value with its braces, so such values are not wrapped
        // again. Other values holding ';' or edge spaces get braces.
        if ((v.contains(u';') || v.startsWith(u' ') || v.endsWith(u' ')) && !v.startsWith(u'{'))
            v = QStringLiteral("{") + v + QStringLiteral("}");
        out += p.key + u'=' + v + u';';
    }
    return out;
}

QString ConnectionString::QuoteValue(const QString& value) {
    return needsQuotes(value) ? wrapped(value, u'"') : value;
}

QString
ConnectionString::RewriteValues(const QString& text, const std::function<bool(const QString&)>& which,
                                const std::function<QString(const QString&, const QString&)>& change) {
    QString out;
    qsizetype from = 0;
    const ConnectionString parsed = parseLenient(text);
    for (const ConnectionStringPart& part : parsed.parts()) {
        if (!which(part.key))
            continue;
        const QString changed = change(part.key, part.inner);
        // Copies the text between the previous rewritten value and this one unchanged, then writes
        // the new value in its original wrapper. A plain value gets double quotes only when
        // QuoteValue asks for them.
        out += QStringView(text).mid(from, part.begin - from);
        out += part.wrapper.isNull() ? QuoteValue(changed) : wrapped(changed, part.wrapper);
        from = part.end;
    }
    out += QStringView(text).mid(from);
    return out;
}

QString ConnectionString::RemoveKey(const QString& text, const QString& key) {
    QString out;
    qsizetype from = 0;
    const qsizetype n = text.size();
    const ConnectionString parsed = parseLenient(text);
    for (const ConnectionStringPart& part : parsed.parts()) {
        if (part.key.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        // The part starts after the previous ";" (or at the start) and ends with its own ";".
        qsizetype start = part.begin;
        // Example: removing B from "A=1; B=2;C=3" cuts " B=2;", from just after the first ';'
        // through B's own ';', leaving "A=1;C=3".
        while (start > 0 && text[start - 1] != u';')
            --start;
        qsizetype stop = part.end;
        while (stop < n && text[stop] != u';')
            ++stop;
        // A final part without ';' is removed up to the end of the text.
        if (stop < n)
            ++stop;
        out += QStringView(text).mid(from, start - from);
        from = stop;
    }
    out += QStringView(text).mid(from);
    return out;
}

QString ConnectionString::SetValue(const QString& text, const QString& key, const QString& value) {
    const ConnectionString cs = parseLenient(text);
    const ConnectionStringPart* last = nullptr;
    for (const ConnectionStringPart& part : cs.parts()) {
        if (part.key.compare(key, Qt::CaseInsensitive) == 0)
            last = &part;
    }
    // Replaces only the value span of the last matching part, so the key's spelling and the
    // surrounding text are kept. The new value is quoted afresh, whatever wrapper the old value
    // had.
    if (last)
        return text.left(last->begin) + QuoteValue(value) + text.mid(last->end);
    QString out = text;
    // A ';' is added only when the text has content not already ending in ';' (trailing spaces
    // ignored). Example: "A=1" becomes "A=1;Key=v;".
    if (!out.trimmed().isEmpty() && !out.trimmed().endsWith(u';'))
        out += u';';
    return out + key + u'=' + QuoteValue(value) + u';';
}

QString ConnectionString::masked(const QString& text) {
    return MaskConnectionStringSecrets(text);
}

} // namespace tp::sys
