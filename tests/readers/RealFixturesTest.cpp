// Every file of the real-data fixtures read through the reader process, checked against what the file
// holds (expectations taken from the files with independent tools).

#include "ReaderTestSupport.h"
#include "TestSupport.h"

#include <QDate>
#include <QDir>

#include <gtest/gtest.h>

using namespace tp::db::readers;
using namespace tp::db::readers::test;

namespace {

// Joins a relative fixture path onto the folder RealFixturesDir() returns.
QString real(const QString& relative) {
    return QDir(tp::test::RealFixturesDir()).filePath(relative);
}

// Every CSV case opens this folder and names one file in it as the table.
QString csvDir() {
    return real("csv");
}

TEST(RealCsv, ListsEveryTextFile) {
    TP_REQUIRE_REAL_FIXTURES();
    ReaderProcessClient reader(ReaderKind::Csv);
    ASSERT_TRUE(reader.open(csvDir(), {})) << reader.errorString().toStdString();
    QStringList names;
    for (const TableInfo& t : reader.tables())
        names.append(t.name);
    // Both .csv and .txt files are listed as tables, in alphabetical order.
    EXPECT_EQ(names,
              QStringList({"bom.csv", "issue-811.csv", "line_break_in_enclosure.csv", "mac_newlines.csv",
                           "quotes_and_newlines.csv", "semicolon_separated.csv", "test_empty_columns.csv",
                           "test_latin1.csv", "text_and_numbers.txt", "write.txt"}));
}

TEST(RealCsv, SmallFiles) {
    TP_REQUIRE_REAL_FIXTURES();
    struct Case {
        const char* file;
        QStringList names;
        QList<QVariantList> rows;
    };
    // A default QVariant is the null expected for an empty cell.
    const QVariant null;
    const QString crlf = "This is a test\r\nwith line breaks\r\nthat breaks the\r\ndelimiters";
    // Header cells missing past the named ones get positional names such as F4 and F5. Numbers
    // come back as text where their column also holds text.
    const Case cases[] = {
        {"semicolon_separated.csv",
         {"This", "Are", "Headers"},
         {{"Cell A2", "Number with comma", "25,5"}, {"Two colons and a comma", "B|3", ":,:"}}},
        {"quotes_and_newlines.csv", {"a", "b"}, {{1, "ha \n\"ha\" \nha"}, {3, "4"}}},
        {"line_break_in_enclosure.csv",
         {"Name", "Copy", "URL"},
         QList<QVariantList>(4, QVariantList({"Test", crlf, "http://google.com"}))
             << QVariantList({"Test", "This is a test", "http://google.com"})},
        {"bom.csv", {"id", "name"}, {{1, "english"}, {2, QString::fromUtf8("中国人")}}},
        {"test_latin1.csv", {"a", "b", "c"}, {{1, 2, 3}, {4, 5, QString::fromUtf8("©")}}},
        {"test_empty_columns.csv",
         {"a", "b", "c", "F4", "F5"},
         {{"a", null, null, null, null}, {null, null, "c", null, null}, {null, null, null, null, null}}},
        {"mac_newlines.csv", {"a", "b", "c"}, {{"1", 2, 3}, {"Once upon\ra time", 5, 6}}},
        {"write.txt",
         {"1", "2", "3", "F4"},
         {{"TRUE", "FALSE", null, "sheetjs"}, {"foo", "bar", "2/19/14", "0.3"}, {"baz", null, "qux", null}}},
        {"text_and_numbers.txt",
         {"English", "Hello", "World", "F4", "F5"},
         {{"Hebrew", QString::fromUtf8("שלום"), QString::fromUtf8("עולם"), null, null},
          {null, null, null, null, null},
          {"1337", "13.37", " $1,337.00 ", null, null},
          {null, null, null, null, null}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const TableData t = ReadTable(ReaderKind::Csv, csvDir(), c.file);
        ASSERT_TRUE(t.ok) << t.error.toStdString();
        EXPECT_EQ(t.names(), c.names);
        ASSERT_EQ(t.rows.size(), c.rows.size());
        for (qsizetype r = 0; r < c.rows.size(); ++r)
            for (qsizetype i = 0; i < c.rows[r].size(); ++i) {
                const QVariant& want = c.rows[r][i];
                // value(i) gives a null QVariant for a row shorter than expected, so a missing
                // cell fails the comparison instead of reading past the end.
                const QVariant& got = t.rows[r].value(i);
                // The reader returns integers as qlonglong, so an expected literal int is
                // converted to one before the comparison.
                if (want.typeId() == QMetaType::Int)
                    EXPECT_EQ(got, QVariant(qlonglong(want.toInt()))) << "row " << r << " col " << i;
                else
                    EXPECT_EQ(got, want)
                        << "row " << r << " col " << i << " got " << got.toString().toStdString();
            }
    }
}

TEST(RealCsv, LegacyCodePageFileWithQuotedHeaderBreaks) {
    TP_REQUIRE_REAL_FIXTURES();
    const TableData t = ReadTable(ReaderKind::Csv, csvDir(), "issue-811.csv");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.columns.size(), 26);
    EXPECT_EQ(t.rows.size(), 7904);
    EXPECT_EQ(t.names().at(1),
              QString::fromUtf8("Codice dell'Unità territoriale sovracomunale \n(valida a fini statistici)"));
    EXPECT_EQ(t.names().at(12), "Tipologia di Unità territoriale sovracomunale");
    // Leading zeros keep the codes text; a code column without them becomes a number.
    EXPECT_EQ(t.types().at(0), ColumnType::Text);
    EXPECT_EQ(t.rows.first().at(0), QVariant("01"));
    // Surrounding spaces are kept: " 001 " stays as stored, as does the trailing space at 787.
    EXPECT_EQ(t.rows.first().at(3), QVariant(" 001 "));
    EXPECT_EQ(t.types().at(15), ColumnType::Integer);
    EXPECT_EQ(t.rows.last().at(15), QVariant(qlonglong(111107)));
    EXPECT_EQ(t.rows.first().at(5), QVariant(QString::fromUtf8("Agliè")));
    EXPECT_EQ(t.rows.last().at(25), QVariant("ITG2H "));
    const QVariantList other = t.column(t.names().at(7));
    EXPECT_TRUE(other.contains(QVariant(QString::fromUtf8("Števerjan"))));
    // 7780 of the 7904 rows have no value in column 7.
    EXPECT_EQ(std::count(other.begin(), other.end(), QVariant()), 7780);
}

} // namespace
