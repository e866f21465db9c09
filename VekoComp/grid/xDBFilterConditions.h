#pragma once
// The conditions of the free filter dialog ("Set filter") without its window: the signs a field's kind
// offers, the condition "Add condition" makes of a field, a sign and its values, and where it goes in the
// filter text.

#include "xdbtool.h"

#include <QList>
#include <QString>

namespace tp::db {
class Field;
} // namespace tp::db

namespace tp::grid {

struct TFilterSign {
    QString Caption;  // "contain", "is equal", "is between", ...
    QString Operator; // "LIKE", "=", " - " for a range, ...
    bool operator==(const TFilterSign&) const = default;
};

// The sign table of a field: numbers and dates, truth values (the first two of those), or text and other.
QList<TFilterSign> FilterSignsFor(const db::Field& field);

// The condition of a field, a sign and its value (and the upper value of "is between"); empty when the field
// cannot be filtered.
QString FreeFilterCondition(const db::Field& field, const TFilterSign& sign, const QString& value,
                            const QString& valueTo = QString(), const TOptionsFilters& options = {});

// The condition dialog of a column (opened by the value list's "Filter..."): its page by the field's kind,
// the comparisons each page lists, and the condition of a choice; empty when the values needed are missing.
enum class TConditionPage { Numbers, Text, Dates };
TConditionPage ConditionPageFor(const db::Field& field);
QStringList ConditionComparisons(TConditionPage page);
QString ColumnDialogCondition(const db::Field& field, int comparison, const QString& value,
                              const QString& valueTo = QString(), const TOptionsFilters& options = {});

// The filter text with a condition inserted at the cursor, after " AND " or " OR " (logicalOperator) when
// the text is not empty; cursor moves behind it.
QString InsertFilterCondition(const QString& text, int* cursor, const QString& condition,
                              const QString& logicalOperator);

} // namespace tp::grid
