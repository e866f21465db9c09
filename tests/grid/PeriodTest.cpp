// The periods of the "Set period" menu, counted from a fixed today, across month, quarter and year ends.

#include "xDBPeriod.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace tp::grid;

namespace {

// Every case is counted from the same today, 2024-02-29, so each expected range can be checked by
// hand. For example, Month -2 steps back from February past January to December 2023, Quarter -1
// is the quarter before Q1 2024, which is Q4 2023, and Year 5 is 2024 + 5 = 2029.
TEST(PeriodMenu, EachItemGivesItsFirstAndLastDay) {
    // The default locale is process-wide, so the test resets it at its end to keep later tests
    // from inheriting it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); // weeks start on Monday
    const QDate today(2024, 2, 29);                                         // a Thursday of a leap year
    // A short date builder keeps the table of cases on one line per menu item.
    const auto d = [](int y, int m, int day) { return QDate(y, m, day); };
    // Each case pairs a menu kind and its tag with the inclusive first and last day that
    // PeriodRange must return.
    const struct {
        TPeriodKind kind;
        int tag;
        QDate first, last;
    } cases[] = {
        {TPeriodKind::Day, -1, d(2024, 2, 28), d(2024, 2, 28)},
        {TPeriodKind::MonthEnd, 0, d(2024, 2, 29), d(2024, 2, 29)},
        {TPeriodKind::Week, 0, d(2024, 2, 26), d(2024, 3, 3)},
        {TPeriodKind::Week, 1, d(2024, 3, 4), d(2024, 3, 10)},
        {TPeriodKind::Month, -2, d(2023, 12, 1), d(2023, 12, 31)},
        {TPeriodKind::MonthOfYear, 2, d(2024, 2, 1), d(2024, 2, 29)},
        {TPeriodKind::Quarter, -1, d(2023, 10, 1), d(2023, 12, 31)},
        {TPeriodKind::QuarterOfYear, 4, d(2024, 10, 1), d(2024, 12, 31)},
        {TPeriodKind::Semester, 1, d(2024, 7, 1), d(2024, 12, 31)},
        {TPeriodKind::SemesterOfYear, 1, d(2024, 1, 1), d(2024, 6, 30)},
        {TPeriodKind::Year, 5, d(2029, 1, 1), d(2029, 12, 31)},
        {TPeriodKind::SinceQuarterStart, 0, d(2024, 1, 1), today},
        {TPeriodKind::UntilSemesterEnd, 0, today, d(2024, 6, 30)},
    };
    for (const auto& c : cases) {
        // The trace value marks which case failed, as the kind times 100 plus the tag. A negative
        // tag borrows from the hundreds, so only nearby kinds can share a value.
        SCOPED_TRACE(int(c.kind) * 100 + c.tag);
        // PeriodRange returns a (first, last) pair, so one comparison checks both ends at once.
        EXPECT_EQ(PeriodRange(c.kind, c.tag, today), std::make_pair(c.first, c.last));
    }
    // With a Sunday week start, week 0 around Thursday 29 Feb runs from Sunday 25 Feb to Saturday
    // 2 Mar instead of Monday to Sunday.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // weeks start on Sunday
    EXPECT_EQ(PeriodRange(TPeriodKind::Week, 0, today), std::make_pair(d(2024, 2, 25), d(2024, 3, 2)));
    // The system locale is put back so other tests see the usual default.
    QLocale::setDefault(QLocale::system());
}

TEST(PeriodMenu, ItemsAsTheMenuShowsThem) {
    // The locale is set only around the call that builds the items, so captions and week
    // boundaries are fixed while the list is made and the default is restored right after.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QList<TPeriodItem> items = PeriodMenuItems(QDate(2024, 2, 29));
    QLocale::setDefault(QLocale::system());
    // The group names are collected in their first-appearance order, so the expected list also
    // checks the order of the menu's sections.
    QStringList groups;
    for (const TPeriodItem& item : items)
        if (!groups.contains(item.Group))
            groups << item.Group;
    EXPECT_EQ(groups, QStringList({"Day", "Week", "Month", "Quarter", "Semester", "Year", "Other period"}));
    // The menu holds 57 items in all, which is the sum of each group's item count in the order the
    // groups appear.
    EXPECT_EQ(items.size(), 5 + 3 + 15 + 7 + 5 + 14 + 8);
    // This returns the captions of one group, in menu order.
    const auto captionsOf = [&items](const QString& group) {
        QStringList out;
        for (const TPeriodItem& item : items)
            if (item.Group == group)
                out << item.Caption;
        return out;
    };
    // The first three Month captions come before the named months, so January and February sit at
    // positions 3 and 4.
    EXPECT_EQ(captionsOf("Month").mid(3, 2), QStringList({"January", "February"}));
    // After three leading Year items come eleven year captions, 2019 to 2029, which is today's
    // year 2024 minus and plus five.
    EXPECT_EQ(captionsOf("Year").mid(3), QStringList({"2019", "2020", "2021", "2022", "2023", "2024", "2025",
                                                      "2026", "2027", "2028", "2029"}));
}

} // namespace
