/*
 * Runs batch imports through RunImportBatch into real database connections. It always uses a
 * SQLite file in a temporary directory, and also a PostgreSQL server when TALLYPORT_TEST_PG_HOST
 * is set. Sources are delimited text files and a workbook in the directory's in folder, plus a
 * .dbf table with a memo file. Most tests create a table named after the process id and build the
 * settings with Definition. RunOn then runs them, collecting the result and error lines, and the
 * rows read back ordered by Code are compared before the table is dropped.
 */
#include "Connection.h"
#include "QueryDataSet.h"
#include "TestSupport.h"
#include "xLoadwell.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

using namespace tp;

namespace {

// A destination on SQLite or on the PostgreSQL test server.
struct Target {
    QString name;
    QString connectionString;
};

// The PostgreSQL target is added only when the host variable is non-empty. Port, database, user
// and password are taken from their own variables as they are.
std::vector<Target> Targets(const QTemporaryDir& dir) {
    std::vector<Target> out{{"SQLite", "Provider=SQLite;Data Source=" + dir.filePath("t.db")}};
    const QString host = QString::fromLocal8Bit(qgetenv("TALLYPORT_TEST_PG_HOST"));
    if (!host.isEmpty())
        out.push_back(
            {"PostgreSQL", QStringLiteral("Provider=PostgreSQL;Server=%1;Port=%2;Database=%3;User ID=%4;"
                                          "Password=%5")
                               .arg(host, QString::fromLocal8Bit(qgetenv("TALLYPORT_TEST_PG_PORT")),
                                    QString::fromLocal8Bit(qgetenv("TALLYPORT_TEST_PG_DATABASE")),
                                    QString::fromLocal8Bit(qgetenv("TALLYPORT_TEST_PG_USER")),
                                    QString::fromLocal8Bit(qgetenv("TALLYPORT_TEST_PG_PASSWORD")))});
    return out;
}

// Writes sheet Stock: a header row, then a1, C3 and E5 with Qty 10, 20 and 30 and Since from
// 2026-12-01 to 2026-12-03, stored as date cells shown as dd.mm.yyyy.
void WriteWorkbook(const QString& path) {
    lxw_workbook* wb = workbook_new(path.toLocal8Bit().constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Stock");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd.mm.yyyy");
    const char* header[] = {"Code", "Qty", "Since"};
    for (int c = 0; c < 3; ++c)
        worksheet_write_string(ws, 0, c, header[c], nullptr);
    const char* codes[] = {"a1", "C3", "E5"};
    for (int r = 0; r < 3; ++r) {
        // The fields are year, month, day, hour, minute and second, so r + 1 gives days 1 to 3.
        lxw_datetime d = {2026, 12, r + 1, 0, 0, 0};
        worksheet_write_string(ws, r + 1, 0, codes[r], nullptr);
        worksheet_write_number(ws, r + 1, 1, 10 * (r + 1), nullptr);
        worksheet_write_datetime(ws, r + 1, 2, &d, date);
    }
    workbook_close(wb);
}

// Builds the settings as ini-style lines: the import type as the ItemIndex under
// xLoadwellForm.rgTyp, Code under xLoadwellForm.sb2cb0_nostore, and the connection string, table
// name and select under SourceData.
QStringList Definition(int type, const QString& connection, const QString& table, const QString& select) {
    return {"[xLoadwellForm.rgTyp]",
            QStringLiteral("ItemIndex=%1").arg(type),
            "[xLoadwellForm.sb2cb0_nostore]",
            "Text=Code",
            "[SourceData]",
            "ConnectionString=" + connection,
            "TableName=" + table,
            "SelectCmd=" + select};
}

// Runs a definition into the table; the result line, the error lines and the table's rows ("Code|Qty|Since").
struct RunResult {
    QString result;
    QStringList errors;
    QStringList rows;
};

// Opens its own connection and a destination dataset on the whole table. It runs the import with a
// callback that keeps the last level-6 line and every level-10 line, then reads the table back
// through a second dataset on the same connection.
RunResult RunOn(const Target& target, const QString& table, QStringList definition) {
    db::Connection con(target.connectionString);
    con.open();
    db::QueryDataSet ds(&con);
    ds.setSql(QStringLiteral("SELECT * FROM %1").arg(table));
    ds.open();
    RunResult out;
    import::RunImportBatch(
        &ds, nullptr,
        [&](const QString& text, int level, bool&) {
            if (level == 6)
                out.result = text;
    if (level == 10)
        out.errors << text;
},
        definition);
db::QueryDataSet check(&con);
check.setSql(QStringLiteral("SELECT Code, Qty, Since FROM %1 ORDER BY Code").arg(table));
check.open();
// Rows come back as 'Code|Qty|Since' with Since as an ISO date; a null Since gives an empty date
// part, as in 'C3|3|'.
for (check.first(); !check.eof(); check.next())
    out.rows << check.fieldByName("Code").asString() + "|" + check.fieldByName("Qty").asString() + "|" +
                    check.fieldByName("Since").asDateTime().date().toString(Qt::ISODate);
return out;
} // namespace

// The in directory is the data source, and the tests address each file in it by its file name as
// the table.
QString CsvSource(const QTemporaryDir& dir) {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Extended "
                          "Properties=\"text;HDR=YES;FMT=Delimited\"")
        .arg(dir.filePath("in"));
}

// Each helper opens its own connection for its single statement.
void CreateTable(const Target& target, const QString& table, const QString& columns) {
    db::Connection con(target.connectionString);
    con.open();
    con.execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns));
}

void DropTable(const Target& target, const QString& table) {
    db::Connection con(target.connectionString);
    con.open();
    con.execute(QStringLiteral("DROP TABLE %1").arg(table));
}

TEST(Sources, CsvAndWorkbookSourcesUpdateAndAddOnEveryTarget) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("in"));
    // The file is semicolon-separated with a header, and D4 has an empty Since.
    tp::test::WriteAll(dir.filePath("in/stock.csv"),
                       "Code;Qty;Since\r\nA1;5;2026-11-01\r\nB2;7;2026-11-02\r\nD4;9;\r\n");
    WriteWorkbook(dir.filePath("in/stock.xlsx"));
    const QString xlsxSource = QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=%1;Extended "
                                              "Properties=\"Excel 12.0 Xml;HDR=YES\"")
                                   .arg(dir.filePath("in/stock.xlsx"));
    // Each target gets a table named after the process id, so the name differs for each test
    // process.
    for (const Target& target : Targets(dir)) {
        SCOPED_TRACE(target.name.toStdString());
        const QString table = QStringLiteral("stock_%1").arg(QCoreApplication::applicationPid());
        CreateTable(target, table, "Code VARCHAR(10), Qty INTEGER, Since DATE");
        {
            db::Connection con(target.connectionString);
            con.open();
            con.execute(QStringLiteral("INSERT INTO %1 VALUES ('a1', 1, NULL), ('C3', 3, NULL)").arg(table));
        }
        // With itUpdateAndAdd, A1 finds a1 regardless of case and is edited, so its Code becomes
        // A1. B2 and D4 are added and C3 is untouched: Add=2, Edit=1.
        RunResult run = RunOn(target, table,
                              Definition(import::itUpdateAndAdd, CsvSource(dir), "stock.csv",
                                         "SELECT * FROM stock.csv WHERE 1=1"));
        EXPECT_EQ(run.result, "#RESULT#: Total=3;Add=2;Edit=1;Same=0;Skip=0;Error=0;Warning=0;");
        EXPECT_EQ(run.errors, QStringList());
        EXPECT_EQ(run.rows, (QStringList{"A1|5|2026-11-01", "B2|7|2026-11-02", "C3|3|", "D4|9|"}));

        // With itUpdateFound from the workbook, its a1 finds A1 and C3 finds C3, and both are
        // edited. E5 is not found and is skipped, and the date cells arrive as dates.
        run = RunOn(
            target, table,
            Definition(import::itUpdateFound, xlsxSource, "Stock$", "SELECT * FROM [Stock$] WHERE 1=1"));
        EXPECT_EQ(run.result, "#RESULT#: Total=3;Add=0;Edit=2;Same=0;Skip=1;Error=0;Warning=0;");
        EXPECT_EQ(run.errors, QStringList());
        // Ordered by Code, the edited a1 comes after the upper-case codes.
        EXPECT_EQ(run.rows,
                  (QStringList{"B2|7|2026-11-02", "C3|20|2026-12-02", "D4|9|", "a1|10|2026-12-01"}));
        DropTable(target, table);
    }
}

// New records may reach the table in batches: a refused one is still reported with its own source values,
// the others are written, and a record added earlier in the same run is found and updated.
TEST(Sources, RefusedNewRecordsAreReportedAloneAndEarlierAdditionsCanBeUpdated) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("in"));
    // Rows r1 to r10 get Qty i, except r7, which gets 99, and Since 2026-12-ii. A second r3
    // follows with Qty 33 and no Since.
    QByteArray csv = "Code;Qty;Since\n";
    for (int i = 1; i <= 10; ++i)
        csv += QStringLiteral("r%1;%2;2026-12-%3\n")
                   .arg(i)
                   .arg(i == 7 ? 99 : i)
                   .arg(i, 2, 10, QChar(u'0'))
                   .toUtf8();
    // This second r3 must find the r3 added earlier in the same run.
    csv += "r3;33;\n";
    tp::test::WriteAll(dir.filePath("in/batch.csv"), csv);
    for (const Target& target : Targets(dir)) {
        SCOPED_TRACE(target.name.toStdString());
        const QString table = QStringLiteral("batch_%1").arg(QCoreApplication::applicationPid());
        // The primary key and the CHECK Qty < 50 let the database refuse r7.
        CreateTable(target, table, "Code VARCHAR(10) PRIMARY KEY, Qty INTEGER CHECK (Qty < 50), Since DATE");
        const RunResult run = RunOn(target, table,
                                    Definition(import::itUpdateAndAdd, CsvSource(dir), "batch.csv",
                                               "SELECT * FROM batch.csv WHERE 1=1"));
        // There are 11 records: 9 added (r1 to r10 without r7) and r7 refused as the one error.
        // The second r3 is an edit that sets Qty 33 and clears Since.
        EXPECT_EQ(run.result, "#RESULT#: Total=11;Add=9;Edit=1;Same=0;Skip=0;Error=1;Warning=0;");
        ASSERT_EQ(run.errors.size(), 5);
        EXPECT_EQ(run.errors[0], "Error: Cannot import data.");
        // The source values include Since; errors[3] lists them again under the table's column
        // names.
        EXPECT_EQ(run.errors[1], "Code = r7 ; Qty = 99 ; Since = 2026-12-07 ; ");
        EXPECT_EQ(run.errors[2], "Imported values caused error:");
        // PostgreSQL folds the unquoted column names of the table to lower case.
        EXPECT_EQ(run.errors[3].toLower(), "code = r7 ; qty = 99 ; since = 2026-12-07 ; ");
        EXPECT_FALSE(run.errors[4].isEmpty());
        // Codes sort as text, so r10 comes right after r1.
        EXPECT_EQ(run.rows, (QStringList{"r1|1|2026-12-01", "r10|10|2026-12-10", "r2|2|2026-12-02", "r3|33|",
                                         "r4|4|2026-12-04", "r5|5|2026-12-05", "r6|6|2026-12-06",
                                         "r8|8|2026-12-08", "r9|9|2026-12-09"}));
        DropTable(target, table);
    }
}

// A large source is read a chunk at a time during an unattended run; a record refused in an early chunk is
// still reported with its own values, and every other record arrives.
TEST(Sources, ALargeSourceArrivesWholeAndARefusedRecordOfAnEarlyChunkIsReported) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("in"));
    QByteArray csv = "Code;Qty;Since\n";
    // Qty is i % 50, which stays below the CHECK limit, except r4000's 99. r10000 gets 10000 % 50
    // = 0.
    for (int i = 1; i <= 10000; ++i)
        csv += QStringLiteral("r%1;%2;\n").arg(i).arg(i == 4000 ? 99 : i % 50).toUtf8();
    tp::test::WriteAll(dir.filePath("in/large.csv"), csv);
    for (const Target& target : Targets(dir)) {
        SCOPED_TRACE(target.name.toStdString());
        const QString table = QStringLiteral("large_%1").arg(QCoreApplication::applicationPid());
        CreateTable(target, table, "Code VARCHAR(10) PRIMARY KEY, Qty INTEGER CHECK (Qty < 50), Since DATE");
        const RunResult run = RunOn(
            target, table,
            Definition(import::itAddAll, CsvSource(dir), "large.csv", "SELECT * FROM large.csv WHERE 1=1"));
        // Only r4000 fails, and the other 9999 arrive.
        EXPECT_EQ(run.result, "#RESULT#: Total=10000;Add=9999;Edit=0;Same=0;Skip=0;Error=1;Warning=0;");
        ASSERT_EQ(run.errors.size(), 5);
        // Since is empty in this source, so the reported values list only Code and Qty.
        EXPECT_EQ(run.errors[1], "Code = r4000 ; Qty = 99 ; ");
        EXPECT_EQ(run.rows.size(), 9999);
        EXPECT_FALSE(run.rows.contains("r4000|99|"));
        EXPECT_TRUE(run.rows.contains("r10000|0|"));
        DropTable(target, table);
    }
}

// A FoxPro 2.x table with a memo and no code page mark arrives whole, its text read in the OEM code page,
// and the run's log says which code page that was.
TEST(Sources, AFoxProTableWithMemoArrivesAndTheLogNamesItsCodePage) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("in"));
    // Builds the .dbf file byte by byte: a 32-byte header, then a 32-byte descriptor for each
    // field holding its name and type letter ('C' for Code, 'M' for Note), then the record.
    QByteArray table(32, '\0');
    table[0] = char(0xF5);
    table[4] = 1;                     // one record
    table[8] = char(32 + 2 * 32 + 1); // header: two fields and the end mark
    table[10] = 1 + 10 + 10;          // record: deletion mark, Code, Note
    for (const auto& [name, type] : {std::pair{"Code", 'C'}, std::pair{"Note", 'M'}}) {
        QByteArray field(32, '\0');
        field.replace(0, qsizetype(qstrlen(name)), name);
        field[11] = type;
        field[16] = 10;
        table += field;
    }
    table += "\x0D pened\x8As            8\x1A";
    // Builds the memo file that Note refers to, written beside the table under the same base name.
    QByteArray memo(512, '\0');
    memo[7] = 64; // 64-byte blocks; the memo starts at block 8
    memo += QByteArray("\0\0\0\x01\0\0\0\x05", 8) + "ros\x82s";
    tp::test::WriteAll(dir.filePath("in/wine.dbf"), table);
    tp::test::WriteAll(dir.filePath("in/wine.fpt"), memo);
    // Only the SQLite target is used here.
    const Target target = Targets(dir).front();
    CreateTable(target, "wine", "Code VARCHAR(10), Note VARCHAR(10)");
    db::Connection con(target.connectionString);
    con.open();
    db::QueryDataSet ds(&con);
    ds.setSql("SELECT * FROM wine");
    ds.open();
    QStringList definition = Definition(
        import::itAddAll,
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Extended Properties=\"dBASE IV\"")
            .arg(dir.filePath("in")),
        "wine", "SELECT * FROM wine");
    definition << "[xLoadwellForm.sb2cb1_nostore]"
               << "Text=Note";
    QStringList warnings;
    QString result;
    import::RunImportBatch(
        &ds, nullptr,
        [&](const QString& text, int level, bool&) {
            if (level == 9)
                warnings << text;
    if (level == 6)
        result = text;
},
        definition);
EXPECT_EQ(result, "#RESULT#: Total=1;Add=1;Edit=0;Same=0;Skip=0;Error=0;Warning=0;");
// There is exactly one warning, and it names the table's file and the code page its text was read
// in.
ASSERT_EQ(warnings.size(), 1);
EXPECT_TRUE(warnings.first().contains("wine.dbf") && warnings.first().contains("code page IBM850"))
    << warnings.first().toStdString();
db::QueryDataSet check(&con);
check.setSql("SELECT Code, Note FROM wine");
check.open();
// Both the fixed-width Code and the memo Note must come back decoded in that code page.
EXPECT_EQ(check.fieldByName("Code").asString(), QString::fromUtf8("pened\u00e8s"));
EXPECT_EQ(check.fieldByName("Note").asString(), QString::fromUtf8("ros\u00e9s"));
}

} // namespace
