/*
 * Checks the .xlsx export. The workbook's zip parts are read as text with libzip, and its sheets
 * are read back through the program's own workbook provider. The fixture fills a SQLite table with
 * a formula-like text, numbers, a date before 1900, a time, a boolean and an integer above 2^53.
 * Error boxes are collected in boxes, and a test that expects none checks that it is empty. Each
 * test sets Options bits and start cells, then calls ExportDBTable, which can target a named
 * sheet, add rows, add a sheet or replace the first sheet.
 */
#include "Connection.h"
#include "Field.h"
#include "FileSourceProvider.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "TestSupport.h"
#include "xXLSExport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <zip.h>

using namespace tp;
using namespace tp::exporting;

namespace {

// One part of a workbook as text.
QString part(const QString& workbook, const char* name) {
    int error = 0;
    // Opened read-only. A file that cannot be opened gives an empty text.
    zip_t* z = zip_open(workbook.toLocal8Bit().constData(), ZIP_RDONLY, &error);
    if (!z)
        return {};
    QByteArray bytes;
    zip_stat_t st;
    // A missing part leaves bytes empty. Otherwise the whole entry is read using the size that
    // zip_stat reports.
    if (zip_stat(z, name, 0, &st) == 0) {
        zip_file_t* f = zip_fopen(z, name, 0);
        bytes.resize(qsizetype(st.size));
        zip_fread(f, bytes.data(), st.size);
        zip_fclose(f);
    }
    zip_close(z);
    return QString::fromUtf8(bytes);
}

class WorkbookExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        db::files::RegisterFileProviders();
        m_con = std::make_unique<db::Connection>("Provider=SQLite;Data Source=" + m_dir.filePath("t.db"));
        m_con->open();
        m_con->execute(
            "CREATE TABLE t (name VARCHAR(20), qty INTEGER, price REAL, day DATE, at TIME, ok BOOLEAN, "
            "big BIGINT)");
        m_con->execute(
            "INSERT INTO t VALUES ('=1+1', 3, 2.5, '1950-03-01', '10:30:00', 1, 9007199254740993), "
            "('Bob', 4, 0.25, '1850-03-01', NULL, 0, 7), (NULL, 5, NULL, NULL, NULL, NULL, NULL)");
        m_previousBoxes =
            sys::SetErrorBoxHook([this](const QString& h, const QString& m) { boxes << h + "|" + m; });
    }
    void TearDown() override { sys::SetErrorBoxHook(m_previousBoxes); }
    db::QueryDataSet& open(const QString& sql) {
        m_ds = std::make_unique<db::QueryDataSet>(m_con.get());
        m_ds->setSql(sql);
        m_ds->open();
        return *m_ds;
    }
    // The rows of the sheet as our own workbook reader gives them, "a|b|c" each.
    QStringList readBack(const QString& file, const QString& sheet = "Sheet1$") {
        // HDR=NO makes the reader return the title row as an ordinary first row. Sheet names take
        // a trailing "$".
        db::Connection con("Data Source=" + file + ";Extended Properties=\"Excel 12.0 Xml;HDR=NO\"");
        con.open();
        db::QueryDataSet ds(&con);
        ds.setSql("SELECT * FROM [" + sheet + "]");
        ds.open();
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next()) {
            QStringList cells;
            for (int i = 0; i < ds.fieldCount(); ++i)
                cells << ds.field(i)->asString();
            out << cells.join('|');
        }
        return out;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_con;
    std::unique_ptr<db::QueryDataSet> m_ds;
    QStringList boxes;
    sys::ErrorBoxHook m_previousBoxes;
};

TEST_F(WorkbookExportTest, ValuesKeepTheirTypesWithTitlesAndASumRow) {
    db::QueryDataSet& ds = open("SELECT * FROM t");
    ds.field(2)->setDisplayFormat("#,##0.00");
    TxXLSExport exp;
    exp.ExportFile = m_dir.filePath("out.xlsx");
    exp.ActionAfter = aaNone;
    // The three options are added to the defaults. The defaults already include the sum row, since
    // no option asks for it here.
    exp.Options |= xleFreezeTitles | xleSetCellBorders | xleSetAutoFilter;
    ASSERT_TRUE(exp.ExportDBTable(ds, true, "Data")) << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes.isEmpty());

    const QString sheet = part(exp.ExportFile, "xl/worksheets/sheet1.xml");
    // A text beginning with "=" stays text; the sum row sums the three data rows of each number column.
    EXPECT_TRUE(sheet.contains("<f>SUM(B2:B4)</f>")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("<f>SUM(C2:C4)</f>"));
    EXPECT_FALSE(sheet.contains("<f>1+1</f>"));
    EXPECT_TRUE(sheet.contains("<pane ySplit=\"1\"")) << sheet.toStdString();
    // 7 columns make A to G. 5 rows are the title, three data rows and the sum row.
    EXPECT_TRUE(sheet.contains("<autoFilter ref=\"A1:G5\"")) << sheet.toStdString();
    EXPECT_TRUE(part(exp.ExportFile, "xl/workbook.xml").contains("name=\"Data\""));
    const QString styles = part(exp.ExportFile, "xl/styles.xml");
    EXPECT_TRUE(styles.contains("formatCode=\"#,##0.00\"")) << styles.toStdString();

    // 1950 is a date of the workbook, 1850 stays text; 10:30 is a time (a fraction of a day); the integer
    // beyond 2^53 keeps its digits as text.
    EXPECT_TRUE(sheet.contains("<c r=\"D2\" s=\"")) << sheet.toStdString();
    // D2 has a style and a number. The time 10:30 is 10.5 / 24 = 0.4375 of a day.
    EXPECT_TRUE(sheet.contains("><v>18323</v></c>")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("><v>0.4375</v></c>")) << sheet.toStdString();
    // Texts are written in the rows themselves (the workbook is written row by row in constant memory).
    for (const char* text : {"=1+1", "1850-03-01", "9007199254740993", "Sum:"})
        EXPECT_TRUE(sheet.contains(QString("<t>%1</t>").arg(text))) << text;
    EXPECT_TRUE(sheet.contains("t=\"b\"><v>1</v>")) << sheet.toStdString();

    const QStringList rows = readBack(exp.ExportFile, "Data$");
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0], "name|qty|price|day|at|ok|big");
    EXPECT_TRUE(rows[1].startsWith("=1+1|3|2.5|1950-03-01|")) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].startsWith("Bob|4|0.25|")) << rows[2].toStdString();
    // The third record is null except qty = 5. Nulls come back as empty cells.
    EXPECT_EQ(rows[3], "|5|||||");
}

TEST_F(WorkbookExportTest, StructureOnlyStartCellAndRefusals) {
    db::QueryDataSet& ds = open("SELECT name, qty FROM t");
    TxXLSExport exp;
    exp.ExportFile = m_dir.filePath("s.xlsx");
    exp.ActionAfter = aaNone;
    exp.ExportStructureOnly = true;
    // Row 3 and column 2 make the first title cell B3. Structure only writes just that row, so no
    // row 4 appears.
    exp.StartRow = 3;
    exp.StartCol = 2;
    ASSERT_TRUE(exp.ExportDBTable(ds));
    const QString sheet = part(exp.ExportFile, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(sheet.contains("<c r=\"B3\"")) << sheet.toStdString();
    EXPECT_FALSE(sheet.contains("<row r=\"4\""));

    // No records: no sum row.
    db::QueryDataSet& none = open("SELECT name, qty FROM t WHERE 1=0");
    // Titles alone are allowed on an empty dataset, but no sum row is added to it.
    exp.ExportStructureOnly = false;
    exp.StartRow = exp.StartCol = 1;
    ASSERT_TRUE(exp.ExportDBTable(none));
    EXPECT_FALSE(part(exp.ExportFile, "xl/worksheets/sheet1.xml").contains("SUM("));
}

TEST_F(WorkbookExportTest, AnExistingWorkbookKeepsItsOtherSheets) {
    db::QueryDataSet& ds = open("SELECT name, qty FROM t WHERE qty < 5");
    TxXLSExport exp;
    exp.ExportFile = m_dir.filePath("book.xlsx");
    exp.ActionAfter = aaNone;
    exp.Options &= ~xleAddSumRow;
    // Writing "Second" into the same file must keep "First". The other sheets of an existing
    // workbook survive.
    ASSERT_TRUE(exp.ExportDBTable(ds, true, "First"));
    ASSERT_TRUE(exp.ExportDBTable(ds, true, "Second")) << boxes.join('\n').toStdString();
    EXPECT_EQ(readBack(exp.ExportFile, "First$"), (QStringList{"name|qty", "=1+1|3", "Bob|4"}));
    EXPECT_EQ(readBack(exp.ExportFile, "Second$"), (QStringList{"name|qty", "=1+1|3", "Bob|4"}));

    // Below the existing rows of the first sheet, without titles; the other sheet stays.
    exp.Options |= xleAddToExistingRows;
    exp.Options &= ~xleExportTitles;
    // With no sheet named, the rows go under the existing ones of the first sheet, without titles.
    ASSERT_TRUE(exp.ExportDBTable(ds)) << boxes.join('\n').toStdString();
    EXPECT_EQ(readBack(exp.ExportFile, "First$"),
              (QStringList{"name|qty", "=1+1|3", "Bob|4", "=1+1|3", "Bob|4"}));
    EXPECT_EQ(readBack(exp.ExportFile, "Second$").size(), 3);

    // A new sheet is added after the others; a plain export replaces the first sheet's values.
    exp.Options = (exp.Options & ~xleAddToExistingRows) | xleAddAsNewSheet | xleExportTitles;
    ASSERT_TRUE(exp.ExportDBTable(ds));
    EXPECT_EQ(readBack(exp.ExportFile, "Sheet3$").size(), 3);
    exp.Options &= ~xleAddAsNewSheet;
    db::QueryDataSet& one = open("SELECT qty FROM t WHERE qty = 5");
    // A plain export replaces the first sheet's values entirely, leaving only "qty" and "5", while
    // the other sheets stay.
    ASSERT_TRUE(exp.ExportDBTable(one));
    EXPECT_EQ(readBack(exp.ExportFile, "First$"), (QStringList{"qty", "5"}));
    EXPECT_EQ(readBack(exp.ExportFile, "Second$").size(), 3);
    EXPECT_TRUE(boxes.isEmpty());
}

} // namespace
