#pragma once
// The choices of the "Value to compare" window of the condition dialog, without the window: which choice a
// rule's value preselects, the value a choice gives, and the fixed values a field offers (its distinct
// texts over the dataset, sorted by the field's kind).

#include <QDate>
#include <QString>
#include <QStringList>

namespace tp::db {
class Field;
class QueryDataSet;
} // namespace tp::db

namespace tp::grid {

struct TCompareValueChoice {
    enum Kind { FixedValue, DateValue, OtherField } kind = FixedValue;
    QString fixedText;
    QDate date;
    bool alwaysToday = false; // "Always compare with actual date"
    QString fieldName;
    QString summary; // empty, or "SUM", "MIN", "MAX", "AVG", "COUNTVAL", "COUNTNULL", "COUNTALL"
};

// The choice a rule's value preselects.
TCompareValueChoice PreselectCompareValue(const QString& value);
// The rule's value a choice gives; empty when the other-field choice names no field ("Ok" then does
// nothing).
QString CompareValueOf(const TCompareValueChoice& choice);
// "Yes" and "No" for a truth field, else the distinct texts of the field over every record (each text once,
// without regard to case), sorted by date, by number or alphabetically.
QStringList FixedCompareValues(db::QueryDataSet& dataSet, const db::Field& field);

} // namespace tp::grid
