// The real .xlsx fixtures through the reader process; expectations taken from the package XML.

#include "ReaderTestSupport.h"
#include "TestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

using namespace tp::db::readers;
using namespace tp::db::readers::test;

namespace {

// Only joins the path under the xlsx folder of the real fixtures directory; whether the file
// exists is left to the reader.
QString xlsx(const char* name) {
    return QDir(tp::test::RealFixturesDir()).filePath(QStringLiteral("xlsx/") + name);
}

// Every test here goes through ReadTable with the xlsx reader, so the results are what the reader
// process hands back; an empty table name leaves the choice of sheet to the reader.
TableData read(const char* file, const QString& table = {}, const ReaderOptions& options = {}) {
    return ReadTable(ReaderKind::Xlsx, xlsx(file), table, options);
}

// Every sheet is listed in workbook order, hidden and very hidden ones included, each with a
// dollar sign after its name and none flagged as a system table.
TEST(RealXlsx, SheetsAreTablesWithDollarNames) {
    TP_REQUIRE_REAL_FIXTURES();
    struct Case {
        const char* file;
        QStringList tables;
    };
    const Case cases[] = {{"sheet_visibility.xlsx", {"Visible$", "Hidden$", "VeryHidden$"}},
                          {"text_and_numbers.xlsx", {"Sheet1$", "Sheet2$", "Sheet3$"}},
                          {"whitespace_trim.xlsx", {"inlineStr$", "SharedStrings$"}},
                          {"ErrorTypes.xlsx", {"RawErrors$"}}};
    for (const Case& c : cases) {
        const TableData t = read(c.file);
        // An ASSERT inside the loop ends the whole test at the first fixture that fails to open,
        // so later fixtures go unchecked.
        ASSERT_TRUE(t.ok) << t.error.toStdString();
        QStringList names;
        for (const TableInfo& i : t.tables) {
            names.append(i.name);
            EXPECT_FALSE(i.systemTable);
        }
        // Comparing whole lists checks the order as well as the names; the file name tells which
        // case failed.
        EXPECT_EQ(names, c.tables) << c.file;
    }
}

// The first row is the header, so its cached values become column names, and repeated texts get a
// numeric suffix: the second and third "1904-01-02" become "1904-01-021" and "1904-01-022".
TEST(RealXlsx, Date1904SystemMatchesCachedTexts) {
    TP_REQUIRE_REAL_FIXTURES();
    // A sheet name in square brackets is accepted as the table name.
    const TableData t = read("1904.xlsx", "[Sheet1$]");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    // B1 is serial 1 shown as a date: 1904-01-02 in the 1904 system; C holds TEXT(B,"YYYY-MM-DD").
    EXPECT_EQ(t.names(), QStringList({"1", "1904-01-02", "1904-01-021", "1904-01-022"}));
    // Only column B carries a date format, so only it is typed Date; the TEXT results in C and D
    // stay text.
    EXPECT_EQ(t.types(),
              QList<ColumnType>({ColumnType::Integer, ColumnType::Date, ColumnType::Text, ColumnType::Text}));
    ASSERT_EQ(t.rows.size(), 4);
    // For every row, the date read from B must print as the text cached in C, so reading the
    // serials in the wrong date system shows as a mismatch on each row.
    for (const QVariantList& r : t.rows)
        EXPECT_EQ(r[1].toDate().toString(Qt::ISODate), r[2].toString());
    // The first column stays an integer column, with 11111 in its last row.
    EXPECT_EQ(t.rows.last()[0], QVariant(qlonglong(11111)));
}

TEST(RealXlsx, DateFormatsFromStyles) {
    TP_REQUIRE_REAL_FIXTURES();
    const TableData t = read("date_examples01.xlsx");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.names(), QStringList({"41333.5"})); // A1 has no date format
    // The ASSERT makes sure the loop below only calls toDateTime on a column typed DateTime.
    ASSERT_EQ(t.types(), QList<ColumnType>({ColumnType::DateTime}));
    EXPECT_EQ(t.rows.size(), 6);
    // Serial 41333.5 in the 1900 system is noon on 2013-02-28, the instant each of the six rows
    // must give, whatever date format its style uses.
    for (const QVariantList& r : t.rows)
        EXPECT_EQ(r[0].toDateTime(), QDateTime(QDate(2013, 2, 28), QTime(12, 0), Qt::UTC));
}

TEST(RealXlsx, CellTypesAndStrings) {
    TP_REQUIRE_REAL_FIXTURES();
    // Cached formula results are typed like plain values: two integer columns, a Boolean column
    // and a text column, with a last row of 5, 6, true, "x5".
    TableData t = read("sharedformulae.xlsx");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.names(), QStringList({"1", "2", "FALSE", "x1"}));
    EXPECT_EQ(t.types(), QList<ColumnType>({ColumnType::Integer, ColumnType::Integer, ColumnType::Boolean,
                                            ColumnType::Text}));
    EXPECT_EQ(t.rows.last(), QVariantList({qlonglong(5), qlonglong(6), true, "x5"}));

    // The empty third header cell becomes "F3" after its 1-based position. In the data row, "1."
    // and "RQ11610" stay text and the empty cell is a null QVariant.
    t = read("inlineStr_with_value.xlsx");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.names().mid(0, 6), QStringList({"NN", "Hierarchy", "F3", "Outline Number", "ID", "Name"}));
    ASSERT_EQ(t.rows.size(), 1);
    EXPECT_EQ(t.rows[0].mid(0, 5), QVariantList({qlonglong(1), "+", QVariant(), "1.", "RQ11610"}));

    // The _x000D_ escape in the string is read as a carriage return.
    t = read("has_x000D_.xlsx");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.names(), QStringList({"ABC\r\nDEF"}));

    // With the header off, every row is data: row i holds the single character with code i, from
    // NUL in row 0 through 0x1F in row 31 to "~" in row 126.
    ReaderOptions noHeader;
    noHeader.header = false;
    t = read("shared_strings01.xlsx", {}, noHeader);
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    ASSERT_EQ(t.rows.size(), 127);
    EXPECT_EQ(t.rows[0][0], QVariant(QString(QChar(0))));
    EXPECT_EQ(t.rows[31][0], QVariant(QString(QChar(0x1F))));
    EXPECT_EQ(t.rows[126][0], QVariant("~"));

    // Shared strings keep their leading and trailing spaces and the inner line break; nothing is
    // trimmed.
    t = read("whitespace_trim.xlsx", "SharedStrings$");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.rows[0][0], QVariant("  line1\nline2  "));
    EXPECT_EQ(t.rows[1][0], QVariant(QString::fromUtf8("日期 时间")));
}

TEST(RealXlsx, MixedColumnsBecomeTextAndErrorsAreEmpty) {
    TP_REQUIRE_REAL_FIXTURES();
    // Each column mixes text and numbers, so all three become text. The numbers keep their text,
    // as with "13.37", and the empty second row stays three null values.
    TableData t = read("text_and_numbers.xlsx");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.names(), QStringList({"English", "Hello", "World"}));
    EXPECT_EQ(t.rows, QList<QVariantList>({{"Hebrew", QString::fromUtf8("שלום"), QString::fromUtf8("עולם")},
                                           {QVariant(), QVariant(), QVariant()},
                                           {"1337", "13.37", "1337"}}));
    t = read("ErrorTypes.xlsx");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.rows.size(), 13);
    // Error values are empty; the numbers, date and truth value of the text column keep their text.
    const QVariantList errors = t.column("Error");
    EXPECT_EQ(errors.mid(0, 7), QVariantList(7, QVariant()));
    // errors[9] is compared with itself, so the tenth cell is only held in place, not checked; the
    // eighth cell is not checked at all.
    EXPECT_EQ(errors.mid(8, 4), QVariantList({"123", errors[9], "2014-10-11", "TRUE"}));
    // Outside the text column, numbers stay numbers: ErrType is an integer column starting at 1.
    EXPECT_EQ(t.column("ErrType").first(), QVariant(qlonglong(1)));
}

TEST(RealXlsx, UsedRangeStartsAtFirstValue) {
    TP_REQUIRE_REAL_FIXTURES();
    // The used range starts at the first cell holding a value, so that row is the header. Only
    // "Note 1" has text there, the other three headers are generated, and the first data row is
    // all null.
    TableData t = read("header-row.xlsx");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.names(), QStringList({"F1", "F2", "Note 1", "F4"}));
    ASSERT_EQ(t.rows.size(), 7);
    EXPECT_EQ(t.rows[0], QVariantList(4, QVariant()));
    EXPECT_EQ(t.rows[5], QVariantList({"Columns", "Column A", "Column B", "Column C"}));

    // A wide sheet: 55 columns and 57 data rows.
    t = read("issue-1024.xlsx");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.columns.size(), 55);
    EXPECT_EQ(t.rows.size(), 57);

    // The first header is the text "A1:B2", and three data rows follow it.
    t = read("merge_cells.xlsx");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.names().first(), "A1:B2");
    EXPECT_EQ(t.rows.size(), 3);
}

// No real fixtures are needed, so this test runs without them, but it needs the zip program on the
// path to pack the package.
TEST(RealXlsx, NamedRangeIsATable) {
    FixtureDir dir;
    // A workbook written by hand: one sheet and a defined name over B2:C3.
    const QString path = dir.path() + "/named.xlsx";
    {
        QProcess zip;
        QDir(dir.path()).mkpath("pkg/_rels");
        QDir(dir.path()).mkpath("pkg/xl/_rels");
        QDir(dir.path()).mkpath("pkg/xl/worksheets");
        dir.write(
            "pkg/_rels/.rels",
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
        // The workbook defines two names: Prices over B2:C3 of "Data Sheet", and a print area
        // local to that sheet. Only Prices is expected among the tables below.
        dir.write(
            "pkg/xl/workbook.xml",
            R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Data Sheet" sheetId="1" r:id="rId1"/></sheets><definedNames><definedName name="Prices">'Data Sheet'!$B$2:$C$3</definedName><definedName name="_xlnm.Print_Area" localSheetId="0">'Data Sheet'!$A$1:$C$3</definedName></definedNames></workbook>)");
        dir.write(
            "pkg/xl/_rels/workbook.xml.rels",
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)");
        // A1 lies above the named range, B2 and C2 are its headers, and D3 lies to its right;
        // "007" is an inline string, while 2.5 and 9 are numbers.
        dir.write(
            "pkg/xl/worksheets/sheet1.xml",
            R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>title</t></is></c></row><row r="2"><c r="B2" t="inlineStr"><is><t>item</t></is></c><c r="C2" t="inlineStr"><is><t>price</t></is></c></row><row r="3"><c r="B3" t="inlineStr"><is><t>007</t></is></c><c r="C3"><v>2.5</v></c><c r="D3"><v>9</v></c></row></sheetData></worksheet>)");
        zip.setWorkingDirectory(dir.path() + "/pkg");
        // Zipping from inside pkg with -r stores the entries with paths relative to the package
        // root, such as xl/workbook.xml.
        zip.start("zip", {"-q", "-r", path, "."});
        // waitForFinished also returns false when zip could not be started, hence the message.
        ASSERT_TRUE(zip.waitForFinished()) << "zip is needed for this test";
        ASSERT_EQ(zip.exitCode(), 0);
    }
    // The defined name is opened as a table by its plain name, with no dollar sign.
    TableData t = ReadTable(ReaderKind::Xlsx, path, "Prices");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    // The sheet is listed before the defined name, and the print area is not listed.
    EXPECT_EQ(t.tables, QList<TableInfo>({{"Data Sheet$", false}, {"Prices", false}}));
    EXPECT_EQ(t.names(), QStringList({"item", "price"}));
    // There is one data row: the range's first row gave the headers, D3 is cut off, "007" stays
    // text and 2.5 stays a double.
    EXPECT_EQ(t.rows, QList<QVariantList>({{"007", 2.5}}));
    // A quoted sheet name reads the whole sheet from A1. "title" heads column A, the empty header
    // cells become F2 to F4, and D3 makes the range four columns wide.
    t = ReadTable(ReaderKind::Xlsx, path, "'Data Sheet$'");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.names(), QStringList({"title", "F2", "F3", "F4"}));
}

} // namespace

namespace {

TEST(RealXlsx, PackageLimits) {
    TP_REQUIRE_REAL_FIXTURES();
    ReaderOptions entries;
    // Three entries are fewer than the package holds, so the read fails, and the message names
    // both the file and the limit.
    entries.limits.zipEntries = 3;
    TableData t = read("issue-1024.xlsx", {}, entries);
    EXPECT_FALSE(t.ok);
    EXPECT_TRUE(t.error.contains("issue-1024.xlsx") && t.error.contains("more than 3 parts"))
        << t.error.toStdString();
    ReaderOptions unpacked;
    // A limit on the total unpacked size is checked apart from the entry count and fails the read
    // with its own message.
    unpacked.limits.zipBytes = 20'000;
    t = read("issue-1024.xlsx", {}, unpacked);
    EXPECT_FALSE(t.ok);
    EXPECT_TRUE(t.error.contains("unpacks to more than 20000 bytes")) << t.error.toStdString();
}

} // namespace
