/*
 * Runs the text reader end to end. Each test writes files into a FixtureDir, reads one table
 * through ReadTable or a ReaderProcessClient of ReaderKind::Csv, and compares the names, inferred
 * types, sizes and values in the resulting TableData. Options reach the reader in three ways: a
 * ReaderOptions filled directly or by ReaderRegistry::kindForExtendedProperties from a
 * connection-string fragment, a schema.ini beside the data, or environment settings. Parametrised
 * suites cover delimiter choice and decoding. The later tests use files of several megabytes so
 * that reads spanning more than one chunk are exercised.
 */
#include "ReaderTestSupport.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

using namespace tp::db::readers;
using namespace tp::db::readers::test;

namespace {

// Only the .csv and .txt files are expected as tables, listed by name, so a.txt comes before
// b.csv; c.dat and schema.ini are left out.
TEST(CsvReader, DirectoryListsTextFilesAsTables) {
    FixtureDir dir;
    dir.write("b.csv", "x\n1\n");
    dir.write("a.txt", "y\n2\n");
    dir.write("c.dat", "z\n3\n");
    dir.write("schema.ini", "[b.csv]\nColNameHeader=True\n");
    ReaderProcessClient reader(ReaderKind::Csv);
    ASSERT_TRUE(reader.open(dir.path(), {})) << reader.errorString().toStdString();
    EXPECT_EQ(reader.tables(), QList<TableInfo>({{"a.txt", false}, {"b.csv", false}}));
    QList<ColumnInfo> cols;
    // The bracketed, upper-case name with '#' in place of the dot is expected to resolve to b.csv.
    EXPECT_TRUE(reader.columns("[B#CSV]", &cols)) << reader.errorString().toStdString();
    // A table that is not in the directory fails, and the error text names it.
    EXPECT_FALSE(reader.columns("missing.csv", &cols));
    EXPECT_TRUE(reader.errorString().contains("missing.csv"));
}

// A column's type must fit every non-empty cell. In code, "007" and "010" stay Text. In mixed, "5"
// and "five" force Text, so 5 is kept as a string. Empty cells become null and do not affect the
// type.
TEST(CsvReader, TypesEveryColumnOverAllRows) {
    FixtureDir dir;
    dir.write("t.csv", "id,code,amount,day,flag,mixed,stamp\n"
                       "1,007,1.5,2024-01-31,true,5,2024-01-31 08:00:00\n"
                       "2,010,2,2024-02-01,FALSE,,2024-01-31\n"
                       "3,,-3.25,,,five,\n");
    const TableData t = ReadTable(ReaderKind::Csv, dir.path(), "t.csv");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.types(),
              QList<ColumnType>({ColumnType::Integer, ColumnType::Text, ColumnType::Float, ColumnType::Date,
                                 ColumnType::Boolean, ColumnType::Text, ColumnType::DateTime}));
    EXPECT_EQ(t.column("code"), QVariantList({"007", "010", QVariant()}));
    EXPECT_EQ(t.column("amount"), QVariantList({1.5, 2.0, -3.25}));
    EXPECT_EQ(t.column("day"), QVariantList({QDate(2024, 1, 31), QDate(2024, 2, 1), QVariant()}));
    EXPECT_EQ(t.column("mixed"), QVariantList({"5", QVariant(), "five"}));
    EXPECT_EQ(t.column("flag"), QVariantList({true, false, QVariant()}));
    // The stamp column mixes a date-time and a bare date, and the bare date is expected as
    // midnight.
    EXPECT_EQ(t.column("stamp").at(1).toDateTime().time(), QTime(0, 0));
    // The size of code is its widest value, three characters for "007".
    EXPECT_EQ(t.columns[1].size, 3);
}

// A file of some megabytes is surveyed in two halves at once: the types and sizes of both halves count,
// every row comes once and in order, also when the middle falls inside a quoted field that spans lines,
// and a limit broken in the second half names its row.
TEST(CsvReader, TypesEveryColumnOverAllRowsOfALargeFile) {
    // Each row is about twenty bytes, so 400000 rows give a file large enough to be read in parts.
    FixtureDir dir;
    constexpr int rows = 400000; // about 10 MB
    // Builds the whole file for one case; passing -1 for an index leaves that feature out.
    const auto file = [](int quotedLinesAt, int textAt, int longAt) {
        QByteArray csv = "id;n;note\n";
        for (int i = 0; i < rows; ++i) {
            csv +=
                QByteArray::number(i) + ';' + (i == textAt ? QByteArray("x") : QByteArray::number(i % 1000));
            if (i == quotedLinesAt)
                csv += ";\"" + QByteArray(64, 'q') + QByteArray(";line\n", 6).repeated(200000) + "\"\n";
            else
                csv += i == longAt ? ';' + QByteArray(3000, 'l') + '\n'
                                   : ";note " + QByteArray::number(i) + '\n';
        }
        return csv;
    };
    struct Case {
        const char* name;
        int quotedLinesAt; // a row whose note is a quoted field of many lines across the middle
        int textAt;        // a row whose n is text
        int longAt;        // a row whose note is longer than the limit
    };
    // In "halves", the only text in column n lies near the end, so n is Text only if the second
    // half's types are merged. In "quoted middle", the long quoted field straddles the midpoint.
    // In the last case, a 3000-character note sits ten rows from the end.
    for (const Case& c : {Case{"halves", -1, rows - 2, -1}, Case{"quoted middle", rows / 2 - 10000, 5, -1},
                          Case{"limit in the second half", -1, -1, rows - 10}}) {
        dir.write("big.csv", file(c.quotedLinesAt, c.textAt, c.longAt));
        ReaderOptions options;
        // The limit of 2000 characters is broken by the 3000-character note. Otherwise 64 << 20
        // characters leaves room for the 1200064-character quoted note.
        options.limits.cellChars = c.longAt >= 0 ? 2000 : 64 << 20;
        const TableData t = ReadTable(ReaderKind::Csv, dir.path(), "big.csv", options);
        if (c.longAt >= 0) {
            EXPECT_FALSE(t.ok) << c.name;
            // Row numbers count file lines from 1, header included, so data row i is reported as
            // row i + 2.
            EXPECT_TRUE(t.error.contains(QStringLiteral("row %1:").arg(c.longAt + 2)))
                << t.error.toStdString();
            continue;
        }
        ASSERT_TRUE(t.ok) << c.name << ": " << t.error.toStdString();
        EXPECT_EQ(t.types(), (QList<ColumnType>{ColumnType::Integer, ColumnType::Text, ColumnType::Text}))
            << c.name;
        ASSERT_EQ(t.rows.size(), rows) << c.name;
        bool inOrder = true;
        for (int i = 0; i < rows; ++i)
            inOrder = inOrder && t.rows[i][0].toLongLong() == i;
        EXPECT_TRUE(inOrder) << c.name;
        // Without the quoted row, the widest note is "note 399999", 5 + 6 = 11 characters.
        EXPECT_EQ(t.columns[2].size, c.quotedLinesAt >= 0 ? 64 + 6 * 200000 : 11) << c.name;
        EXPECT_EQ(t.rows[rows - 1][2].toString(), QStringLiteral("note %1").arg(rows - 1)) << c.name;
    }
}

TEST(CsvReader, HeaderNamesAndHdrNo) {
    FixtureDir dir;
    dir.write("h.csv", "name,,name,Name\n1,2,3,4\n");
    TableData t = ReadTable(ReaderKind::Csv, dir.path(), "h.csv");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    // An empty header becomes F plus its 1-based position. Names that repeat one another,
    // regardless of case, get a numeric suffix: the second "name" becomes name1 and "Name" becomes
    // Name2.
    EXPECT_EQ(t.names(), QStringList({"name", "F2", "name1", "Name2"}));
    EXPECT_EQ(t.rows.size(), 1);

    ReaderOptions noHeader;
    // HDR=NO inside the quoted extended properties sets the header option, and the "text" kind
    // maps to the CSV reader.
    ASSERT_EQ(ReaderRegistry::kindForExtendedProperties("\"text;HDR=NO;FMT=Delimited\"", &noHeader),
              ReaderKind::Csv);
    t = ReadTable(ReaderKind::Csv, dir.path(), "h.csv", noHeader);
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.names(), QStringList({"F1", "F2", "F3", "F4"}));
    // With no header, the header line is read as data, giving two rows.
    EXPECT_EQ(t.rows.size(), 2);
    EXPECT_EQ(t.types().first(), ColumnType::Text); // "name" and "1"
}

TEST(CsvReader, QuotedFieldsAndRaggedRows) {
    FixtureDir dir;
    // The input has doubled quotes, a quoted CRLF, unquoted padding, a blank line and a one-field
    // row.
    dir.write("q.csv", "a,b,c\r\n\"x, \"\"y\"\"\",\"line1\r\nline2\",  spaced  \r\n\r\n1\r\n");
    const TableData t = ReadTable(ReaderKind::Csv, dir.path(), "q.csv");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    ASSERT_EQ(t.rows.size(), 2);
    EXPECT_EQ(t.rows[0], QVariantList({"x, \"y\"", "line1\r\nline2", "  spaced  "}));
    // The blank line is skipped, and the short row is padded to three columns with nulls.
    EXPECT_EQ(t.rows[1], QVariantList({"1", QVariant(), QVariant()}));
}

struct DelimiterCase {
    const char* bytes;
    const char* properties;
    int columns;
};

class CsvDelimiterTest : public ::testing::TestWithParam<DelimiterCase> {};

TEST_P(CsvDelimiterTest, DelimiterFromPropertiesOrDetected) {
    const DelimiterCase c = GetParam();
    FixtureDir dir;
    dir.write("d.txt", c.bytes);
    ReaderOptions options;
    ReaderRegistry::kindForExtendedProperties(c.properties, &options);
    const TableData t = ReadTable(ReaderKind::Csv, dir.path(), "d.txt", options);
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.columns.size(), c.columns) << c.bytes;
}

// The first two cases expect the delimiter that splits the header and data rows alike: a comma
// inside a data value does not beat the semicolons, and a semicolon does not beat the commas. An
// explicit FMT=Delimited(,) or TabDelimited wins over detection, so comma-separated text read as
// tab-delimited gives one column.
INSTANTIATE_TEST_SUITE_P(Delimiters, CsvDelimiterTest,
                         ::testing::Values(DelimiterCase{"a;b;c\n1,5;2;3\n", "text", 3},
                                           DelimiterCase{"a,b\n1;2,3\n", "text", 2},
                                           DelimiterCase{"a\tb\tc\td\n1\t2\t3\t4\n", "text", 4},
                                           DelimiterCase{"a|b\n1|2\n", "text", 2},
                                           DelimiterCase{"a;b,c\n1;2,3\n", "text;FMT=Delimited(,)", 2},
                                           DelimiterCase{"a,b\n1,2\n", "text;FMT=TabDelimited", 1},
                                           DelimiterCase{"single\n1\n", "text", 1}));

// schema.ini sections are keyed by file name. Here the section sets a ';' delimiter, no header
// row, a decimal comma, a code page, and each column's name and type, with a quoted name that
// contains a space.
TEST(CsvReader, SchemaIniGivesFormatHeaderNamesTypesAndDecimal) {
    FixtureDir dir;
    dir.write("schema.ini",
              "[data.csv]\r\nFormat=Delimited(;)\r\nColNameHeader=False\r\nDecimalSymbol=,\r\n"
              "CharacterSet=1250\r\nCol1=Zip Text\r\nCol2=\"Unit price\" Double\r\nCol3=Note Text\r\n");
    dir.write("data.csv", "01234;25,5;\x8a\x9a\n99999;3;x\n");
    const TableData t = ReadTable(ReaderKind::Csv, dir.path(), "data.csv");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.names(), QStringList({"Zip", "Unit price", "Note"}));
    EXPECT_EQ(t.types(), QList<ColumnType>({ColumnType::Text, ColumnType::Float, ColumnType::Text}));
    // Declared Text keeps the leading zero of 01234; the Double column reads "25,5" through the
    // decimal comma.
    EXPECT_EQ(t.column("Zip"), QVariantList({"01234", "99999"}));
    EXPECT_EQ(t.column("Unit price"), QVariantList({25.5, 3.0}));
    EXPECT_EQ(t.column("Note").first().toString(),
              QString::fromUtf8("\xc5\xa0\xc5\xa1")); // Šš in windows-1250
}

// The schema declares Integer, but "about 2" cannot be one. The whole column falls back to Text
// and keeps "1" as a string; the header line is still skipped by default.
TEST(CsvReader, SchemaIniTypeThatValuesBreakFallsBackToText) {
    FixtureDir dir;
    dir.write("schema.ini", "[n.csv]\nCol1=Amount Integer\n");
    dir.write("n.csv", "Amount\n1\nabout 2\n");
    const TableData t = ReadTable(ReaderKind::Csv, dir.path(), "n.csv");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.types(), QList<ColumnType>({ColumnType::Text}));
    EXPECT_EQ(t.column("Amount"), QVariantList({"1", "about 2"}));
}

TEST(CsvReader, RegionalFormatsFromSchemaIniOrTheSetting) {
    FixtureDir dir;
    // eu.csv uses two-digit years, a currency symbol with '.' thousands and ',' decimals, and a
    // decimal comma. In these formats mm is the month and nn the minute.
    dir.write("schema.ini", "[eu.csv]\r\nFormat=Delimited(;)\r\nCharacterSet=1252\r\nDecimalSymbol=,\r\n"
                            "DateTimeFormat=dd-mm-yy\r\nCurrencySymbol=\x80\r\nCurrencyDecimalSymbol=,\r\n"
                            "CurrencyThousandSymbol=.\r\n"
                            "[stamps.csv]\r\nDateTimeFormat=d.m.yyyy hh:nn:ss\r\n");
    dir.write("eu.csv", "day;ratio;price;other\n01-10-17;0,611553068;1.234,50 \x80;01-10-17\n"
                        "31-12-99;2;\x80 7;x\n");
    dir.write("stamps.csv", "at\n1.2.2024 13:05:00\n29.2.2024\n");
    dir.write("plain.csv", "day;ratio\n13/01/2024;1,5\n");

    TableData t = ReadTable(ReaderKind::Csv, dir.path(), "eu.csv");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.types(),
              QList<ColumnType>({ColumnType::Date, ColumnType::Float, ColumnType::Float, ColumnType::Text}));
    // "01-10-17" reads as 2017-10-01 and "31-12-99" as 1999-12-31. "1.234,50" with the symbol
    // reads as 1234.5. The last column mixes a date with "x", so it stays Text.
    EXPECT_EQ(t.rows, QList<QVariantList>({{QDate(2017, 10, 1), 0.611553068, 1234.5, "01-10-17"},
                                           {QDate(1999, 12, 31), 2.0, 7.0, "x"}}));

    t = ReadTable(ReaderKind::Csv, dir.path(), "stamps.csv");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    // A value with only the date part of the format still parses, at midnight, and date-times come
    // back in UTC.
    EXPECT_EQ(t.column("at"), QVariantList({QDateTime(QDate(2024, 2, 1), QTime(13, 5), Qt::UTC),
                                            QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC)}));

    // Without schema.ini keys: ISO dates and the decimal point, unless the setting names other formats.
    t = ReadTable(ReaderKind::Csv, dir.path(), "plain.csv");
    // Without schema keys, "13/01/2024" and "1,5" match neither ISO dates nor the decimal point,
    // so both columns stay Text.
    EXPECT_EQ(t.types(), QList<ColumnType>({ColumnType::Text, ColumnType::Text}));
    qputenv("TALLYPORT_TEXT_DATETIMEFORMAT", "dd/mm/yyyy");
    qputenv("TALLYPORT_TEXT_DECIMALSYMBOL", ",");
    t = ReadTable(ReaderKind::Csv, dir.path(), "plain.csv");
    // The settings are cleared before the assertions so that a failure cannot leave them set for
    // later tests.
    qunsetenv("TALLYPORT_TEXT_DATETIMEFORMAT");
    qunsetenv("TALLYPORT_TEXT_DECIMALSYMBOL");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    // With both settings, the day-first date and the decimal comma parse.
    EXPECT_EQ(t.rows, QList<QVariantList>({{QDate(2024, 1, 13), 1.5}}));
}

struct EncodingCase {
    QByteArray bytes;
    const char* properties;
    QString expected;
};

class CsvEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(CsvEncodingTest, DecodesByMarkUtf8CharacterSetOrLegacy) {
    const EncodingCase& c = GetParam();
    FixtureDir dir;
    dir.write("e.csv", c.bytes);
    ReaderOptions options;
    ReaderRegistry::kindForExtendedProperties(c.properties, &options);
    const TableData t = ReadTable(ReaderKind::Csv, dir.path(), "e.csv", options);
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    ASSERT_EQ(t.rows.size(), 1);
    EXPECT_EQ(t.names().first(), "name");
    EXPECT_EQ(t.rows[0][0].toString(), c.expected);
}

// The cases are: byte-order marks for UTF-8 and for both UTF-16 byte orders, plain UTF-8, a byte
// that is not valid UTF-8, and CharacterSet=OEM.
INSTANTIATE_TEST_SUITE_P(
    Encodings, CsvEncodingTest,
    ::testing::Values(EncodingCase{"\xEF\xBB\xBFname\n\xC3\xA4\n", "text", QString::fromUtf8("\xC3\xA4")},
                      EncodingCase{QByteArray("\xFF\xFEn\0a\0m\0e\0\n\0\xE4\0\n\0", 16), "text",
                                   QString::fromUtf8("\xC3\xA4")},
                      EncodingCase{QByteArray("\xFE\xFF\0n\0a\0m\0e\0\n\0\xE4\0\n", 16), "text",
                                   QString::fromUtf8("\xC3\xA4")},
                      EncodingCase{"name\n\xE2\x82\xAC\n", "text", QString::fromUtf8("\xE2\x82\xAC")},
                      EncodingCase{"name\n\x80\n", "text", QString::fromUtf8("\xE2\x82\xAC")},
                      EncodingCase{"name\n\xE4\n", "text;CharacterSet=OEM", QString::fromUtf8("\xC3\xB5")}));

} // namespace

namespace {

TEST(CsvReader, Utf8CheckedAcrossReadChunks) {
    // More than one read chunk of two-byte characters, one of them split by the chunk border.
    FixtureDir dir;
    QByteArray text = "n\n"; // the first border of 1 MiB falls inside the second character of a line
    // Each line is seven bytes and the digit is always 2. After the two-byte header, the 1 MiB
    // border falls two bytes into a line.
    while (text.size() < (3 << 20))
        text += "x\xC3\xA4\xC3\xA4" + QByteArray::number(text.size() % 7) + "\n";
    dir.write("u.csv", text);
    const TableData t = ReadTable(ReaderKind::Csv, dir.path(), "u.csv");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    // A non-empty result makes sure the loop below checks something.
    ASSERT_FALSE(t.rows.isEmpty());
    for (const QVariantList& r : t.rows)
        ASSERT_TRUE(r[0].toString().startsWith(QString::fromUtf8("x\xC3\xA4\xC3\xA4")))
            << r[0].toString().toStdString();
}

} // namespace
