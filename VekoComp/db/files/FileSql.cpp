/*
 * Rewrites a statement written in the Jet dialect into SQLite's in one pass over its characters,
 * copying comments, strings and quoted text unchanged. RewriteFileSql hands the text and a
 * name-resolving callback to a Rewriter, whose run() keeps a stack of parenthesis levels to know
 * where a table name is expected. Each table name found there goes through UnwrapJetName and the
 * callback, and the resolved names are quoted into the output and gathered in the result. #date#
 * literals become quoted ISO text, and a leading TOP n becomes a trailing LIMIT n. When the
 * statement is a lone SELECT * over one table, run() also reports where the star and the table
 * name sit in the output.
 */
#include "FileSql.h"

#include "DbError.h"
#include "SqlDialect.h"

#include <QDateTime>
#include <QRegularExpression>
#include <optional>
#include <vector>

namespace tp::db::files {

namespace {

// Characters of an unquoted name; a file name keeps its dots, '#', '$' and '-' ("sales-2024.csv").
bool IsNameChar(QChar c) {
    // Any non-ASCII character counts as part of a name; '-' and '.' continue a name, but run()
    // never starts one with them, so a leading minus stays an operator.
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#' || c == u'.' || c == u'-' ||
           c.unicode() > 127;
}

bool IsOneOf(const QString& word, std::initializer_list<const char*> words) {
    for (const char* w : words) {
        if (word.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Words after which a FROM list has ended.
bool EndsFromList(const QString& word) {
    return IsOneOf(word, {"WHERE", "GROUP", "ORDER", "HAVING", "LIMIT", "UNION", "EXCEPT", "INTERSECT", "ON",
                          "USING", "WINDOW", "SELECT", "VALUES", "SET", "OFFSET"});
}

// Words that cannot be an alias after a table reference.
bool IsClauseWord(const QString& word) {
    return EndsFromList(word) || IsOneOf(word, {"JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "OUTER",
                                                "NATURAL", "AS", "FROM"});
}

// Tries the formats in the listed order and takes the first that parses, so a slashed date is
// always read month first. A format with a time gives 'yyyy-MM-dd HH:mm:ss', with seconds as 00
// when none were written; a format without one gives 'yyyy-MM-dd'. Text that fits no format throws
// DbError.
QString DateLiteral(const QString& text) {
    const QString t = text.trimmed();
    // Jet reads #m/d/yyyy# (US order) and ISO dates, each with an optional time.
    for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd", "M/d/yyyy H:mm:ss",
                          "M/d/yyyy H:mm", "M/d/yyyy"}) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
        if (dt.isValid()) {
            const bool timed = QString::fromLatin1(f).contains(u'H');
            return u'\'' +
                   dt.toString(timed ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd")) +
                   u'\'';
        }
    }
    throw DbError(
        QStringLiteral("The date literal #%1# is not a date this system reads: write #yyyy-mm-dd# or "
                       "#m/d/yyyy#, with an optional time hh:mm:ss.")
            .arg(text));
}

class Rewriter {
public:
    Rewriter(const QString& sql, const std::function<QString(const QString&)>& resolve)
        : m_sql(sql), m_n(sql.size()), m_resolve(resolve) {}

    FileSql run() {
        // The outermost level is pushed first and never popped, so level() always has a level to
        // return, even after an unbalanced ')'.
        m_levels.push_back(Level());
        while (m_i < m_n) {
            const QChar c = m_sql[m_i];
            if (c.isSpace()) {
                m_out += c;
                ++m_i;
            } else if (c == u'-' && peek(1) == u'-') {
                // The newline is left out, so the next turn copies it as whitespace; a comment
                // running to the end of the text is copied whole.
                copyUntil(QStringLiteral("\n"), false);
            } else if (c == u'/' && peek(1) == u'*') {
                copyUntil(QStringLiteral("*/"), true);
            } else if (c == u'\'') {
                copyQuoted(c);
                significant();
            } else if ((c == u'"' || c == u'`' || c == u'[') && level().expectTable) {
                tableReference(quotedName());
            } else if (c == u'"' || c == u'`') {
                copyQuoted(c);
                significant();
            } else if (c == u'[') {
                const qsizetype start = m_i;
                quotedName();
                m_out += QStringView(m_sql).mid(start, m_i - start);
                significant();
            } else if (c == u'#') {
                // A '#' that starts a token is always a date literal; a '#' inside a word, as in
                // data#csv, is read with the word.
                const qsizetype end = m_sql.indexOf(u'#', m_i + 1);
                if (end < 0)
                    throw DbError(
                        QStringLiteral("Unclosed \"#\" at position %1 of the statement.").arg(m_i + 1));
                m_out += DateLiteral(m_sql.mid(m_i + 1, end - m_i - 1));
                m_i = end + 1;
                significant();
            } else if (c == u'(') {
                m_out += c;
                ++m_i;
                // For FROM ( subquery ), the outer level stops expecting a table, so the
                // parenthesis is not taken as one; the SELECT inside runs in its own level.
                const bool subquery = level().expectTable;
                level().expectTable = false;
                m_levels.push_back(Level());
                m_levels.back().subquery = subquery;
            } else if (c == u')') {
                m_out += c;
                ++m_i;
                // Only inner levels are popped, so an extra ')' leaves the outermost level in
                // place.
                if (m_levels.size() > 1)
                    m_levels.pop_back();
                significant();
            } else if (c == u',') {
                m_out += c;
                ++m_i;
                significant();
                // Inside a FROM list, each comma makes the next name a table reference.
                if (level().inFromList)
                    level().expectTable = true;
            } else if (IsNameChar(c) && !(c == u'-' || c == u'.')) {
                word();
            } else {
                // Records the star only at the top level, in the first SELECT, with no significant
                // word since that SELECT, and when the statement opens with SELECT. In "SELECT *,
                // a FROM t" it is recorded here and dropped again at FROM.
                if (c == u'*' && m_selects == 1 && m_levels.size() == 1 && level().selectWords == 0 &&
                    m_firstWordSelect.value_or(false))
                    m_starAt = m_out.size();
                m_out += c;
                ++m_i;
                significant();
            }
        }
        FileSql result{m_out, m_tables};
        // A statement with TOP gets its LIMIT and never the star and table positions.
        if (m_top >= 0) {
            qsizetype end = m_out.size();
            // LIMIT goes before trailing spaces and semicolons: "SELECT TOP 5 * FROM t;" ends as
            // "... FROM t LIMIT 5;".
            while (end > 0 && (m_out[end - 1].isSpace() || m_out[end - 1] == u';'))
                --end;
            result.sql.insert(end, QStringLiteral(" LIMIT %1").arg(m_top));
        } else if (m_selects == 1 && m_references == 1 && m_tables.size() == 1 && !m_moreThanRows &&
                   m_starAt >= 0 && m_tableAt >= 0) {
            result.starAt = m_starAt;
            result.tableAt = m_tableAt;
            result.tableLength = m_tableLength;
        }
        return result;
    }

private:
    struct Level {
        bool expectTable = false;
        bool inFromList = false;
        bool subquery = false;
        int selectWords = 0; // significant words since this level's SELECT (for a leading TOP)
    };
    Level& level() { return m_levels.back(); }
    QChar peek(qsizetype ahead) const { return m_i + ahead < m_n ? m_sql[m_i + ahead] : QChar(); }

    void significant() { ++level().selectWords; }

    void copyUntil(const QString& end, bool includeEnd) {
        const qsizetype at = m_sql.indexOf(end, m_i + 2);
        const qsizetype stop = at < 0 ? m_n : at + (includeEnd ? end.size() : 0);
        m_out += QStringView(m_sql).mid(m_i, stop - m_i);
        m_i = stop;
    }

    void copyQuoted(QChar q) {
        const qsizetype start = m_i++;
        while (m_i < m_n) {
            if (m_sql[m_i] == q) {
                // A doubled quote is an escaped quote inside the text; unclosed text is copied to
                // the end of the statement.
                if (peek(1) == q) {
                    m_i += 2;
                    continue;
                }
                ++m_i;
                break;
            }
            ++m_i;
        }
        m_out += QStringView(m_sql).mid(start, m_i - start);
    }

    // A name in brackets (`]]` for `]`), double quotes or backticks (the quote doubled); returns it unquoted.
    QString quotedName() {
        const QChar open = m_sql[m_i];
        const QChar close = open == u'[' ? QChar(u']') : open;
        QString name;
        qsizetype j = m_i + 1;
        while (j < m_n) {
            if (m_sql[j] == close) {
                if (j + 1 < m_n && m_sql[j + 1] == close) {
                    name += close;
                    j += 2;
                    continue;
                }
                m_i = j + 1;
                return name;
            }
            name += m_sql[j++];
        }
        // Unlike copyQuoted, a name left unclosed throws.
        throw DbError(
            QStringLiteral("Unclosed \"%1\" at position %2 of the statement.").arg(open).arg(m_i + 1));
    }

    void word() {
        const qsizetype start = m_i;
        while (m_i < m_n && IsNameChar(m_sql[m_i]))
            ++m_i;
        const QString w = m_sql.mid(start, m_i - start);
        // SELECT or LATERAL right after FROM is not a table name.
        if (level().expectTable && !IsOneOf(w, {"SELECT", "LATERAL"})) {
            tableReference(w);
            return;
        }
        // TOP is taken only as the first significant word of its SELECT level and with whitespace
        // and a digit after it; otherwise, as with a column named top, it is copied as a word.
        static const QRegularExpression count(QStringLiteral(R"(\G\s+\d)"));
        if (w.compare(QLatin1String("TOP"), Qt::CaseInsensitive) == 0 && level().selectWords == 0 &&
            count.match(m_sql, m_i).hasMatch()) {
            top();
            return;
        }
        m_out += w;
        // A statement that picks rows of a table: SELECT first, nothing that groups, orders, limits, joins or
        // combines.
        if (!m_firstWordSelect)
            m_firstWordSelect = w.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0;
        // Only the star between SELECT and FROM.
        if (w.compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0 && m_levels.size() == 1 &&
            level().selectWords != 1)
            m_starAt = -1;
        // Counts every SELECT, subqueries included; the star and table positions need exactly one.
        if (w.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0)
            ++m_selects;
        if (IsOneOf(w, {"GROUP", "ORDER", "HAVING", "LIMIT", "UNION", "EXCEPT", "INTERSECT", "WINDOW", "OVER",
                        "OFFSET", "JOIN", "DISTINCT", "WITH", "VALUES", "ON", "USING", "NATURAL", "CROSS"}))
            m_moreThanRows = true;
        if (w.compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0) {
            level().expectTable = true;
            level().inFromList = true;
        } else if (w.compare(QLatin1String("JOIN"), Qt::CaseInsensitive) == 0) {
            level().expectTable = true;
        } else if (EndsFromList(w)) {
            level().inFromList = false;
        }
        // SELECT restarts the count, and DISTINCT and ALL are not counted, so "SELECT DISTINCT TOP
        // 5" still takes TOP.
        if (w.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0)
            level().selectWords = 0;
        else if (!IsOneOf(w, {"DISTINCT", "ALL"}))
            significant();
    }

    // "TOP n" right after SELECT [DISTINCT]: SQLite's LIMIT n at the end of the statement.
    void top() {
        static const QRegularExpression count(QStringLiteral(R"(\G\s+(\d+)(\s+PERCENT\b)?)"),
                                              QRegularExpression::CaseInsensitiveOption);
        const auto m = count.match(m_sql, m_i);
        // A PERCENT count, a TOP inside parentheses or a second TOP throws rather than being
        // rewritten.
        if (!m.hasMatch() || !m.captured(2).isEmpty() || m_levels.size() > 1 || m_top >= 0)
            throw DbError(QStringLiteral("Only a leading \"SELECT TOP n\" of the whole statement is taken: "
                                         "write \"LIMIT n\" at the end of the statement (or of the subquery) "
                                         "instead."));
        m_top = m.captured(1).toLongLong();
        m_i = m.capturedEnd(0);
        significant();
    }

    void tableReference(const QString& written) {
        level().expectTable = false;
        significant();
        ++m_references;
        // Unresolved names are quoted as written and not added to m_tables, so they are left to
        // SQLite as they stand.
        const QString table = m_resolve(UnwrapJetName(written));
        if (table.isEmpty()) {
            m_out += QuoteIdentifier(written, QuoteStyle::DoubleQuotes);
            return;
        }
        // m_tableAt and m_tableLength cover the quoted name just written; a later reference
        // overwrites them.
        m_tableAt = m_out.size();
        m_out += QuoteIdentifier(table, QuoteStyle::DoubleQuotes);
        m_tableLength = m_out.size() - m_tableAt;
        if (!m_tables.contains(table))
            m_tables << table;
        // A table written by its base name ("items" for items.csv) keeps that name for qualified columns.
        static const QRegularExpression plain(QStringLiteral(R"(^[A-Za-z_]\w*$)"));
        // For example, "items" resolved to items.csv is written as the quoted file name followed
        // by AS "items", unless an alias already follows, as in "items i".
        if (written.compare(table, Qt::CaseInsensitive) != 0 && plain.match(written).hasMatch() &&
            !aliasFollows())
            m_out += QStringLiteral(" AS ") + QuoteIdentifier(written, QuoteStyle::DoubleQuotes);
    }

    // After spaces are skipped, a quoted name, AS, or any word that is not a clause word counts as
    // an alias; a comma, ')' or the end of the text does not.
    bool aliasFollows() const {
        qsizetype j = m_i;
        while (j < m_n && m_sql[j].isSpace())
            ++j;
        if (j >= m_n)
            return false;
        if (m_sql[j] == u'[' || m_sql[j] == u'"' || m_sql[j] == u'`')
            return true;
        qsizetype k = j;
        while (k < m_n && IsNameChar(m_sql[k]))
            ++k;
        const QString next = m_sql.mid(j, k - j);
        return !next.isEmpty() &&
               (next.compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0 || !IsClauseWord(next));
    }

    // m_sql and m_resolve refer to RewriteFileSql's arguments, so a Rewriter must not outlive that
    // call.
    const QString& m_sql;
    const qsizetype m_n;
    const std::function<QString(const QString&)>& m_resolve;
    qsizetype m_i = 0;
    QString m_out;
    QStringList m_tables;
    std::vector<Level> m_levels;
    // -1 means no TOP was seen; otherwise it holds the row count for the LIMIT.
    qint64 m_top = -1;
    // Whether the statement picks rows of one table (see FileSql::picksRows).
    std::optional<bool> m_firstWordSelect;
    int m_selects = 0;
    int m_references = 0;
    bool m_moreThanRows = false;
    qsizetype m_starAt = -1;
    qsizetype m_tableAt = -1;
    qsizetype m_tableLength = 0;
};

} // namespace

QString UnwrapJetName(const QString& written) {
    QString name = written;
    // A name in single quotes ('My Sheet$') has the quotes dropped, and each doubled quote inside
    // becomes one.
    if (name.size() >= 2 && name.startsWith(u'\'') && name.endsWith(u'\''))
        name = name.mid(1, name.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    static const QRegularExpression range(
        QStringLiteral(R"(^(.*\$)([A-Za-z]{1,3}\d+(?::[A-Za-z]{1,3}\d+)?)$)"));
    // A name ending in '$' followed by a cell or range, such as Sheet1$A1:C10, throws and names
    // the whole sheet [Sheet1$] as the one to select from.
    const auto m = range.match(name);
    if (m.hasMatch())
        throw DbError(
            QStringLiteral("A cell range of a sheet ([%1]) is not read: select from the whole sheet "
                           "[%2] and choose the rows with WHERE instead.")
                .arg(name, m.captured(1)));
    return name;
}

// The callback returns the actual table name for a written one, or an empty string when no table
// matches.
FileSql RewriteFileSql(const QString& sql, const std::function<QString(const QString&)>& resolve) {
    return Rewriter(sql, resolve).run();
}

} // namespace tp::db::files
