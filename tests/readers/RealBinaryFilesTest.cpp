// The real .xls, .dbf and Access fixtures and the malformed files through the reader process.
// Expectations come from the files (mdb-export, the dBase headers, the .xlsx twins of the workbooks).

#include "ReaderTestSupport.h"
#include "TestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tp::db::readers;
using namespace tp::db::readers::test;

namespace {

// Joins a relative fixture path onto the folder RealFixturesDir() returns.
QString real(const QString& relative) {
    return QDir(tp::test::RealFixturesDir()).filePath(relative);
}

TEST(RealXls, WorksheetsAreSystemTablesWithTypedCells) {
    TP_REQUIRE_REAL_FIXTURES();
    TableData t = ReadTable(ReaderKind::Xls, real("xls/text_and_numbers.xls"));
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    // Worksheets are listed with a trailing $ and with the second TableInfo field set to true.
    EXPECT_EQ(t.tables, QList<TableInfo>({{"Sheet1$", true}, {"Sheet2$", true}, {"Sheet3$", true}}));
    EXPECT_EQ(t.names(), QStringList({"English", "Hello", "World"}));
    // The header row supplies the names. An all-empty row stays as three nulls instead of being
    // dropped, and in these text columns numbers come back as strings.
    EXPECT_EQ(t.rows, QList<QVariantList>({{"Hebrew", QString::fromUtf8("שלום"), QString::fromUtf8("עולם")},
                                           {QVariant(), QVariant(), QVariant()},
                                           {"1337", "13.37", "1337"}}));

    // A table name in square brackets finds the same sheet as the bare name.
    t = ReadTable(ReaderKind::Xls, real("xls/1904.xls"), "[Sheet1$]");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    // Header cells that hold a number and a date become names in their text form, 1 and
    // 1904-01-02.
    EXPECT_EQ(t.names().mid(0, 2), QStringList({"1", "1904-01-02"}));
    EXPECT_EQ(t.types().mid(0, 2), QList<ColumnType>({ColumnType::Integer, ColumnType::Date}));
    EXPECT_EQ(t.column("1904-01-02"),
              QVariantList({QDate(1904, 1, 12), QDate(1904, 4, 21), QDate(1907, 1, 16), QDate(1934, 6, 3)}));

    t = ReadTable(ReaderKind::Xls, real("xls/merge_cells.xls"));
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    // A merged range gives one header name, its stored text, such as A1:B2.
    EXPECT_EQ(t.names(), QStringList({"A1:B2", "F2", "C1:C2", "Separate blocks"}));
    EXPECT_EQ(t.rows.size(), 3);

    // The last shared string stands alone in the SST's CONTINUE record.
    t = ReadTable(ReaderKind::Xls, real("xls/sst_continue.xls"));
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    const QString text = QStringLiteral("This is a long string with a serial number at the end %1");
    EXPECT_EQ(t.names(), QStringList({text.arg(1, 4, 10, QChar(u'0'))}));
    // One header and 135 rows. Rows 0 to 132 carry serials 0002 to 0134, row 133 is a string
    // stored cut short, and row 134 is the one held in the CONTINUE record.
    ASSERT_EQ(t.rows.size(), 135);
    for (int i = 0; i < 133; ++i)
        EXPECT_EQ(t.rows[i].first(), text.arg(i + 2, 4, 10, QChar(u'0'))) << i;
    EXPECT_EQ(t.rows[133].first(), "This is a long string with a serial num");
    EXPECT_EQ(t.rows[134].first(), "New CONTINUE block");
}

TEST(RealXls, BooleansErrorsAndFormulaResults) {
    TP_REQUIRE_REAL_FIXTURES();
    // types.xls: BOOLERR truth values and formulas with a cached truth value in one column.
    TableData t = ReadTable(ReaderKind::Xls, real("xls/types.xls"), "guess_me$");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.types().mid(1, 1), QList<ColumnType>({ColumnType::Boolean}));
    // An empty cell in the Boolean column is null, not false.
    EXPECT_EQ(t.column("boolean"), QVariantList({true, false, QVariant(), true, false}));
    EXPECT_EQ(t.column("text"), QVariantList({"hello", "world", QVariant(), "HELLO", "wor"}));

    // ErrorTypes.xls: the error constants #NULL! ... #N/A of the first column have no value.
    t = ReadTable(ReaderKind::Xls, real("xls/ErrorTypes.xls"));
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.column("Error").mid(0, 8), QVariantList({QVariant(), QVariant(), QVariant(), QVariant(),
                                                         QVariant(), QVariant(), QVariant(), "#WTF"}));

    // A BIFF2 and a BIFF4 worksheet (bare streams): a label with a line break and a formula's text result.
    // The sheet is named after the file; "Worksheet$", its former name, still finds it.
    for (const char* file : {"xls/CRLFX5_2.XLS", "xls/CRLFX5_4.XLS"}) {
        ReaderOptions noHeader;
        noHeader.header = false;
        // completeBaseName turns CRLFX5_2.XLS into CRLFX5_2, so the sheet is CRLFX5_2$.
        const QString sheet = QFileInfo(file).completeBaseName() + u'$';
        for (const QString& name : {sheet, QStringLiteral("[Worksheet$]")}) {
            t = ReadTable(ReaderKind::Xls, real(file), name, noHeader);
            ASSERT_TRUE(t.ok) << file << " " << t.error.toStdString();
            EXPECT_EQ(t.tables, QList<TableInfo>({{sheet, true}}));
            // With the header off, every row is data. The label keeps its bare \n and the formula
            // result its \r\n, so line breaks are returned as stored.
            EXPECT_EQ(t.rows, QList<QVariantList>({{"Normal", "abc\ndef"}, {"Formula", "abc\r\ndef"}}))
                << file;
        }
    }
}

TEST(RealXls, EveryWorkbookOpens) {
    TP_REQUIRE_REAL_FIXTURES();
    struct Case {
        const char* file;
        int sheets;
    };
    // Each count is the number of worksheets the reader must list for that file.
    const Case cases[] = {{"1904.xls", 1},
                          {"Formate.xls", 4},
                          {"merge_cells.xls", 1},
                          {"formulae_test_simple.xls", 1},
                          {"CRLFX5_2.XLS", 1},
                          {"CRLFX5_4.XLS", 1},
                          {"number_format_estonian.xls", 5},
                          {"malformed_format.xls", 1},
                          {"sst_continue.xls", 1},
                          {"types.xls", 7},
                          {"ErrorTypes.xls", 1},
                          {"datetime-rounding.xls", 1},
                          {"gh548_incorrect_sst_unique_count.xls", 7},
                          {"text_and_numbers.xls", 3}};
    for (const Case& c : cases) {
        ReaderProcessClient reader(ReaderKind::Xls);
        ASSERT_TRUE(reader.open(real(QStringLiteral("xls/") + c.file), {}))
            << reader.errorString().toStdString();
        EXPECT_EQ(reader.tables().size(), c.sheets) << c.file;
        for (const TableInfo& table : reader.tables()) {
            qint64 rows = 0;
            // The callback always returns true, so only a reader error can fail the check for any
            // sheet.
            EXPECT_TRUE(reader.readRows(table.name, [&](const QVariantList&) { return ++rows > 0; }))
                << c.file << " " << reader.errorString().toStdString();
        }
    }
    const TableData t = ReadTable(ReaderKind::Xls, real("xls/datetime-rounding.xls"));
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.types().first(), ColumnType::DateTime);
    // The stored date-time must come back exactly as 11:30:00.000 UTC, not a millisecond off.
    EXPECT_EQ(t.rows.first()[0].toDateTime(), QDateTime(QDate(2016, 4, 28), QTime(11, 30), Qt::UTC));
}

TEST(RealDbf, TablesOfADirectory) {
    TP_REQUIRE_REAL_FIXTURES();
    ReaderProcessClient reader(ReaderKind::Dbf);
    ASSERT_TRUE(reader.open(real("dbf"), {})) << reader.errorString().toStdString();
    QStringList names;
    for (const TableInfo& t : reader.tables())
        names.append(t.name);
    // Each .dbf file in the folder is one table named by its file name, listed in alphabetical
    // order.
    EXPECT_EQ(names, QStringList({"cities.dbf", "cp1251.dbf", "dbase_03.dbf", "dbase_83.dbf", "dbase_8b.dbf",
                                  "mazovia.dbf", "memotest.dbf", "vfp3.dbf"}));
    QList<ColumnInfo> a, b;
    ASSERT_TRUE(reader.columns("[cities.dbf]", &a));
    ASSERT_TRUE(reader.columns("CITIES", &b));
    // The bracketed full file name and the upper-case base name give the same columns, so a lookup
    // needs neither the extension nor matching case.
    EXPECT_EQ(a, b);
}

TEST(RealDbf, FieldTypesMemosAndCodePages) {
    TP_REQUIRE_REAL_FIXTURES();
    TableData t = ReadTable(ReaderKind::Dbf, real("dbf"), "cities");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.names(), QStringList({"NAME", "CAPITAL", "STATE_NAME", "POPULATION"}));
    EXPECT_EQ(t.rows.size(), 36);
    // POPULATION comes back as qlonglong, while the one-letter CAPITAL stays text.
    EXPECT_EQ(t.rows[0], QVariantList({"Monterrey", "Y", "Nuevo Leon", qlonglong(2015000)}));

    t = ReadTable(ReaderKind::Dbf, real("dbf"), "cp1251");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.column("NAME").at(2), QVariant(QString::fromUtf8("НИИ")));

    t = ReadTable(ReaderKind::Dbf, real("dbf"), "dbase_8b");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    // The numeric fields come back as Float even where a value is whole, such as 1.0, and the
    // sixth field, the memo, is Text.
    EXPECT_EQ(t.types(), QList<ColumnType>({ColumnType::Text, ColumnType::Float, ColumnType::Date,
                                            ColumnType::Boolean, ColumnType::Float, ColumnType::Text}));
    EXPECT_EQ(t.rows.size(), 10);
    EXPECT_EQ(t.rows[0].mid(0, 4), QVariantList({"One", 1.0, QDate(1970, 1, 1), true}));
    // Record 1 carries its memo text in the sixth field.
    EXPECT_EQ(t.rows[1][5], QVariant("Second memo"));

    t = ReadTable(ReaderKind::Dbf, real("dbf"), "dbase_83");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.rows.size(), 67);
    EXPECT_TRUE(t.column("DESC").first().toString().startsWith("Our Original assortment"));

    t = ReadTable(ReaderKind::Dbf, real("dbf"), "memotest");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.rows, QList<QVariantList>({{"Alice", QDate(1987, 3, 1), "Alice memo"},
                                           {"Bob", QDate(1980, 11, 12), "Bob memo"}}));

    t = ReadTable(ReaderKind::Dbf, real("dbf"), "vfp3");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_FALSE(t.names().contains("_NullFlags"));
    EXPECT_EQ(t.column("CURRENCY8").first(), QVariant(123.45));
    EXPECT_EQ(t.column("INT4").first(), QVariant(qlonglong(123234)));
    EXPECT_EQ(t.column("DATE8").first(), QVariant(QDate(1917, 2, 19)));
    // Exactly one warning is expected for this table; its text is not checked.
    EXPECT_EQ(t.warnings.size(), 1);
}

TEST(RealMdb, TablesColumnsAndValuesAsMdbExportShowsThem) {
    TP_REQUIRE_REAL_FIXTURES();
    // The same four tables are stored in a 1997 .mdb and a 2010 .accdb, and both must give
    // identical results.
    for (const char* file : {"mdb/testV1997.mdb", "mdb/testV2010.accdb"}) {
        SCOPED_TRACE(file);
        const TableData t = ReadTable(ReaderKind::Mdb, real(file), "Table1");
        ASSERT_TRUE(t.ok) << t.error.toStdString();
        QStringList tables;
        for (const TableInfo& i : t.tables)
            tables.append(i.name);
        EXPECT_EQ(tables, QStringList({"Table1", "Table2", "Table3", "Table4"}));
        const TableData wide = ReadTable(ReaderKind::Mdb, real(file), "Table2");
        ASSERT_TRUE(wide.ok) << wide.error.toStdString();
        EXPECT_EQ(wide.columns.size(), 89);
        // Table2 has 89 columns and no rows, so an empty table still reports its full column list.
        EXPECT_TRUE(wide.rows.isEmpty());
        EXPECT_EQ(t.names(), QStringList({"A", "B", "C", "D", "E", "F", "G", "H", "I"}));
        EXPECT_EQ(t.types(),
                  QList<ColumnType>({ColumnType::Text, ColumnType::Text, ColumnType::Integer,
                                     ColumnType::Integer, ColumnType::Integer, ColumnType::Float,
                                     ColumnType::DateTime, ColumnType::Float, ColumnType::Boolean}));
        ASSERT_EQ(t.rows.size(), 2);
        // Whole numbers come back as qlonglong, and the date column as a UTC QDateTime at
        // midnight.
        EXPECT_EQ(t.rows[1],
                  QVariantList({"abcdefg", "hijklmnop", qlonglong(2), qlonglong(222), qlonglong(333333333),
                                444.555, QDateTime(QDate(1974, 9, 21), QTime(0, 0), Qt::UTC), 3.5, true}));
    }
    TableData t = ReadTable(ReaderKind::Mdb, real("mdb/testUnicodeCompV2003.mdb"), "Table");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.rows.size(), 8);
    EXPECT_EQ(t.rows[1][1], QVariant(QString::fromUtf8("ääkkösiä")));
    EXPECT_EQ(t.rows[2][1], QVariant(QString::fromUtf8("Мир")));

    t = ReadTable(ReaderKind::Mdb, real("mdb/longtext.accdb"), "Table1");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    ASSERT_EQ(t.rows.size(), 1);
    EXPECT_GT(t.rows[0][1].toString().size(), 4900);

    t = ReadTable(ReaderKind::Mdb, real("mdb/complexDataTestV2010.accdb"), "Table1");
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.rows.size(), 4);
    EXPECT_EQ(t.column("memo-data").at(2), QVariant("row3-memo"));

    ReaderOptions system;
    system.systemTables = true;
    ReaderProcessClient reader(ReaderKind::Mdb);
    // With systemTables set, the catalog tables whose names start with MSys are listed and flagged
    // as system tables.
    ASSERT_TRUE(reader.open(real("mdb/testV1997.mdb"), system));
    const QList<TableInfo> tables = reader.tables();
    EXPECT_TRUE(std::any_of(tables.begin(), tables.end(),
                            [](const TableInfo& i) { return i.systemTable && i.name.startsWith("MSys"); }));
}

TEST(RealMalformed, EveryFileGivesAClearErrorOrWarning) {
    TP_REQUIRE_REAL_FIXTURES();
    struct Case {
        const char* file;
        ReaderKind kind;
        const char* reason;
    };
    // Each reason is a substring that the error for that file must contain, next to the file name.
    const Case cases[] = {
        {"xls2csv_ole_read_MSAT_772.xls", ReaderKind::Xls, "damaged workbook"},
        {"oleloop.xls", ReaderKind::Xls, "not a workbook"},
        {"password_2002_40_xor.xls", ReaderKind::Xls, "password-protected"},
        {"pass_protected.xlsx", ReaderKind::Xlsx, "password-protected"},
        {"3dpoints.dbf", ReaderKind::Dbf, "damaged header"},
        {"V2010_with-password.accdb", ReaderKind::Mdb, "damaged or encrypted"},
    };
    for (const Case& c : cases) {
        const QString path = real(QStringLiteral("malformed/") + c.file);
        const TableData t = ReadTable(c.kind, path);
        EXPECT_FALSE(t.ok) << c.file;
        EXPECT_TRUE(t.error.contains(c.file)) << t.error.toStdString();
        EXPECT_TRUE(t.error.contains(c.reason)) << t.error.toStdString();
    }
    // A missing memo file is not an error: all 67 rows still come back, with every DESC value
    // null.
    const TableData memo = ReadTable(ReaderKind::Dbf, real("malformed/dbase_83_missing_memo.dbf"));
    ASSERT_TRUE(memo.ok) << memo.error.toStdString();
    EXPECT_EQ(memo.rows.size(), 67);
    EXPECT_EQ(memo.column("DESC"), QVariantList(67, QVariant()));
    // The table has no code page mark: the log also names the code page its text was read in.
    ASSERT_EQ(memo.warnings.size(), 2);
    // Only the joined text is checked for the memo-file warning. The other of the two warnings is
    // the code-page one named above.
    EXPECT_TRUE(memo.warnings.join('\n').contains("memo file")) << memo.warnings.join('\n').toStdString();
}

} // namespace

namespace {

// A file that ends before its declared content is an error naming the file; nothing of it is read.
TEST(RealCutFiles, AreErrorsNamingTheFile) {
    TP_REQUIRE_REAL_FIXTURES();
    const struct {
        const char* file;
        ReaderKind kind;
        // kept is the share of the file's bytes written to the cut copy.
        double kept;
    } cases[] = {{"xls/CRLFX5_4.XLS", ReaderKind::Xls, 0.9},
                 {"xls/sst_continue.xls", ReaderKind::Xls, 0.5},
                 {"mdb/testV2010.accdb", ReaderKind::Mdb, 0.9},
                 {"mdb/testV1997.mdb", ReaderKind::Mdb, 0.75},
                 {"mdb/complexDataTestV2010.accdb", ReaderKind::Mdb, 0.9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QFile in(real(c.file));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const TableData whole = ReadTable(c.kind, real(c.file));
        ASSERT_TRUE(whole.ok) << whole.error.toStdString();
        FixtureDir dir;
        // The copy keeps the original file name so the error can be matched against it. For
        // example, sst_continue.xls at 0.5 keeps its first half.
        const QString path =
            dir.write(QFileInfo(c.file).fileName(), bytes.left(qsizetype(bytes.size() * c.kept)));
        // The table name comes from reading the whole file, so the cut copy is asked for a table
        // that does exist in the intact file.
        const TableData t = ReadTable(c.kind, path, whole.tables.first().name);
        EXPECT_FALSE(t.ok);
        // No partial rows may come back, even when the cut falls after some data.
        EXPECT_TRUE(t.rows.isEmpty());
        EXPECT_TRUE(t.error.contains(QFileInfo(c.file).fileName())) << t.error.toStdString();
    }
}

// Two bytes of an Access file's catalog changed (found by the reliability harness) send the library's
// catalog read into a loop: the reader ends it and names the file well before the request's time limit.
TEST(RealDamagedFiles, AnAccessCatalogThatNeverEndsIsAnErrorNamingTheFile) {
    TP_REQUIRE_REAL_FIXTURES();
    QFile in(real("mdb/testV1997.mdb"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    // The size check ties the two byte offsets below to this exact file; for any other size they
    // would change other data.
    ASSERT_EQ(bytes.size(), 118784);
    bytes[44510] = char(3);
    bytes[95425] = char(126);
    FixtureDir dir;
    const QString path = dir.write("looping.mdb", bytes);
    ReaderOptions options;
    // The request allows 8 s, but the check below wants failure within 7 s, so the reader must
    // stop the loop itself instead of waiting for the time limit.
    options.limits.timeSeconds = 8;
    QElapsedTimer timer;
    timer.start();
    // With no table named, ReadTable would take the first listed table, but listing the tables is
    // the step that fails.
    const TableData t = ReadTable(ReaderKind::Mdb, path, {}, options);
    EXPECT_FALSE(t.ok);
    EXPECT_LT(timer.elapsed(), 7'000);
    EXPECT_TRUE(t.error.contains("looping.mdb")) << t.error.toStdString();
    EXPECT_TRUE(t.error.contains("table list cannot be read")) << t.error.toStdString();
}

} // namespace
