// Access date values as the reader decodes them from the rows' bytes: dates before 1899-12-30, times of
// day with milliseconds, and the extended date-time of Access 2019.

#include "MdbSource.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

using namespace tp::db::readers;

namespace {

qint64 msecs(const QDate& d, const QTime& t = QTime(0, 0)) {
    return QDateTime(d, t, Qt::UTC).toMSecsSinceEpoch();
}

TEST(MdbReader, DatesBeforeAndAfter1899AndTimesOfDay) {
    const QDate epoch(1899, 12, 30);
    const struct {
        double serial;
        qint64 expected;
    } cases[] = {
        {0, msecs(epoch)},
        {1.25, msecs(QDate(1899, 12, 31), QTime(6, 0))},
        {-1.25, msecs(QDate(1899, 12, 29), QTime(6, 0))}, // the fraction counts forward also before 1899
        {double(epoch.daysTo(QDate(1765, 6, 15))) - 0.5, msecs(QDate(1765, 6, 15), QTime(12, 0))},
        {double(epoch.daysTo(QDate(1265, 1, 2))), msecs(QDate(1265, 1, 2))},
        {double(epoch.daysTo(QDate(100, 1, 1))), msecs(QDate(100, 1, 1))},
        // A time of day on day 0, stored a hair below the millisecond, is rounded, never cut.
        {48938999.0 / 86400000.0, msecs(epoch, QTime(13, 35, 38, 999))},
        {(48939000.0 - 0.4) / 86400000.0, msecs(epoch, QTime(13, 35, 39))},
        {double(epoch.daysTo(QDate(2024, 3, 1))) + 0.75, msecs(QDate(2024, 3, 1), QTime(18, 0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        const auto got = AccessDateToMsecs(c.serial);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(*got, Qt::UTC),
                  QDateTime::fromMSecsSinceEpoch(c.expected, Qt::UTC));
    }
    EXPECT_FALSE(AccessDateToMsecs(double(epoch.daysTo(QDate(99, 12, 31)))).has_value());
    EXPECT_FALSE(AccessDateToMsecs(3e6).has_value());
}

TEST(MdbReader, ExtendedDateTimeText) {
    const qint64 days = QDate(1, 1, 1).daysTo(QDate(2024, 3, 1));
    const auto text = [](qint64 d, qint64 ticks) {
        return QStringLiteral("%1:%2:7")
            .arg(d, 19, 10, QChar(u'0'))
            .arg(ticks, 19, 10, QChar(u'0'))
            .toLatin1();
    };
    EXPECT_EQ(AccessExtendedDateTimeToMsecs(text(days, 489389990000)),
              msecs(QDate(2024, 3, 1), QTime(13, 35, 38, 999)));
    EXPECT_EQ(AccessExtendedDateTimeToMsecs(text(days, 489389999999)),
              msecs(QDate(2024, 3, 1), QTime(13, 35, 39)));
    EXPECT_EQ(AccessExtendedDateTimeToMsecs(text(0, 0)), msecs(QDate(1, 1, 1)));
    EXPECT_FALSE(AccessExtendedDateTimeToMsecs("not a date").has_value());
    EXPECT_FALSE(AccessExtendedDateTimeToMsecs(text(days, 864000000000)).has_value());
}

} // namespace
