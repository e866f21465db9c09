#pragma once
// How an engine quotes identifiers, and the rewriting of the system's `[name]` quoting into it.

#include <QString>

namespace tp::db {

enum class QuoteStyle { Brackets, DoubleQuotes, Backticks };

// The name quoted by the style, the closing quote character doubled inside it.
QString QuoteIdentifier(const QString& name, QuoteStyle style);

// Rewrites every `[name]` outside string literals, quoted identifiers and comments into the style's quoting
// (`]]` inside brackets stands for one `]`); array subscripts such as `tags[1]` stay. With
// QuoteStyle::Brackets the text is returned unchanged. Throws DbError when a bracket is not closed.
QString RewriteBracketNames(const QString& sql, QuoteStyle style);

} // namespace tp::db
