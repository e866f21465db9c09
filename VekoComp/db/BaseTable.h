#pragma once
// Reads the table a plain one-table SELECT reads, so that a dataset over it can write its edits back.

#include <QString>

namespace tp::db {

// The table of "SELECT ... FROM t [alias] [WHERE ...] [ORDER BY ...]", with whether its name was quoted and
// where the FROM of the table begins (the end of the column list); an empty name when the statement reads
// anything else (a join, a grouping, a union, DISTINCT).
struct BaseTableOf {
    QString name;
    bool quoted = false;
    qsizetype columnsEnd = -1;
};

BaseTableOf BaseTable(const QString& sql);

// A name without its quotes: [a]]b], "a""b" and `a``b` all become the name inside.
QString UnquoteName(const QString& name);

} // namespace tp::db
