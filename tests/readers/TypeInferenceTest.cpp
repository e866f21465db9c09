/*
 * Tests type inference on cells. CellTypeMask gives the set of column types a cell can be read as,
 * a column keeps the AND of its cells' masks, TypeFromMask picks one type from what is left, and
 * ConvertCell turns each cell into a value of that type. The tests also check spreadsheet serials
 * turned into UTC milliseconds in both date systems, the naming of empty or repeated columns, and
 * CellSpool, which keeps rows with their indexes for a later replay.
 */
#include "TypeInference.h"
#include "CellSpool.h"
#include "SourceReader.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

using namespace tp::db::readers;

namespace {

struct TokenCase {
    const char* text;
    ColumnType type;
};

class TokenTypeTest : public ::testing::TestWithParam<TokenCase> {};

// A token is typed only as what reads it back without loss. "007" and "00.5" would lose their
// zeros, so they stay text. "9223372036854775808" is one past the qint64 maximum and falls back to
// Float. "2023-02-29" is no real date and stays text, and "1,5" is text under the default format.
TEST_P(TokenTypeTest, ReadsTokenOnlyAsTypesThatKeepIt) {
    const TokenCase c = GetParam();
    const Cell cell = Cell::token(QString::fromUtf8(c.text));
    EXPECT_EQ(TypeFromMask(CellTypeMask(cell, {})), c.type) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, TokenTypeTest,
    ::testing::Values(TokenCase{"0", ColumnType::Integer}, TokenCase{"-42", ColumnType::Integer},
                      TokenCase{"007", ColumnType::Text}, TokenCase{"1.5", ColumnType::Float},
                      TokenCase{"00.5", ColumnType::Text}, TokenCase{"1e3", ColumnType::Float},
                      TokenCase{"9223372036854775807", ColumnType::Integer},
                      TokenCase{"9223372036854775808", ColumnType::Float}, TokenCase{"1,5", ColumnType::Text},
                      TokenCase{"2024-02-29", ColumnType::Date}, TokenCase{"2023-02-29", ColumnType::Text},
                      TokenCase{"2024-02-29 13:45:10", ColumnType::DateTime},
                      TokenCase{"2024-02-29T13:45:10.25", ColumnType::DateTime},
                      TokenCase{"TRUE", ColumnType::Boolean}, TokenCase{"yes", ColumnType::Text},
                      TokenCase{"inf", ColumnType::Text}, TokenCase{"1.", ColumnType::Text}));

TEST(TypeInference, ColumnKeepsOnlyTypesEveryValueAllows) {
    const TokenFormat f;
    // An integer token's mask also allows Float, so "12" AND "1.25" leaves Float; in the same way,
    // a date's mask also allows DateTime.
    const int intThenFloat = CellTypeMask(Cell::token("12"), f) & CellTypeMask(Cell::token("1.25"), f);
    EXPECT_EQ(TypeFromMask(intThenFloat), ColumnType::Float);
    const int dateThenDateTime =
        CellTypeMask(Cell::token("2020-01-01"), f) & CellTypeMask(Cell::token("2020-01-01 10:00"), f);
    EXPECT_EQ(TypeFromMask(dateThenDateTime), ColumnType::DateTime);
    // A number cell and a string cell share only Text, even when the string spells the number.
    const int numberThenText = CellTypeMask(Cell::numeric(3), f) & CellTypeMask(Cell::string("3"), f);
    EXPECT_EQ(TypeFromMask(numberThenText), ColumnType::Text);
    // A mask that nothing narrowed, with all types allowed, still ends as Text.
    EXPECT_EQ(TypeFromMask(TypeMask::All), ColumnType::Text);
}

TEST(TypeInference, ConvertsValuesExactly) {
    TokenFormat comma;
    // The decimal separator comes from the format, so "25,5" reads as 25.5.
    comma.decimal = u',';
    EXPECT_EQ(ConvertCell(Cell::token("25,5"), ColumnType::Float, comma), QVariant(25.5));
    // The qint64 minimum converts exactly to an integer.
    EXPECT_EQ(ConvertCell(Cell::token("-9223372036854775808"), ColumnType::Integer, {}),
              QVariant(qlonglong(std::numeric_limits<qint64>::min())));
    EXPECT_EQ(ConvertCell(Cell::token("007"), ColumnType::Text, {}), QVariant(QStringLiteral("007")));
    // Numbers become text in their short form: 0.1 gives "0.1" and 12 gives "12", with no trailing
    // fraction.
    EXPECT_EQ(ConvertCell(Cell::numeric(0.1), ColumnType::Text, {}), QVariant(QStringLiteral("0.1")));
    EXPECT_EQ(ConvertCell(Cell::numeric(12), ColumnType::Text, {}), QVariant(QStringLiteral("12")));
    // An empty token converts to an invalid QVariant, the null value, not to zero.
    EXPECT_FALSE(ConvertCell(Cell::token(""), ColumnType::Integer, {}).isValid());
    // A fraction of .5 seconds gives 500 ms, and a time with no zone is taken as UTC.
    EXPECT_EQ(ConvertCell(Cell::token("2024-02-29 13:45:10.5"), ColumnType::DateTime, {}).toDateTime(),
              QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10, 500), Qt::UTC));
}

// In the 1900 system, serial 59 is 1900-02-28 and 61 is 1900-03-01, with serial 60 between them;
// 0.75 of a day is 18:00. In the 1904 system, serial 0 is 1904-01-01, and 1462 days on, that is
// 366 + 3 × 365 + 1, is 1908-01-02.
TEST(TypeInference, SpreadsheetSerialsInBothDateSystems) {
    auto at = [](double serial, bool date1904) {
        return QDateTime::fromMSecsSinceEpoch(SerialToMsecs(serial, date1904), Qt::UTC);
    };
    EXPECT_EQ(at(1, false).date(), QDate(1900, 1, 1));
    EXPECT_EQ(at(59, false).date(), QDate(1900, 2, 28));
    EXPECT_EQ(at(61, false).date(), QDate(1900, 3, 1));
    EXPECT_EQ(at(45000.75, false), QDateTime(QDate(2023, 3, 15), QTime(18, 0), Qt::UTC));
    EXPECT_EQ(at(0, true).date(), QDate(1904, 1, 1));
    EXPECT_EQ(at(1462, true).date(), QDate(1908, 1, 2));
}

TEST(TypeInference, UniqueColumnNames) {
    // Empty and blank names become F plus their 1-based position (F2, F5). "A" clashes with "a"
    // regardless of case, and "A1" would clash with the later "a1", so it gets the suffix 2; exact
    // repeats count up from 1.
    EXPECT_EQ(UniqueColumnNames({"a", "", "A", "a1", " "}), QStringList({"a", "F2", "A2", "a1", "F5"}));
    EXPECT_EQ(UniqueColumnNames({"x", "x", "x"}), QStringList({"x", "x1", "x2"}));
}

} // namespace

namespace {

// Rows come back in append order with the indexes they were given, 3 and 7, and each cell keeps
// its kind and text, the 70-character token included.
TEST(CellSpool, ReplaysRowsAsTheyCameAndGivesUpWhenFull) {
    const QList<QList<Cell>> rows = {
        {Cell::string("a"), Cell(), Cell::numeric(2.5)},
        {Cell::boolean(true), Cell::dateTime(86'400'000), Cell::token(QString(70, u'x'))}};
    CellSpool spool(1 << 20);
    spool.append(3, rows[0]);
    spool.append(7, rows[1]);
    ASSERT_FALSE(spool.full());
    QList<qint64> indexes;
    QList<QList<Cell>> seen;
    spool.replay([&](qint64 index, const QList<Cell>& cells) {
        indexes.append(index);
        seen.append(cells);
        return true;
    });
    EXPECT_EQ(indexes, QList<qint64>({3, 7}));
    ASSERT_EQ(seen.size(), 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(seen[r][c].kind, rows[r][c].kind);
            EXPECT_EQ(CellText(seen[r][c]), CellText(rows[r][c]));
        }

    // With a capacity of 100, one row holding a 70-character token already fills the spool.
    CellSpool small(100);
    small.append(0, rows[1]);
    EXPECT_TRUE(small.full());
    int replayed = 0;
    // A full spool replays nothing, not even the row that was appended; the callback only counts
    // calls and always asks to go on.
    small.replay([&](qint64, const QList<Cell>&) { return ++replayed > 0; });
    EXPECT_EQ(replayed, 0);
}

} // namespace
