#pragma once
// A statement over file tables made fit for the in-memory SQLite copy that runs it: the table references
// (after FROM and JOIN, and in a FROM list) are resolved to the source's tables and quoted by SQLite's rule;
// string literals, quoted names, comments, column names and aliases stay as written. The Jet forms
// ['Sheet$'], [data#csv], #date# literals and a leading TOP n are taken; forms that are not are refused with
// a DbError that says what to write instead.

#include <QString>
#include <QStringList>
#include <functional>

namespace tp::db::files {

struct FileSql {
    QString sql;        // the statement for SQLite
    QStringList tables; // the source's tables it reads, each once
    // Where the statement only picks rows of one table of the source, every column as it stands
    // (SELECT * FROM t [AS a] [WHERE ...]): the places in sql of its "*" and of the table's name; else -1.
    qsizetype starAt = -1;
    qsizetype tableAt = -1;
    qsizetype tableLength = 0;
    bool picksRows() const { return starAt >= 0 && tableAt >= 0; }
};

// resolve: the source's table a written name stands for, or an empty text when it names none.
FileSql RewriteFileSql(const QString& sql, const std::function<QString(const QString&)>& resolve);

// The table name of a written reference without the forms Jet accepts around it: a name in single quotes
// (['My Sheet$']). Throws DbError for a cell range of a sheet ([Sheet1$A1:C3]).
QString UnwrapJetName(const QString& written);

} // namespace tp::db::files
