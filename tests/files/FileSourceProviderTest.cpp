/*
 * Exercises the file-based data provider through Connection and QueryDataSet. A folder of
 * delimited text files is opened by a connection string, and its files are listed as tables. SQL
 * that names them is either run straight over the rows as they are read or run over a copy of the
 * tables it names. The FileSources fixture registers the file providers and writes two small CSV
 * files into a fresh temporary folder before each test, so every connection it builds can find
 * them. Further tests cover RewriteFileSql's rewriting, column typing, accepted and refused Jet
 * forms, forward-only reading, provider warnings and worksheet names.
 */
#include "FileSourceProvider.h"
#include "Connection.h"
#include "DbError.h"
#include "Field.h"
#include "FileSql.h"
#include "QueryDataSet.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace tp::db;

namespace {

// Each test gets its own temporary folder, which QTemporaryDir removes when the fixture is
// destroyed, so files written by one test never reach another.
class FileSources : public ::testing::Test {
protected:
    void SetUp() override {
        // Done before any Connection is built, so the connection strings used below can reach the
        // file providers.
        files::RegisterFileProviders();
        // items.csv uses semicolons and CRLF line ends, has a Code with a leading zero and a Name
        // written as UTF-8 bytes. The literal is split after the last escape because a \x escape
        // keeps taking hex digits, and the following 'e' would otherwise be read as one.
        tp::test::WriteAll(m_dir.filePath("items.csv"), "Code;Name;Qty\r\n007;Anna;1\r\nB2;\xC4\x8C"
                                                        "en\xC4\x9Bk;2\r\nC3;Cyril;3\r\n");
        // The second file uses commas and LF line ends and has a space in its name, so both
        // delimiters and bracketed names containing spaces are exercised.
        tp::test::WriteAll(m_dir.filePath("My Prices.csv"), "Code,Price\n007,1.5\nC3,2.25\n");
    }
    // Builds a text-source connection string over the temporary folder with a header row; %1
    // receives the folder path.
    QString textConnection() const {
        return QStringLiteral(
                   "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Extended Properties=\"text;HDR=YES;"
                   "FMT=Delimited\"")
            .arg(m_dir.path());
    }
    // Opens a new connection for each call and returns every row as its cells joined by '|', in
    // the order the dataset gives them. A DbError from opening is not caught here, so ErrorOf can
    // read its message.
    QStringList rows(const QString& sql) {
        Connection con(textConnection());
        con.open();
        QueryDataSet ds(&con);
        ds.setSql(sql);
        ds.open();
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next()) {
            QStringList cells;
            for (int i = 0; i < ds.fieldCount(); ++i)
                cells << ds.field(i)->asString();
            out << cells.join(u'|');
        }
        return out;
    }
    // Created together with the fixture, so its path is already valid in SetUp.
    QTemporaryDir m_dir;
};

// Each file in the folder becomes one table name, with its extension and spaces kept. Sorting
// makes the check independent of listing order; by the default case-sensitive comparison, 'M' (77)
// sorts before 'i' (105).
TEST_F(FileSources, AFolderOfTextFilesOffersItsFilesAsTables) {
    Connection con(textConnection());
    con.open();
    QStringList tables = con.tableNames();
    tables.sort();
    EXPECT_EQ(tables, (QStringList{"My Prices.csv", "items.csv"}));
}

// Bracketed, bare dotted and extension-less table names all reach the same file. WHERE 1=0 gives
// no rows but still yields three typed fields.
TEST_F(FileSources, PlainSelectsStreamTheTableInAnyForm) {
    const QStringList all = {"007|Anna|1", "B2|\u010cen\u011bk|2", "C3|Cyril|3"};
    EXPECT_EQ(rows("SELECT * FROM [items.csv] WHERE 1=1"), all);
    EXPECT_EQ(rows("SELECT * FROM items.csv WHERE 1=1"), all);
    EXPECT_EQ(rows("select * from items"), all);
    EXPECT_TRUE(rows("SELECT * FROM [items.csv] WHERE 1=0").isEmpty());

    Connection con(textConnection());
    con.open();
    QueryDataSet ds(&con);
    ds.setSql("SELECT * FROM [items.csv] WHERE 1=0");
    ds.open();
    ASSERT_EQ(ds.fieldCount(), 3);
    EXPECT_EQ(ds.field(0)->dataType(), FieldType::WideString); // leading zeros keep Code a text
    // Qty holds only whole numbers, so its column is typed as an integer.
    EXPECT_EQ(ds.field(2)->dataType(), FieldType::LargeInt);
}

// A sort and a two-file join with aliases both run over copies. Name DESC puts the name starting
// with U+010C after 'Cyril' by code, so it comes first. ORDER BY 1 sorts by Code, so 007 precedes
// C3, and B2 has no price, so it drops out of the join.
TEST_F(FileSources, OtherStatementsRunOnACopyOfTheTablesTheyName) {
    EXPECT_EQ(rows("SELECT Name FROM items.csv WHERE Qty > 1 ORDER BY Name DESC"),
              (QStringList{"\u010cen\u011bk", "Cyril"}));
    EXPECT_EQ(
        rows(
            "SELECT i.Code, p.Price FROM [items.csv] i JOIN [My Prices.csv] p ON p.Code = i.Code ORDER BY 1"),
        (QStringList{"007|1.5", "C3|2.25"}));
}

// Statements that change data are refused with DbError, and so is a table with no file. A workbook
// provider pointed at a text file fails on open, and its message must name that file.
TEST_F(FileSources, FileSourcesAreReadOnlyAndMissingTablesAreErrors) {
    Connection con(textConnection());
    con.open();
    EXPECT_THROW(con.execute("DELETE FROM [items.csv]"), DbError);
    QueryDataSet ds(&con);
    ds.setSql("SELECT * FROM [missing.csv]");
    EXPECT_THROW(ds.open(), DbError);

    Connection bad(
        QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=%1;Extended Properties=\"Excel 12.0 "
                       "Xml;HDR=YES\"")
            .arg(m_dir.filePath("items.csv")));
    try {
        bad.open();
        FAIL() << "a text file opened as a workbook";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("items.csv")) << e.message().toStdString();
    }
}

// Runs f and returns the message of the DbError it throws, or the fixed text "<no error>" when it
// completes, so two runs can be compared even when neither fails. Exceptions of other types are
// not caught.
QString ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Only table references are rewritten: literals, column names, aliases, quoted names and comments stay.
TEST_F(FileSources, StatementsNameTablesOnlyWhereTablesAreNamed) {
    // products.csv holds a value equal to its own table name and name.csv has a column named like
    // its file. The last two files put ']' and '#' in their names, so quoting inside brackets is
    // tested.
    tp::test::WriteAll(m_dir.filePath("products.csv"), "a,kind\nproducts,one\nother,two\n");
    tp::test::WriteAll(m_dir.filePath("name.csv"), "name,v\nb,1\na,2\n");
    tp::test::WriteAll(m_dir.filePath("we]ird.csv"), "k\n1\n2\n");
    tp::test::WriteAll(m_dir.filePath("a#b.csv"), "k\n5\n");
    // Each case pairs a statement with the rows it must give. The literal 'products', the alias
    // products, the comment naming name.csv and the bracketed [Name] column must all stay as
    // written. Inside brackets the doubled ]] stands for one ].
    const struct {
        const char* sql;
        QStringList rows;
    } cases[] = {
        {"SELECT * FROM products.csv WHERE a <> 'products'", {"other|two"}},
        {"SELECT * FROM [name.csv] ORDER BY name", {"a|2", "b|1"}},
        {"SELECT products.name FROM [name.csv] products ORDER BY products.name", {"a", "b"}},
        {"SELECT name.v FROM name ORDER BY name.v -- name.csv", {"1", "2"}},
        {"SELECT * FROM [we]]ird.csv] WHERE k > 1", {"2"}},
        {"SELECT * FROM [a#b.csv] WHERE k = 5", {"5"}},
        {"SELECT * FROM a#b.csv WHERE 1=1", {"5"}},
        {"SELECT 'items.csv' AS t, [Name] FROM items.csv /* items */ WHERE Code = 'C3'", {"items.csv|Cyril"}},
        {"SELECT p.Price FROM [My Prices.csv] AS p, items i WHERE i.Code = p.Code AND i.Name = 'Cyril'",
         {"2.25"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(rows(QString::fromUtf8(c.sql)), c.rows);
    }
}

// A statement that only picks rows of one table is run over the rows as they are read instead of over a copy:
// it must take the very rows the copy would give, in their order, for every kind of column and condition.
TEST_F(FileSources, AStatementThatOnlyPicksRowsGivesWhatItsCopyGives) {
    // mix.csv mixes integers, decimals with a blank, text of mixed case, dates, timestamps and
    // flags, with empty cells in most columns. The id 10 makes numeric order and text order
    // differ, which "id >= '3'" relies on.
    tp::test::WriteAll(m_dir.filePath("mix.csv"), "id,amount,label,day,at,flag\n"
                                                  "1,2.5,alpha,2024-01-31,2024-01-31 10:00:00,true\n"
                                                  "2,,Beta,2024-02-01,2024-02-01 00:00:00,false\n"
                                                  "3,10,\xC4\x8C"
                                                  "ech,,2023-12-31 23:59:59,true\n"
                                                  "4,-0.5,,2024-03-15,,false\n"
                                                  "5,100.25,gamma 5,2024-02-29,2024-02-29 12:30:00,\n"
                                                  "10,3,Alpha,2024-01-01,2024-01-01 08:00:00,true\n");
    // Each condition is run twice. The second run adds LIMIT -1, which no longer only picks rows,
    // so it goes over the copy; the streamed result must match it row for row.
    const char* const conditions[] = {
        "id > 2",
        "id >= '3'",
        "amount > 2.5",
        "amount * 2 < 6",
        "amount IS NULL",
        "typeof(amount) = 'real'",
        "label = 'alpha'",
        "label > 'a'",
        "label LIKE 'a%'",
        "label GLOB 'A*'",
        "label COLLATE NOCASE = 'ALPHA'",
        "lower(label) = 'alpha' OR length(label) > 5",
        "label IS NULL OR label = ''",
        "day > '2024-01-31'",
        "day BETWEEN '2024-01-01' AND '2024-02-29'",
        "day > #1/31/2024#",
        "at >= '2024-02-01'",
        "substr(at, 12, 2) = '00'",
        "flag",
        "flag = 0",
        "flag IS NULL",
        "id IN (1, 3, 10)",
        "CASE WHEN id % 2 = 0 THEN amount ELSE id END > 2",
        "m.id < 4",
    };
    for (const char* condition : conditions) {
        const QString c = QString::fromUtf8(condition);
        SCOPED_TRACE(condition);
        // Only "m.id < 4" starts with 'm', so it alone gets the aliased FROM form that its
        // qualified column needs.
        const QString from =
            c.startsWith(u'm') ? QStringLiteral("mix.csv AS m") : QStringLiteral("[mix.csv]");
        // LIMIT -1 takes every row, and the statement over the copy.
        EXPECT_EQ(rows(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(from, c)),
                  rows(QStringLiteral("SELECT * FROM %1 WHERE %2 LIMIT -1").arg(from, c)));
    }
    // A column qualified by the bare table name and a trailing semicolon still pick one row; the
    // true flag reads back as True.
    EXPECT_EQ(rows("SELECT * FROM mix WHERE mix.id = 10;"),
              QStringList{"10|3|Alpha|2024-01-01|2024-01-01 08:00:00|True"});
    // A statement with only a comment after the table gives the same rows as one with a condition
    // that always holds.
    EXPECT_EQ(rows("SELECT * FROM [mix.csv] /* all */"), rows("SELECT * FROM [mix.csv] WHERE 1=1"));
    // A condition SQLite does not take is its error over the copy.
    EXPECT_EQ(ErrorOf([&] { rows("SELECT * FROM mix.csv WHERE nothing = 1"); }),
              ErrorOf([&] { rows("SELECT * FROM mix.csv WHERE nothing = 1 LIMIT -1"); }));
}

// Only a statement that picks rows of one table, every column as it stands, is run without a copy.
TEST(FileSqlForms, OnlyAStatementThatPicksRowsOfOneTableIsRunWithoutACopy) {
    // Resolves names starting with t or u to themselves and every other name to an empty QString,
    // so "nothing" is not resolved and its statement cannot pick rows.
    const auto resolve = [](const QString& name) {
        return name.startsWith(u't') || name.startsWith(u'u') ? name : QString();
    };
    // Only SELECT * of one resolved table, with an optional WHERE and a trailing semicolon, is
    // expected to pick rows. A column list, an extra or qualified star, ORDER BY, DISTINCT, TOP,
    // LIMIT, GROUP BY, a second table, a subquery, UNION, a derived table or WITH each rule that
    // out.
    const struct {
        const char* sql;
        bool picks;
    } cases[] = {
        {"SELECT * FROM t.csv WHERE a > 1", true},
        {"select * from [t.csv] as x where x.a > 1 and b like 'q%';", true},
        {"SELECT * FROM t.csv", true},
        {"SELECT * FROM t.csv WHERE a IN (1, 2)", true},
        {"SELECT a FROM t.csv WHERE a > 1", false},
        {"SELECT *, a FROM t.csv", false},
        {"SELECT t.* FROM t.csv", false},
        {"SELECT * FROM t.csv WHERE a > 1 ORDER BY a", false},
        {"SELECT DISTINCT * FROM t.csv", false},
        {"SELECT TOP 5 * FROM t.csv", false},
        {"SELECT * FROM t.csv WHERE a > 1 LIMIT 3", false},
        {"SELECT * FROM t.csv GROUP BY a", false},
        {"SELECT * FROM t.csv, u.csv", false},
        {"SELECT * FROM t.csv JOIN u.csv ON t.a = u.a", false},
        {"SELECT * FROM t.csv WHERE a IN (SELECT a FROM u.csv)", false},
        {"SELECT * FROM t.csv UNION SELECT * FROM u.csv", false},
        {"SELECT * FROM nothing WHERE a > 1", false},
        {"SELECT * FROM (SELECT * FROM t.csv)", false},
        {"WITH c AS (SELECT 1) SELECT * FROM t.csv", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const files::FileSql sql = files::RewriteFileSql(QString::fromUtf8(c.sql), resolve);
        EXPECT_EQ(sql.picksRows(), c.picks);
        // When rows are picked, starAt must point at the star in the rewritten SQL and tableAt
        // with tableLength must cover the table name, which the rewrite has put in double quotes.
        if (sql.picksRows()) {
            EXPECT_EQ(sql.sql.mid(sql.starAt, 1), "*");
            EXPECT_TRUE(sql.sql.mid(sql.tableAt, sql.tableLength).startsWith(u'"'));
        }
    }
}

TEST_F(FileSources, ColumnNamesWithControlCharactersReachSqlWhole) {
    // The explicit length of 24 keeps the NUL inside the third quoted header, where a plain C
    // string would end. The other two headers carry a tab and a newline inside their quotes.
    tp::test::WriteAll(m_dir.filePath("ctl.csv"), QByteArray("\"x\ty\",\"p\nq\",\"r\0s\"\n1,2,3\n", 24));
    EXPECT_EQ(rows("SELECT * FROM ctl.csv WHERE 1=1"), QStringList{"1|2|3"});
    EXPECT_EQ(rows("SELECT * FROM ctl.csv ORDER BY 1"), QStringList{"1|2|3"});
    // Bracketed column names may contain the tab and the newline verbatim.
    EXPECT_EQ(rows("SELECT [x\ty] FROM ctl.csv WHERE [p\nq] = 2"), QStringList{"1"});
    Connection con(textConnection());
    con.open();
    QueryDataSet ds(&con);
    ds.setSql("SELECT * FROM ctl.csv ORDER BY 1");
    ds.open();
    ASSERT_EQ(ds.fieldCount(), 3);
    EXPECT_EQ(ds.field(0)->fieldName(), "x\ty");
    EXPECT_EQ(ds.field(1)->fieldName(), "p\nq");
    EXPECT_EQ(ds.field(2)->fieldName(), QString::fromUtf8("r s")); // SQLite ends a name at a NUL
}

// A column is typed floating point only when every value survives a double.
TEST_F(FileSources, DecimalsADoubleCannotHoldKeepTheirColumnAText) {
    // big and huge hold values that a double would round, so both columns stay text. Every value
    // in dbl survives a double, so that column becomes Float, and 1e300 is printed back as 1e+300.
    tp::test::WriteAll(
        m_dir.filePath("num.csv"),
        "big,dbl,huge\n12345678901234567890.1234567890,0.30000000000000004,18446744073709551615\n"
        "-0.5,1e300,1\n");
    Connection con(textConnection());
    con.open();
    QueryDataSet ds(&con);
    ds.setSql("SELECT * FROM num.csv WHERE 1=1");
    ds.open();
    ASSERT_EQ(ds.fieldCount(), 3);
    EXPECT_FALSE(IsNumericType(ds.field(0)->dataType()));
    EXPECT_EQ(ds.field(1)->dataType(), FieldType::Float);
    EXPECT_FALSE(IsNumericType(ds.field(2)->dataType()));
    EXPECT_EQ(rows("SELECT * FROM num.csv WHERE 1=1"),
              (QStringList{"12345678901234567890.1234567890|0.30000000000000004|18446744073709551615",
                           "-0.5|1e+300|1"}));
}

// The forms of Jet SQL users already have: taken, or refused with what to write instead.
TEST_F(FileSources, JetFormsAreTakenOrRefusedWithWhatToWrite) {
    // The two ISO dates let #1/31/2024# and #2024-01-31# each single out exactly one row.
    tp::test::WriteAll(m_dir.filePath("dates.csv"), "d,n\n2024-01-31,1\n2024-02-01,2\n");
    // A name quoted with both brackets and apostrophes still reaches the file.
    EXPECT_EQ(rows("SELECT * FROM ['items.csv'] WHERE 1=1").size(), 3);
    EXPECT_EQ(rows("SELECT Code FROM ['My Prices.csv'] ORDER BY Code"), (QStringList{"007", "C3"}));
    EXPECT_EQ(rows("SELECT TOP 2 Code FROM items.csv ORDER BY Code DESC"), (QStringList{"C3", "B2"}));
    EXPECT_EQ(rows("SELECT DISTINCT TOP 1 Code FROM items.csv ORDER BY Code;"), (QStringList{"007"}));
    EXPECT_EQ(rows("SELECT n FROM dates.csv WHERE d > #1/31/2024#"), (QStringList{"2"}));
    EXPECT_EQ(rows("SELECT n FROM dates.csv WHERE d = #2024-01-31#"), (QStringList{"1"}));
    // [items#csv] names items.csv, with '#' standing in place of the dot.
    EXPECT_EQ(rows("SELECT Name FROM [items#csv] WHERE Qty > 2"), (QStringList{"Cyril"}));
    EXPECT_EQ(rows("SELECT * FROM [items#csv] WHERE 1=1").size(), 3);

    // Each refused form must fail with a message naming what to write instead: a cell range, TOP
    // ... PERCENT, TOP inside a subquery, and a day-first date literal.
    const struct {
        const char* sql;
        const char* says;
    } refused[] = {
        {"SELECT * FROM [Sheet1$A1:C3]", "[Sheet1$]"},
        {"SELECT TOP 50 PERCENT * FROM items.csv", "LIMIT n"},
        {"SELECT * FROM items.csv WHERE Code IN (SELECT TOP 1 Code FROM items.csv)", "LIMIT n"},
        {"SELECT * FROM dates.csv WHERE d > #31.1.2024#", "#yyyy-mm-dd#"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.sql);
        const QString message = ErrorOf([&] { rows(QString::fromUtf8(c.sql)); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << message.toStdString();
    }
}

// A forward-only dataset holds some thousands of records at a time and still gives every record once, in
// order; moving back, a bookmark of a record let go, filters and locate read the whole table again.
TEST_F(FileSources, ForwardOnlyReadingGivesEveryRecordOnceAndFallsBackToTheWholeTable) {
    // 30000 rows make the forward-only dataset let go of earlier records at least twice, which the
    // before-release callback counts.
    QByteArray csv = "N;Name\n";
    constexpr int rowsInFile = 30000;
    for (int i = 1; i <= rowsInFile; ++i)
        csv += QByteArray::number(i) + ";name " + QByteArray::number(i) + "\n";
    tp::test::WriteAll(m_dir.filePath("big.csv"), csv);
    Connection con(textConnection());
    con.open();
    QueryDataSet ds(&con);
    ds.setForwardOnly(true);
    ds.setSql("SELECT * FROM big.csv WHERE 1=1");
    ds.open();
    EXPECT_EQ(ds.recordCount(), rowsInFile);
    int released = 0;
    // Installed after open, so only the releases that happen during the walk are counted.
    ds.setBeforeRelease([&] { ++released; });
    Bookmark early;
    int seen = 0;
    bool inOrder = true;
    for (ds.first(); !ds.eof(); ds.next()) {
        ++seen;
        // Each record must carry its own ordinal in N, in recNo and in Name, so a skipped,
        // repeated or reordered record breaks the check.
        inOrder = inOrder && ds.fieldByName("N").asInteger() == seen && ds.recNo() == seen &&
                  ds.fieldByName("Name").asString() == QStringLiteral("name %1").arg(seen);
        if (seen == 10)
            early = ds.bookmark();
    }
    EXPECT_EQ(seen, rowsInFile);
    EXPECT_TRUE(inOrder);
    EXPECT_GE(released, 2);

    // Record 10 has been let go by now. Going back to it, stepping back from record 9001 (first
    // plus 9000) to 9000, jumping to the last record and locate must still work by reading the
    // table again.
    ds.gotoBookmark(early);
    EXPECT_EQ(ds.fieldByName("N").asInteger(), 10);
    ds.first();
    ds.moveBy(9000);
    ds.prior();
    EXPECT_EQ(ds.fieldByName("N").asInteger(), 9000);
    ds.last();
    EXPECT_EQ(ds.fieldByName("N").asInteger(), rowsInFile);
    ASSERT_TRUE(ds.locate("Name", {QStringLiteral("name 42")}));
    EXPECT_EQ(ds.recNo(), 42);

    // Started again from the beginning, a filtered dataset reads the whole table.
    ds.setFilter("N > 29990");
    ds.setFiltered(true);
    ds.open();
    // N > 29990 keeps records 29991 to 30000, so ten remain out of the whole table.
    EXPECT_EQ(ds.recordCount(), 10);
}

} // namespace

namespace {

// What a source says without failing reaches the caller: here the code page of a dBase table that names
// none, chosen by DataCodePage= or by default OEM.
TEST(FileSourceWarnings, TheCodePageOfAnUnmarkedDBaseTableIsReported) {
    // The table is built by hand, and its single record is read under two code pages: the default,
    // and the one DataCodePage=ANSI selects. Each code page gives a different name.
    files::RegisterFileProviders();
    QTemporaryDir dir;
    QByteArray table(32, '\0');
    table[0] = 0x03;
    table[4] = 1;  // one record
    table[8] = 65; // header: 32 + one field + the end mark
    table[10] = 9; // record: deletion mark + 8 bytes
    QByteArray field(32, '\0');
    field.replace(0, 4, "NAME");
    field[11] = 'C';
    field[16] = 8;
    table += field + "\x0D" + " pened\x8As " + "\x1A";
    tp::test::WriteAll(dir.filePath("wine.dbf"), table);
    const struct {
        const char* properties;
        const char* codePage;
        const char* name;
    } cases[] = {{"dBASE IV", "IBM850", "pened\u00e8s"},
                 {"dBASE IV;DataCodePage=ANSI", "windows-1252", "pened\u0160s"}};
    for (const auto& c : cases) {
        Connection con(
            QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Extended Properties=\"%2\"")
                .arg(dir.path(), c.properties));
        con.open();
        QueryDataSet ds(&con);
        ds.setSql("SELECT * FROM wine");
        ds.open();
        EXPECT_EQ(ds.fieldByName("NAME").asString(), QString::fromUtf8(c.name));
        // A new connection is made for each case, so exactly one warning must come from this open,
        // and it must name the code page used.
        const QStringList warnings = con.providerWarnings();
        ASSERT_EQ(warnings.size(), 1) << c.properties;
        EXPECT_TRUE(warnings.first().contains(QStringLiteral("code page %1").arg(c.codePage)))
            << warnings.first().toStdString();
    }
}

// A bare worksheet file's sheet is named after the file; statements stored with its former name still run.
TEST(FileSourceWorksheet, ABareWorksheetIsFoundByItsFileNameAndAsWorksheet) {
    TP_REQUIRE_REAL_FIXTURES();
    files::RegisterFileProviders();
    Connection con(
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Extended Properties=\"Excel "
                       "8.0;HDR=NO\"")
            .arg(QDir(tp::test::RealFixturesDir()).filePath("xls/CRLFX5_2.XLS")));
    con.open();
    // The single sheet is listed under the file's base name with a trailing $. Both that name and
    // Worksheet$ must open the same two rows.
    EXPECT_EQ(con.tableNames(true), QStringList{"CRLFX5_2$"});
    for (const char* sql : {"SELECT * FROM [CRLFX5_2$] WHERE 1=1", "SELECT * FROM [Worksheet$] WHERE 1=1"}) {
        QueryDataSet ds(&con);
        ds.setSql(sql);
        ds.open();
        EXPECT_EQ(ds.recordCount(), 2) << sql;
        EXPECT_EQ(ds.field(0)->asString(), "Normal") << sql;
    }
}

} // namespace
