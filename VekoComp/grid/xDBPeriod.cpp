/*
 * Defines the "Set period" menu as data and turns each item into a first and last date counted
 * from a given today. PeriodMenuItems lists groups, captions, kinds and tags in menu order.
 * PeriodRange takes an item's kind and tag and computes the dates from month and block starts, so
 * no day-of-month clamping can occur. Month names and the first day of the week come from the
 * default QLocale. Year captions depend on today, so the list must be rebuilt when the year
 * changes.
 */
#include "xDBPeriod.h"

#include <QLocale>

namespace tp::grid {

namespace {

QDate MonthStart(const QDate& day) {
    return QDate(day.year(), day.month(), 1);
}

// The first day of the block of `months` months (a quarter, a semester) that holds the day.
QDate BlockStart(const QDate& day, int months) {
    // Integer division finds the block. For August with months 3, (8-1)/3*3+1 gives 7, so the
    // quarter starts on July 1. For a semester it gives January 1.
    return QDate(day.year(), (day.month() - 1) / months * months + 1, 1);
}

std::pair<QDate, QDate> Months(const QDate& first, int count) {
    // The last day is one day before the start of the following block. For November 1 and count 3,
    // this is February 1 minus one day, January 31 of the next year.
    return {first, first.addMonths(count).addDays(-1)};
}

} // namespace

QList<TPeriodItem> PeriodMenuItems(const QDate& today) {
    const QString day = QStringLiteral("Day"), week = QStringLiteral("Week"), month = QStringLiteral("Month"),
                  quarter = QStringLiteral("Quarter"), semester = QStringLiteral("Semester"),
                  year = QStringLiteral("Year"), other = QStringLiteral("Other period");
    // Tag is the offset from the current period, or for the "of year" kinds the number within the
    // year. The trailing true asks for a separator before "First day of the month", January,
    // quarter I., semester I., the first year number and the first "Between now" item.
    QList<TPeriodItem> items = {
        {day, QStringLiteral("Yesterday"), TPeriodKind::Day, -1},
        {day, QStringLiteral("Today"), TPeriodKind::Day, 0},
        {day, QStringLiteral("Tomorrow"), TPeriodKind::Day, 1},
        {day, QStringLiteral("First day of the month"), TPeriodKind::MonthStart, 0, true},
        {day, QStringLiteral("Last day of the month"), TPeriodKind::MonthEnd, 0},
        {week, QStringLiteral("Last"), TPeriodKind::Week, -1},
        {week, QStringLiteral("This"), TPeriodKind::Week, 0},
        {week, QStringLiteral("Next"), TPeriodKind::Week, 1},
        {month, QStringLiteral("Last"), TPeriodKind::Month, -1},
        {month, QStringLiteral("This"), TPeriodKind::Month, 0},
        {month, QStringLiteral("Next"), TPeriodKind::Month, 1},
    };
    const QLocale locale;
    // Standalone month names are used because each name appears alone as a caption. The tag is the
    // month number read by MonthOfYear.
    for (int m = 1; m <= 12; ++m)
        items.append({month, locale.standaloneMonthName(m), TPeriodKind::MonthOfYear, m, m == 1});
    items.append({quarter, QStringLiteral("Last"), TPeriodKind::Quarter, -1});
    items.append({quarter, QStringLiteral("This"), TPeriodKind::Quarter, 0});
    items.append({quarter, QStringLiteral("Next"), TPeriodKind::Quarter, 1});
    // The same numerals serve quarters (I. to IV.) and semesters (only I. and II.).
    const char* romans[] = {"I.", "II.", "III.", "IV."};
    for (int q = 1; q <= 4; ++q)
        items.append({quarter, QLatin1String(romans[q - 1]), TPeriodKind::QuarterOfYear, q, q == 1});
    items.append({semester, QStringLiteral("Last"), TPeriodKind::Semester, -1});
    items.append({semester, QStringLiteral("This"), TPeriodKind::Semester, 0});
    items.append({semester, QStringLiteral("Next"), TPeriodKind::Semester, 1});
    for (int s = 1; s <= 2; ++s)
        items.append({semester, QLatin1String(romans[s - 1]), TPeriodKind::SemesterOfYear, s, s == 1});
    items.append({year, QStringLiteral("Last"), TPeriodKind::Year, -1});
    items.append({year, QStringLiteral("This"), TPeriodKind::Year, 0});
    items.append({year, QStringLiteral("Next"), TPeriodKind::Year, 1});
    // The year items store the offset -5 to 5, not the year itself, so PeriodRange adds it to
    // today's year. The caption shows the absolute year as of today.
    for (int y = -5; y <= 5; ++y)
        items.append({year, QString::number(today.year() + y), TPeriodKind::Year, y, y == -5});
    items.append({other, QStringLiteral("Since the beginning of the month until today"),
                  TPeriodKind::SinceMonthStart});
    items.append({other, QStringLiteral("Since the beginning of the quarter until today"),
                  TPeriodKind::SinceQuarterStart});
    items.append({other, QStringLiteral("Since the beginning of the semester until today"),
                  TPeriodKind::SinceSemesterStart});
    items.append(
        {other, QStringLiteral("Since the beginning of the year until today"), TPeriodKind::SinceYearStart});
    items.append(
        {other, QStringLiteral("Between now and the end of the month"), TPeriodKind::UntilMonthEnd, 0, true});
    items.append(
        {other, QStringLiteral("Between now and the end of the quarter"), TPeriodKind::UntilQuarterEnd});
    items.append(
        {other, QStringLiteral("Between now and the end of semester"), TPeriodKind::UntilSemesterEnd});
    items.append({other, QStringLiteral("Between now and the end of the year"), TPeriodKind::UntilYearEnd});
    return items;
}

std::pair<QDate, QDate> PeriodRange(TPeriodKind kind, int tag, const QDate& today) {
    switch (kind) {
    case TPeriodKind::Day:
        // Tag -1, 0 and 1 give yesterday, today and tomorrow as one-day periods.
        return {today.addDays(tag), today.addDays(tag)};
    case TPeriodKind::MonthStart:
        return {MonthStart(today), MonthStart(today)};
    case TPeriodKind::MonthEnd: {
        const QDate last = MonthStart(today).addMonths(1).addDays(-1);
        return {last, last};
    }
    case TPeriodKind::Week: {
        // The number of days back to the locale's first day of the week. Wednesday (3) with Monday
        // (1) first gives 2; with Sunday (7) first it gives (3-7+7)%7=3. The week is that day plus
        // six.
        const int back = (today.dayOfWeek() - int(QLocale().firstDayOfWeek()) + 7) % 7;
        const QDate first = today.addDays(-back + 7 * tag);
        return {first, first.addDays(6)};
    }
    case TPeriodKind::Month:
        // Moving from the first of the month keeps every offset valid. Tag -1 in March gives
        // February 1 to the last day of February.
        return Months(MonthStart(today).addMonths(tag), 1);
    case TPeriodKind::MonthOfYear:
        return Months(QDate(today.year(), tag, 1), 1);
    case TPeriodKind::Quarter:
        return Months(BlockStart(today, 3).addMonths(3 * tag), 3);
    case TPeriodKind::QuarterOfYear:
        // Quarter number 3 starts in month 3*2+1=7, so it runs from July 1 to September 30 of
        // today's year.
        return Months(QDate(today.year(), 3 * (tag - 1) + 1, 1), 3);
    case TPeriodKind::Semester:
        return Months(BlockStart(today, 6).addMonths(6 * tag), 6);
    case TPeriodKind::SemesterOfYear:
        return Months(QDate(today.year(), 6 * (tag - 1) + 1, 1), 6);
    case TPeriodKind::Year:
        return {QDate(today.year() + tag, 1, 1), QDate(today.year() + tag, 12, 31)};
    case TPeriodKind::SinceMonthStart:
        return {MonthStart(today), today};
    case TPeriodKind::SinceQuarterStart:
        return {BlockStart(today, 3), today};
    case TPeriodKind::SinceSemesterStart:
        return {BlockStart(today, 6), today};
    case TPeriodKind::SinceYearStart:
        return {QDate(today.year(), 1, 1), today};
    case TPeriodKind::UntilMonthEnd:
        return {today, Months(MonthStart(today), 1).second};
    case TPeriodKind::UntilQuarterEnd:
        return {today, Months(BlockStart(today, 3), 3).second};
    case TPeriodKind::UntilSemesterEnd:
        return {today, Months(BlockStart(today, 6), 6).second};
    case TPeriodKind::UntilYearEnd:
        return {today, QDate(today.year(), 12, 31)};
    }
    // Reached only for a kind value outside the enumerators, and gives the single day today.
    return {today, today};
}

} // namespace tp::grid
