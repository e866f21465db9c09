#pragma once
// The "Set period" menu of the filter dialogs: its groups and items, and the first and last date of the
// period each item means, counted from today. No widget: the dialogs build the menu from this table.

#include <QDate>
#include <QList>
#include <QString>
#include <utility>

namespace tp::grid {

enum class TPeriodKind {
    Day,         // today + Tag days
    MonthStart,  // the first day of the current month
    MonthEnd,    // the last day of the current month
    Week,        // Tag weeks from the current one
    Month,       // Tag months from the current one
    MonthOfYear, // month Tag of the current year
    Quarter,     // Tag quarters from the current one
    QuarterOfYear,
    Semester, // Tag semesters from the current one
    SemesterOfYear,
    Year, // Tag years from the current one
    SinceMonthStart,
    SinceQuarterStart,
    SinceSemesterStart,
    SinceYearStart,
    UntilMonthEnd,
    UntilQuarterEnd,
    UntilSemesterEnd,
    UntilYearEnd,
};

struct TPeriodItem {
    QString Group; // "Day", "Week", "Month", "Quarter", "Semester", "Year", "Other period"
    QString Caption;
    TPeriodKind Kind;
    int Tag = 0;
    bool SeparatorBefore = false;
};

// The items of the menu, in order; the month names and year numbers as of today.
QList<TPeriodItem> PeriodMenuItems(const QDate& today);
// The first and last day of an item's period.
std::pair<QDate, QDate> PeriodRange(TPeriodKind kind, int tag, const QDate& today);

} // namespace tp::grid
