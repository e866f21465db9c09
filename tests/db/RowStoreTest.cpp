// Cells as narrow as their values: a column widens when a value does not fit, and every value reads back.

#include "RowStore.h"

#include <QDateTime>
#include <QLocale>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tp::db;

TEST(RowStore, NarrowCellsWidenForValuesThatDoNotFitAndKeepEveryValue) {
    RowStore store;
    store.reset(
        {FieldType::LargeInt, FieldType::Boolean, FieldType::Date, FieldType::Time, FieldType::Float});
    const std::int64_t ints[] = {0, -1, 2147483647, -2147483648LL, 2147483648LL, -9007199254740993LL, 7};
    for (std::int64_t v : ints) {
        const RowId r = store.appendRow();
        store.setInt(r, 0, v);
        store.setInt(r, 1, v == 7 ? 5 : v != 0); // a truth column given a wider number too
        store.setValue(r, 2, QDate(1, 1, 1).addDays(v % 1000));
        store.setValue(r, 3, QTime(23, 59, 59, 999));
        store.setFloat(r, 4, double(v) / 3);
    }
    const RowId far = store.appendRow();
    store.setInt(far, 2, std::int64_t(1) << 40); // a day beyond 32 bits
    for (RowId r = 0; r < std::size(ints); ++r) {
        EXPECT_EQ(store.intAt(r, 0), ints[r]);
        EXPECT_EQ(store.intAt(r, 1), ints[r] == 7 ? 5 : ints[r] != 0);
        EXPECT_EQ(store.value(r, 2).toDate(), QDate(1, 1, 1).addDays(ints[r] % 1000));
        EXPECT_EQ(store.value(r, 3).toTime(), QTime(23, 59, 59, 999));
        EXPECT_EQ(store.floatAt(r, 4), double(ints[r]) / 3);
    }
    EXPECT_EQ(store.intAt(far, 2), std::int64_t(1) << 40);
    EXPECT_TRUE(store.isNull(far, 0));
}

// A column grown row by row (its cells moved as they grow) widens late and goes on growing.
TEST(RowStore, AColumnGrownRowByRowWidensLateAndKeepsItsValues) {
    RowStore store;
    store.reset({FieldType::Integer, FieldType::Boolean});
    const auto valueOf = [](RowId r) {
        return r == 200000 ? std::int64_t(1) << 35 : std::int64_t(r) * 7 - 5;
    };
    for (RowId r = 0; r < 300000; ++r) {
        store.appendRow();
        store.setInt(r, 0, valueOf(r));
        if (r % 3 != 0)
            store.setInt(r, 1, r % 2);
    }
    for (RowId r = 0; r < 300000; ++r) {
        ASSERT_EQ(store.intAt(r, 0), valueOf(r)) << r;
        ASSERT_EQ(store.isNull(r, 1), r % 3 == 0) << r;
        if (r % 3 != 0) {
            ASSERT_EQ(store.intAt(r, 1), r % 2) << r;
        }
    }
}

// Texts are kept in blocks: short ones many to a block, a long one in a block of its own; every one reads
// back, also the empty text, and copied between stores.
TEST(RowStore, TextsInManyBlocksReadBack) {
    RowStore store;
    store.reset({FieldType::WideString, FieldType::Blob});
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) {
        const std::size_t size =
            i % 500 == 7 ? (std::size_t(1) << 20) + std::size_t(i) : std::size_t(i % 700);
        texts.push_back(std::string(size, char('a' + i % 26)));
    }
    for (const std::string& t : texts) {
        const RowId r = store.appendRow();
        store.setRaw(r, 0, t.data(), t.size());
        store.setRaw(r, 1, t.data(), t.size());
    }
    RowStore copy;
    copy.reset({FieldType::WideString});
    for (RowId r = 0; r < texts.size(); ++r) {
        const auto [data, size] = store.rawAt(r, 0);
        ASSERT_EQ(std::string(data, size), texts[r]) << r;
        ASSERT_EQ(store.bytesAt(r, 1).size(), qsizetype(texts[r].size())) << r;
        copy.copyCell(copy.appendRow(), 0, store, r, 0);
    }
    for (RowId r = 0; r < texts.size(); ++r) {
        const auto [data, size] = copy.rawAt(r, 0);
        ASSERT_EQ(std::string(data, size), texts[r]) << r;
    }
}

// A date-time given to a text column keeps its milliseconds: a text loses nothing of the value.
// Rows appended after a mark are taken back with their text (in the block the mark stood in and in blocks
// after it, a cell widened meanwhile): the rows before are whole, and rows appended again read back.
TEST(RowStore, RowsTakenBackToAMarkLeaveTheRowsBeforeWhole) {
    RowStore store;
    store.reset({FieldType::Integer, FieldType::WideString});
    const auto append = [&](int from, int to, std::size_t size) {
        for (int i = from; i < to; ++i) {
            const RowId r = store.appendRow();
            store.setInt(r, 0, i);
            const std::string t(size, char('a' + i % 26));
            if (i % 7)
                store.setRaw(r, 1, t.data(), t.size());
        }
    };
    append(0, 100, 10);
    const RowStore::Mark mark = store.mark();
    append(100, 3000, 5000); // some 14 MB: new blocks
    store.setInt(2999, 0, qint64(1) << 40);
    store.rollBack(mark);
    EXPECT_EQ(store.rowCount(), 100u);
    append(100, 200, 3);
    for (RowId r = 0; r < 200; ++r) {
        ASSERT_EQ(store.intAt(r, 0), qint64(r)) << r;
        ASSERT_EQ(store.isNull(r, 1), r % 7 == 0) << r;
        if (r % 7) {
            ASSERT_EQ(store.textAt(r, 1), QString(r < 100 ? 10 : 3, QChar(u'a' + r % 26))) << r;
        }
    }
}

TEST(RowStore, ADateTimeInATextColumnKeepsItsMilliseconds) {
    RowStore store;
    store.reset({FieldType::WideString});
    const RowId r = store.appendRow();
    store.setValue(r, 0, QDateTime(QDate(2024, 3, 1), QTime(13, 35, 38, 999), Qt::UTC));
    EXPECT_EQ(store.value(r, 0).toString(), "2024-03-01 13:35:38.999");
    store.setValue(r, 0, QDateTime(QDate(2024, 3, 1), QTime(13, 35, 38), Qt::UTC));
    EXPECT_EQ(store.value(r, 0).toString(), "2024-03-01 13:35:38");
}

// The wall-clock text of a date-time is Qt's ISO date and time of day, also at the edges of the 4-digit year.
TEST(RowStore, WallClockTextIsTheIsoDateAndTimeOfDay) {
    const QDateTime cases[] = {
        QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(999, 12, 31), QTime(23, 59, 59, 1), Qt::UTC),
        QDateTime(QDate(1899, 12, 30), QTime(9, 5, 7, 40), Qt::UTC),
        QDateTime(QDate(2024, 2, 29), QTime(12, 0, 0, 999), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC),
        QDateTime(QDate(10000, 1, 1), QTime(1, 2, 3), Qt::UTC),
        QDateTime(QDate(-44, 3, 15), QTime(10, 0), Qt::UTC),
    };
    for (const QDateTime& dt : cases) {
        const QTime t = dt.time();
        const QString qt = dt.date().toString(Qt::ISODate) + u' ' +
                           t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
        EXPECT_EQ(WallClockText(dt).toStdString(), qt.toStdString());
        // The stored form's text, made by arithmetic, is the same text; none outside the 4-digit years.
        char utf8[32];
        const int n = StoredWallClockUtf8(DateTimeToStored(dt), utf8);
        const bool fourDigits = dt.date().year() >= 1 && dt.date().year() <= 9999;
        EXPECT_EQ(n > 0 ? std::string(utf8, std::size_t(n)) : std::string(),
                  fourDigits ? qt.toStdString() : std::string());
    }
    EXPECT_EQ(WallClockText(QDateTime(QDate(2024, 2, 29), QTime(7, 8, 9, 5), Qt::UTC)),
              "2024-02-29 07:08:09.005");
    // Every 997th day from the year 1 to 9999, at a time of day that moves with it.
    for (qint64 day = QDate(1, 1, 1).toJulianDay(); day <= QDate(9999, 12, 31).toJulianDay(); day += 997) {
        const QDateTime dt(QDate::fromJulianDay(day),
                           QTime::fromMSecsSinceStartOfDay(int(day * 7919 % 86400000)), Qt::UTC);
        char utf8[32];
        const int n = StoredWallClockUtf8(DateTimeToStored(dt), utf8);
        ASSERT_GT(n, 0) << day;
        ASSERT_EQ(std::string(utf8, std::size_t(n)), WallClockText(dt).toStdString()) << day;
    }
}

// A text becomes a date by one rule per separator: the locale's order for its own separator, never a guess
// per value.
TEST(RowStore, DateTextsAreReadByTheLocalesOrderNeverGuessedPerValue) {
    const struct {
        QLocale locale;
        const char* text;
        QDate date; // invalid: no date
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "13/01/2024", QDate(2024, 1, 13)},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "01/13/2024", QDate()},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "02.01.2024", QDate(2024, 1, 2)},
        {QLocale(QLocale::English, QLocale::UnitedStates), "01/13/2024", QDate(2024, 1, 13)},
        {QLocale(QLocale::English, QLocale::UnitedStates), "13/01/2024", QDate()},
        {QLocale(QLocale::English, QLocale::UnitedStates), "2024-01-13", QDate(2024, 1, 13)},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(ParseDateTimeText(QString::fromLatin1(c.text)).date(), c.date)
            << c.text << " in " << c.locale.name().toStdString();
    }
    QLocale::setDefault(QLocale::system());
}
