#pragma once
// The SQL statements run on the target before and after the import: batches split at "GO" lines, and
// the tags <<Total>> … <<Warning>> and <<cfg>> filled in before each batch runs.

#include <QString>
#include <QStringList>
#include <functional>

namespace tp::app {

// The batches of a script: lines joined by blanks, split at lines that read the command separator.
QStringList SplitSqlBatches(const QStringList& lines);

// The value of a key in the result line ("#RESULT#: Total=150;Add=50;…"), or an empty text.
QString ResultValue(const QString& resultLine, const QString& key);

// Replaces the counter tags by the values of the result line ("0" when missing) and <<cfg>> by the
// configuration name with every "'" doubled, since the tag stands inside SQL text; no tag is replaced twice.
QString ReplaceSqlTags(const QString& batch, const QString& resultLine, const QString& configurationName);

// False when the batch holds nothing to run: only blanks, ";" and comments (-- to the end, /* ... */).
bool HasSqlStatement(const QString& batch);

// Runs a script: every batch that holds a statement, tags replaced, through execute (which throws on
// failure); a failed batch goes to onError with the replaced text and the error's message, and the next batch
// runs all the same.
void RunSqlScript(const QStringList& lines, const QString& resultLine, const QString& configurationName,
                  const std::function<void(const QString& sql)>& execute,
                  const std::function<void(const QString& sql, const QString& error)>& onError);

} // namespace tp::app
