#pragma once
// The record-filter language of datasets: comparisons (= <> != < > <= >=), LIKE with `*` and `%`,
// IS [NOT] NULL and `= NULL` / `<> NULL`, AND / OR / NOT, parentheses, 'text' with '' for a quote, numbers,
// dates ('…' or #…#), true / false, and field names bare or in [brackets].

#include "RowStore.h"

#include <QStringList>
#include <memory>

namespace tp::db {

struct FilterOptions {
    bool caseInsensitive = false;
    // A text compared with `=` that ends in `*` matches every value beginning with the text before it.
    bool partialMatch = false;
};

class RecordFilter {
public:
    struct Node;
    // Compiles the text against the fields (name and type of each store column); throws DbError with the
    // parser's message when the text is not a valid expression.
    static RecordFilter compile(const QString& text, const QStringList& names,
                                const std::vector<FieldType>& types);

    RecordFilter();
    ~RecordFilter();
    RecordFilter(RecordFilter&&) noexcept;
    RecordFilter& operator=(RecordFilter&&) noexcept;

    bool matches(const RowStore& store, RowId row, const FilterOptions& options) const;

private:
    std::unique_ptr<Node> m_root;
};

// Matches a LIKE pattern in which `*` and `%` stand for any run of characters.
bool LikeMatch(QStringView value, QStringView pattern, Qt::CaseSensitivity cs);

} // namespace tp::db
