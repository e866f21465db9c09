/*
 * Turns the lines of a SQL script into batches and runs them on the target through an executor the
 * caller supplies. RunSqlScript drives the steps in order. SplitSqlBatches cuts the lines at
 * separator lines taken from the global configuration, and HasSqlStatement drops batches that hold
 * only blanks, semicolons and comments. ReplaceSqlTags then fills the counter tags from the
 * import's result line through ResultValue, and the configuration name into <<cfg>>. A batch that
 * throws goes to onError and does not stop the batches after it.
 */
#include "SqlScript.h"

#include "VekoCompGlobalCfg.h"

#include <exception>

namespace tp::app {

QStringList SplitSqlBatches(const QStringList& lines) {
    // The separator is read from the global configuration on each call. Lines are compared trimmed
    // and without case, so " go " matches a separator "GO".
    const QString separator = controls::VekoCompConfig().xDBToolCfg.SQLScript_CommandSeparator;
    QStringList batches;
    QString pending;
    for (const QString& line : lines) {
        // The separator line itself belongs to no batch.
        if (line.trimmed().compare(separator, Qt::CaseInsensitive) == 0) {
            batches << pending;
            pending.clear();
        } else {
            // Lines are joined with a blank, not a line break: ["SELECT 1", "FROM t"] gives
            // "SELECT 1 FROM t ".
            pending += line + u' ';
        }
    }
    // The last batch is always added, even an empty one after a final separator; HasSqlStatement
    // later skips such empty batches.
    batches << pending;
    return batches;
}

QString ResultValue(const QString& resultLine, const QString& key) {
    const QString marker = key + u'=';
    // The first match is taken, found without case. In "Total=150;Add=50;" the key "add" gives
    // "50".
    const qsizetype at = resultLine.indexOf(marker, 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    const qsizetype start = at + marker.size();
    const qsizetype end = resultLine.indexOf(u';', start);
    // The value runs to the next ";" or, when the line has no more ";", to its end.
    return end < 0 ? resultLine.mid(start) : resultLine.mid(start, end - start);
}

namespace {
// Copies the text piece by piece and searches on after each inserted value, so a value that holds
// the tag is never replaced again.
QString replaceTag(const QString& text, const QString& tag, const QString& value) {
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(tag, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        out += QStringView(text).mid(from, at - from);
        out += value;
        from = at + tag.size();
    }
    out += QStringView(text).mid(from);
    return out;
}
} // namespace

QString ReplaceSqlTags(const QString& batch, const QString& resultLine, const QString& configurationName) {
    // The counters are replaced before <<cfg>>, so a configuration name that holds a counter tag
    // keeps it as written.
    static const char* const counters[] = {"Total", "Add", "Edit", "Same", "Skip", "Error", "Warning"};
    QString text = batch;
    for (const char* counter : counters) {
        QString value = ResultValue(resultLine, QLatin1String(counter));
        // A counter missing from the result line, or given with nothing after "=", becomes "0", so
        // the SQL still gets a number.
        if (value.isEmpty())
            value = QStringLiteral("0");
        text = replaceTag(text, QStringLiteral("<<%1>>").arg(QLatin1String(counter)), value);
    }
    QString name = configurationName;
    // Doubling quotes keeps the name inside a quoted SQL literal: a'b becomes a''b.
    name.replace(u'\'', QLatin1String("''"));
    return replaceTag(text, QStringLiteral("<<cfg>>"), name);
}

// Returns true at the first character that is neither a blank, ";" nor part of a comment.
bool HasSqlStatement(const QString& batch) {
    const qsizetype n = batch.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = batch.at(i);
        if (c.isSpace() || c == u';')
            continue;
        // "--" skips to the line break. Without a later break the rest of the batch is comment, so
        // nothing runs.
        if (c == u'-' && i + 1 < n && batch.at(i + 1) == u'-') {
            const qsizetype lineEnd = batch.indexOf(u'\n', i);
            if (lineEnd < 0)
                return false;
            i = lineEnd;
            continue;
        }
        if (c == u'/' && i + 1 < n && batch.at(i + 1) == u'*') {
            const qsizetype close = batch.indexOf(QLatin1String("*/"), i + 2);
            if (close < 0)
                return false;
            i = close + 1;
            continue;
        }
        return true;
    }
    return false;
}

void RunSqlScript(const QStringList& lines, const QString& resultLine, const QString& configurationName,
                  const std::function<void(const QString& sql)>& execute,
                  const std::function<void(const QString& sql, const QString& error)>& onError) {
    for (const QString& batch : SplitSqlBatches(lines)) {
        if (!HasSqlStatement(batch))
            continue;
        const QString sql = ReplaceSqlTags(batch, resultLine, configurationName);
        // Only exceptions derived from std::exception are caught; their what() text is taken as
        // UTF-8.
        try {
            execute(sql);
        } catch (const std::exception& e) {
            onError(sql, QString::fromUtf8(e.what()));
        }
    }
}

} // namespace tp::app
