/*
 * Recognises a plain single-table SELECT with one regular expression and returns its table name,
 * without quotes or schema, together with the offset where the column list ends. A second
 * expression rejects statements that contain joins, grouping or set operations anywhere in their
 * text. UnquoteName strips bracket, double-quote or backtick quoting and collapses the doubled
 * closing character.
 */
#include "BaseTable.h"

#include <QRegularExpression>
#include <QStringList>

namespace tp::db {

QString UnquoteName(const QString& name) {
    // Names shorter than two characters come back unchanged. For example, [a]]b] becomes a]b, and
    // "a""b" becomes a"b.
    if (name.size() >= 2) {
        const QChar f = name.front(), b = name.back();
        if (f == u'[' && b == u']')
            return name.mid(1, name.size() - 2).replace(QStringLiteral("]]"), QStringLiteral("]"));
        if ((f == u'"' && b == u'"') || (f == u'`' && b == u'`'))
            return name.mid(1, name.size() - 2).replace(QString(2, f), QString(f));
    }
    return name;
}

BaseTableOf BaseTable(const QString& sql) {
    // Matches one name part: bracketed, double-quoted or backticked with the closing character
    // doubled inside, or a bare identifier that starts with a letter or underscore.
    static const QString name =
        QStringLiteral(R"((?:\[(?:[^\]]|\]\])+\]|"(?:[^"]|"")+"|`[^`]+`|[\p{L}_][\p{L}\p{N}_$]*))");
    // The empty group () marks the point just before the whitespace that precedes FROM;
    // capturedStart(1) becomes columnsEnd. A DISTINCT right after SELECT fails the match, and only
    // an alias, WHERE, ORDER BY and a final semicolon may follow the table.
    static const QRegularExpression re(
        QStringLiteral(
            R"(^\s*SELECT\s+(?!DISTINCT\b).+?()\s+FROM\s+(%1(?:\s*\.\s*%1)?)(?:\s+(?:AS\s+)?([\p{L}_][\p{L}\p{N}_]*))?\s*(?:(?:WHERE|ORDER\s+BY)\b.*)?;?\s*$)")
            .arg(name),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption |
            QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression refused(
        QStringLiteral(R"(\b(JOIN|GROUP\s+BY|UNION|HAVING|INTERSECT|EXCEPT)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql);
    // The refused words are searched over the whole text, so a JOIN or UNION inside the WHERE
    // clause also rejects the statement.
    if (!m.hasMatch() || refused.match(sql).hasMatch())
        return {};
    const QString alias = m.captured(3);
    static const QStringList keywords = {QStringLiteral("LIMIT"), QStringLiteral("NATURAL"),
                                         QStringLiteral("CROSS"), QStringLiteral("LEFT"),
                                         QStringLiteral("RIGHT"), QStringLiteral("INNER"),
                                         QStringLiteral("FULL"),  QStringLiteral("OFFSET")};
    // A keyword caught in the alias slot means the tail is no plain alias, so the statement is
    // rejected.
    if (keywords.contains(alias, Qt::CaseInsensitive))
        return {};
    QString table = m.captured(2).trimmed();
    // A schema-qualified name: the table part.
    static const QRegularExpression dot(QStringLiteral(R"(^(%1)\s*\.\s*(%1)$)").arg(name));
    // For example, main.[T x] leaves [T x] here, which UnquoteName turns into T x with quoted set
    // to true.
    const auto d = dot.match(table);
    if (d.hasMatch())
        table = d.captured(2);
    const bool quoted = table.startsWith(u'[') || table.startsWith(u'"') || table.startsWith(u'`');
    return {UnquoteName(table), quoted, m.capturedStart(1)};
}

} // namespace tp::db
