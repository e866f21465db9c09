/*
 * Checks the text and SYLK exports against a fresh SQLite database in a temporary folder, and runs
 * the command-line export program as a separate process. The fixture opens the connection and
 * swaps in an error-box hook that records each box as "heading|message" in boxes, so a failed
 * export can be checked without any window. TearDown puts the previous hook back. Each test builds
 * an exporter, sets its public options, and then calls Execute on a dataset from open(). It then
 * compares ExportResult or the written file line by line and byte by byte.
 */
#include "Connection.h"
#include "Field.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "SLKExport.h"
#include "TXTExport.h"
#include "TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace tp;
using namespace tp::exporting;

namespace {

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The database file lives in the per-fixture temporary folder, so every test starts from
        // an empty database.
        m_con = std::make_unique<db::Connection>("Provider=SQLite;Data Source=" + m_dir.filePath("t.db"));
        m_con->open();
        // SetErrorBoxHook returns the hook it replaces. That hook is kept so TearDown can restore
        // it and the lambda capturing this does not outlive the fixture.
        m_previousBoxes =
            sys::SetErrorBoxHook([this](const QString& h, const QString& m) { boxes << h + "|" + m; });
    }
    void TearDown() override { sys::SetErrorBoxHook(m_previousBoxes); }
    db::QueryDataSet& open(const QString& sql) {
        // Assigning the unique_ptr destroys the dataset opened before. A reference returned by an
        // earlier open() must not be used after the next call.
        m_ds = std::make_unique<db::QueryDataSet>(m_con.get());
        m_ds->setSql(sql);
        m_ds->open();
        return *m_ds;
    }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    // The lines of a written file (each ended by CR LF).
    static QStringList fileLines(const QString& path) {
        // Splitting a file that ends in CR LF leaves one empty last element: "a\r\nb\r\n" gives
        // ["a","b",""], and the next step drops the "". A file without a final CR LF keeps its
        // last line.
        QStringList lines = QString::fromUtf8(test::ReadAll(path)).split("\r\n");
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // Declared first, the folder is built before the connection and destroyed after the dataset
    // and the connection, so its files are removed only once nothing uses them.
    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_con;
    std::unique_ptr<db::QueryDataSet> m_ds;
    QStringList boxes;
    sys::ErrorBoxHook m_previousBoxes;
};

// The cases cover a "#" code ("#9" gives a tab, "#124" gives "|"), a combo text whose first
// character is taken, a longer text kept whole, the empty text, and "#x", whose code does not
// parse and gives QChar(0).
TEST(TextSeparator, ComboTextsGiveTheirSeparators) {
    const struct {
        const char* text;
        QString separator;
    } cases[] = {{"#9   (tab)", "\t"},
                 {"#32  (space)", " "},
                 {"; (semicolon)", ";"},
                 {", (comma)", ","},
                 {"#124", "|"},
                 {"||", "||"},
                 {"", ""},
                 {"#x", QString(QChar(0))}};
    for (const auto& c : cases)
        EXPECT_EQ(TTXTExport::SeparatorFromText(c.text), c.separator) << c.text;
}

TEST_F(ExportTest, TextLinesAlignedAndDelimited) {
    // code is VARCHAR(5), so 'abcdefg' is wider than its column. note (TEXT) and pic (BLOB) test
    // which columns the aligned output leaves out.
    m_con->execute("CREATE TABLE t (code VARCHAR(5), n INTEGER, note TEXT, pic BLOB, d DATE)");
    m_con->execute("INSERT INTO t VALUES ('abcdefg', 42, 'memo', x'00', '2024-01-02'), "
                   "('say \"hi\"', NULL, NULL, NULL, NULL)");
    // SQLite sorts NULL below every number, so with DESC the record with n = 42 comes first and
    // the NULL record last.
    db::QueryDataSet& ds = open("SELECT code, n, note, pic, d FROM t ORDER BY n DESC");
    // n is shown 6 wide, which gives the header "     n", right-aligned. code keeps its width of
    // 5, so 'abcdefg' becomes "abc" plus "..", 5 characters.
    ds.field(1)->setDisplayWidth(6);

    TTXTExport aligned;
    aligned.FieldSeparator = ";";
    ASSERT_TRUE(aligned.Execute(ds));
    // The memo and the binary column are left out; a value wider than its column is cut with "..".
    EXPECT_EQ(aligned.ExportResult,
              (QStringList{"code ;     n;d         ", "abc..;    42;2024-01-02", "say..;      ;          "}));

    TTXTExport delimited;
    delimited.FieldSeparator = ";";
    // With FillChar QChar(0) nothing is padded, and the output is delimited instead of aligned.
    delimited.FillChar = QChar(0);
    // Texts and dates are wrapped in the apostrophe with inner quotes doubled: say "hi" becomes
    // "say ""hi""". Numbers stay bare. A null number leaves an empty value, while a null date
    // still gives "".
    delimited.TextApostrophe = "\"";
    delimited.ExportFieldName = false;
    ASSERT_TRUE(delimited.Execute(ds));
    EXPECT_EQ(delimited.ExportResult,
              (QStringList{"\"abcdefg\";42;\"2024-01-02\"", "\"say \"\"hi\"\"\";;\"\""}));

    // A first value that is empty still leaves its separator.
    db::QueryDataSet& nums = open("SELECT n, code FROM t ORDER BY n");
    // Ascending, the NULL n sorts first, so the first line starts with the empty number and then
    // its ";".
    ASSERT_TRUE(delimited.Execute(nums));
    EXPECT_EQ(delimited.ExportResult.first(), ";\"say \"\"hi\"\"\"");
}

// Lines of plain ASCII and lines that are not (a letter, a memo's line break) side by side: trimmed, quoted,
// cut and filled alike, into the list and into a file with a byte-order mark.
TEST_F(ExportTest, TextOptionsOnEveryKindOfLine) {
    m_con->execute("CREATE TABLE t (k INTEGER, code VARCHAR(6), flag BOOLEAN, note TEXT, x REAL)");
    // Row 1 has padded text with a quote, a memo with CR LF, and a large real. Row 2 has a
    // non-ASCII letter and a small real. Row 3 is all NULL. Row 4 has padding only.
    m_con->execute(
        "INSERT INTO t VALUES (1, ' ab\"c ', 1, 'l1\r\nl2', 1e20), (2, '\u00e9', 0, 'plain', 0.000015), "
        "(3, NULL, NULL, NULL, NULL), (4, '  x  ', 1, 'm\"m', -2.5)");
    db::QueryDataSet& ds = open("SELECT code, flag, note, x FROM t ORDER BY k");
    TTXTExport exp;
    exp.TrimData = true;
    exp.ExportMemoFields = true;
    exp.TextApostrophe = "\"";
    exp.FieldSeparator = "|";
    // In the expected lines the fill pads texts and booleans on the right and numbers on the left.
    // The memo's CR LF shows as " || ", so each record stays on one line.
    exp.FillChar = u'.';
    exp.ExportFieldName = false;
    const QStringList expected = {"\"ab\"..|True.|\"l1 || l2\"..........|.....1e+20",
                                  "\"\u00e9\"...|False|\"plain\".............|..0.000015",
                                  "\"\"....|.....|\"\"..................|..........",
                                  "\"x\"...|True.|\"m\"\"m\"..............|......-2.5"};
    // Row 3 shows how nulls come out: quoted "" for text and memo, and only fill for the boolean
    // and the real.
    ASSERT_TRUE(exp.Execute(ds));
    EXPECT_EQ(exp.ExportResult, expected);

    exp.ExportFile = file("options.txt");
    exp.ActionAfter = aaNone;
    exp.AppendToFile = true;
    // The file holds only a byte-order mark. Appending must add the same lines after it as UTF-8,
    // each ended by CR LF, and no second mark.
    test::WriteAll(exp.ExportFile, "\xEF\xBB\xBF");
    ASSERT_TRUE(exp.Execute(ds));
    EXPECT_EQ(test::ReadAll(exp.ExportFile), "\xEF\xBB\xBF" + (expected.join("\r\n") + "\r\n").toUtf8());
}

// The record that was current before an export is current after it, in any order of the records.
TEST_F(ExportTest, TheCurrentRecordStaysCurrent) {
    m_con->execute("CREATE TABLE t (n INTEGER)");
    m_con->execute("INSERT INTO t VALUES (3), (1), (2)");
    db::QueryDataSet& ds = open("SELECT n FROM t");
    // The empty sort keeps the insertion order 3, 1, 2, and "n DESC" gives 3, 2, 1. Each record
    // position is tried under both orders.
    for (const QString& sort : {QString(), QString("n DESC")}) {
        ds.setSort(sort);
        for (const int recNo : {1, 2, 3}) {
            ds.setRecNo(recNo);
            const qlonglong n = ds.field(0)->asInteger();
            TTXTExport exp;
            ASSERT_TRUE(exp.Execute(ds));
            // 4 lines are one title line plus the three records, because field names are exported
            // unless switched off.
            EXPECT_EQ(exp.ExportResult.size(), 4);
            EXPECT_EQ(ds.recNo(), recNo) << sort.toStdString();
            EXPECT_EQ(ds.field(0)->asInteger(), n) << sort.toStdString();
        }
    }
}

TEST_F(ExportTest, TextStructureOnlyEmptyDatasetAndAppend) {
    m_con->execute("CREATE TABLE t (a VARCHAR(3), b INTEGER)");
    db::QueryDataSet& ds = open("SELECT * FROM t");
    TTXTExport exp;
    exp.FillChar = QChar(0);
    exp.FieldSeparator = ",";
    exp.ExportFieldName = false;
    exp.ExportStructureOnly = true;
    // On a table with no rows, structure-only output is still one line of field names, "a,b",
    // although ExportFieldName is false.
    ASSERT_TRUE(exp.Execute(ds));
    EXPECT_EQ(exp.ExportResult, QStringList{"a,b"});

    exp.ExportStructureOnly = false;
    exp.ExportFieldName = true;
    exp.ExportFile = file("out.txt");
    exp.ActionAfter = aaNone;
    // The file already starts with a byte-order mark and a line. The append must add only the
    // title line "a,b", since the dataset is empty, and must not add a second mark.
    test::WriteAll(exp.ExportFile, "\xEF\xBB\xBFold line\r\n");
    exp.AppendToFile = true;
    ASSERT_TRUE(exp.Execute(ds));
    EXPECT_EQ(test::ReadAll(exp.ExportFile), "\xEF\xBB\xBFold line\r\na,b\r\n");

    // The folder does not exist, so writing fails. Execute returns false and exactly one error box
    // is recorded, with the heading shown before the "|".
    exp.ExportFile = file("missing/dir/out.txt");
    EXPECT_FALSE(exp.Execute(ds));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Error: Cannot export data.|")) << boxes[0].toStdString();
}

TEST_F(ExportTest, SylkFileOfTitlesWidthsRowsAndSum) {
    m_con->execute("CREATE TABLE t (Name VARCHAR(20), Price REAL)");
    m_con->execute("INSERT INTO t VALUES ('Anna', 1234.5), ('B;C', 0.25)");
    db::QueryDataSet& ds = open("SELECT * FROM t");
    // The display format becomes its own picture record, "P;P#,##0.00", and each Price cell is
    // preceded by an "F;P4" record.
    ds.field(1)->setDisplayFormat("#,##0.00");
    TSLKExport exp;
    exp.ExportFile = file("out.slk");
    exp.MakeSumRow = true;
    exp.ActionAfter = aaNone;
    ASSERT_TRUE(exp.Execute(ds));
    // Name (VARCHAR(20)) gets width 22 and Price gets 12. 'B;C' comes out with its ";" doubled.
    // The sum formula spans R2 to R3, the two data rows under the title in row 1. Rows 1 and 4,
    // the title and sum rows, get the formatting records.
    const QStringList expected = {"ID;SLKExport",
                                  "P;PGeneral",
                                  "P;Pd/m/yyyy",
                                  "P;Ph:mm",
                                  "P;PGeneral",
                                  "P;P#,##0.00",
                                  "P;FArial",
                                  "P;FArial;SB",
                                  "P;FArial;SI",
                                  "P;FArial;SU",
                                  ";",
                                  "; Column Width",
                                  "F;W1 1 22",
                                  "F;W2 2 12",
                                  ";",
                                  "; Title",
                                  "C;X1;Y1",
                                  "C;X1;K\"Name\"",
                                  "C;X2;K\"Price\"",
                                  ";",
                                  "; Row",
                                  "C;X1;Y2",
                                  "C;X1",
                                  "C;K\"Anna\"",
                                  "F;P4;X2",
                                  "C;K1234.5",
                                  ";",
                                  "; Row",
                                  "C;X1;Y3",
                                  "C;X1",
                                  "C;K\"B;;C\"",
                                  "F;P4;X2",
                                  "C;K0.25",
                                  ";",
                                  "; Sum",
                                  "C;X1;Y4",
                                  "C;X1;K\"Sum:\"",
                                  "C;X2;ESUM(R2C:R3C)",
                                  ";",
                                  "; Global Formating",
                                  "F;R1;SM1",
                                  "F;R4;SM1",
                                  "E"};
    EXPECT_EQ(fileLines(exp.ExportFile), expected);
    // Byte by byte, every line including the closing "E" ends with CR LF.
    EXPECT_EQ(test::ReadAll(exp.ExportFile), (expected.join("\r\n") + "\r\n").toUtf8());
}

TEST_F(ExportTest, SylkValues) {
    // The CR LF inside a text becomes the escape shown, and the quotes are added around the whole
    // text.
    EXPECT_EQ(TSLKExport::TextValue("one\r\ntwo", false), QString("\"one") + QChar(27) + " :two\"");
    const QString long300(300, u'x');
    // 300 characters are cut to 247 plus "...", so 250 characters stand between the quotes.
    EXPECT_EQ(TSLKExport::TextValue(long300, false), "\"" + QString(247, u'x') + "...\"");
    // An escape is never cut in half.
    const QString escaped = QString(245, u'x') + "\n" + QString(50, u'y');
    // At 245 characters the escape for "\n" would not fit whole. The text is cut before it, not
    // inside it.
    EXPECT_EQ(TSLKExport::TextValue(escaped, false), "\"" + QString(245, u'x') + "...\"");
    EXPECT_EQ(TSLKExport::NumberValue(-0.1), "-0.1");

    m_con->execute("CREATE TABLE t (a VARCHAR(5), b INTEGER, d DATE, t2 TIME)");
    m_con->execute(
        "INSERT INTO t VALUES (NULL, 7, '1850-03-01', NULL), ('x', NULL, '1900-01-01', '12:00:00')");
    db::QueryDataSet& ds = open("SELECT * FROM t");
    TSLKExport exp;
    exp.ExportFile = file("v.slk");
    exp.ActionAfter = aaNone;
    // No titles, no width records, and font name "nil". In the expected lines nothing follows the
    // sum row but "E".
    exp.ExportFieldName = false;
    exp.SetColWidth = false;
    exp.SetFontName = "nil";
    exp.MakeSumRow = true;
    ASSERT_TRUE(exp.Execute(ds));
    const QStringList lines = fileLines(exp.ExportFile);
    // Starts at the first "; Row", skipping the header and picture records.
    const QStringList rows = lines.mid(lines.indexOf("; Row"));
    // Null values get no cell. Row 1 has no X1 or X4 record, and row 2 has no X2. Without titles
    // the sum covers R1 to R2, the two data rows. The 1850 date is written as quoted text.
    EXPECT_EQ(rows, (QStringList{"; Row",
                                 "C;X1;Y1",
                                 "F;P4;X2",
                                 "C;K7",
                                 "F;P1;X3",
                                 "C;K\"1850-03-01\"",
                                 ";",
                                 "; Row",
                                 "C;X1;Y2",
                                 "C;X1",
                                 "C;K\"x\"",
                                 "F;P1;X3",
                                 "C;K1",
                                 "F;P2;X4",
                                 "C;K\"12:00:00\"",
                                 ";",
                                 "; Sum",
                                 "C;X1;Y3",
                                 "C;X1;K\"Sum:\"",
                                 "C;X2;ESUM(R1C:R2C)",
                                 "E"}));

    // No records: no sum row, nothing but the header, pictures and titles.
    db::QueryDataSet& empty = open("SELECT * FROM t WHERE 1=0");
    exp.ExportFieldName = true;
    exp.SetFontName = "Arial";
    ASSERT_TRUE(exp.Execute(empty));
    EXPECT_FALSE(fileLines(exp.ExportFile).contains("; Sum"));
    EXPECT_TRUE(fileLines(exp.ExportFile).contains("F;R2;SM1"));
}

// Cells made quickly and cells made the general way side by side: numbers in their shortest form, trimmed and
// quoted texts, a letter beyond ASCII, ";" doubled, a long text cut, a time of day and an early date.
TEST_F(ExportTest, SylkCellsOfEveryKind) {
    // k runs from 1 to 4 and orders the rows. The fourth s is 260 "z" characters from printf,
    // longer than the 250-character cell limit.
    m_con->execute("CREATE TABLE t (k INTEGER, s VARCHAR(300), r REAL, b BOOLEAN, d DATETIME)");
    m_con->execute(
        "INSERT INTO t VALUES (1, '  a b  ', 1e20, 1, '2024-01-02 12:00:00'), "
        "(2, ' \u00e9 ', 0.000015, 0, '1899-12-30 06:00:00'), "
        "(3, 'x;y', -2.5, NULL, '1899-12-31 00:00:00'), (4, printf('%.260c', 'z'), 123456.0, 1, NULL)");
    db::QueryDataSet& ds = open("SELECT k, s, r, b, d FROM t ORDER BY k");
    TSLKExport exp;
    exp.ExportFile = file("cells.slk");
    exp.ActionAfter = aaNone;
    exp.ExportFieldName = false;
    exp.SetColWidth = false;
    exp.SetFontName = "nil";
    exp.TrimData = true;
    ASSERT_TRUE(exp.Execute(ds));
    QStringList cells = fileLines(exp.ExportFile);
    // Only the value records are compared, so column, picture and format records do not matter
    // here.
    cells = cells.filter(QRegularExpression("^C;K"));
    // Texts are trimmed and quoted. 1e20 and 0.000015 use the exponent forms shown, and 123456.0
    // loses its fraction. Booleans become quoted "True"/"False". The 2024 moment becomes a number,
    // while both 1899 moments stay quoted text. The NULL boolean and the NULL date give no cell.
    EXPECT_EQ(cells, (QStringList{"C;K1", "C;K\"a b\"", "C;K1e+20", "C;K\"True\"", "C;K45293.5", "C;K2",
                                  "C;K\"\u00e9\"", "C;K1.5e-05", "C;K\"False\"", "C;K\"1899-12-30 06:00:00\"",
                                  "C;K3", "C;K\"x;;y\"", "C;K-2.5", "C;K\"1899-12-31 00:00:00\"", "C;K4",
                                  "C;K\"" + QString(247, u'z') + "...\"", "C;K123456", "C;K\"True\""}));
}

} // namespace

namespace {

// Runs tallyport-export from the folder named by TALLYPORT_RUNTIME_DIR. It returns -1 when the
// process does not finish within 60 s, or fails to start; otherwise it returns its exit code, and
// copies its standard error into errors when one is given.
int runExport(const QStringList& arguments, QString* errors = nullptr) {
    QProcess p;
    p.start(qEnvironmentVariable("TALLYPORT_RUNTIME_DIR") + "/tallyport-export", arguments);
    if (!p.waitForFinished(60000))
        return -1;
    if (errors)
        *errors = QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
}

TEST_F(ExportTest, CommandLineExportOfATableAQueryAndADataFile) {
    // The bracketed table name has a space, which the --table option must handle.
    m_con->execute("CREATE TABLE [order lines] (id INTEGER, name VARCHAR(10))");
    m_con->execute("INSERT INTO [order lines] VALUES (1, 'a'), (2, 'b')");
    const QString cs = "Provider=SQLite;Data Source=" + m_dir.filePath("t.db");
    EXPECT_EQ(runExport({"--connection", cs, "--table", "order lines", file("a.txt")}), 0);
    // With no options the output has a title line, ";" between values, and quoted texts, and every
    // line ends in CR LF.
    EXPECT_EQ(test::ReadAll(file("a.txt")), "id;name\r\n1;\"a\"\r\n2;\"b\"\r\n");
    EXPECT_EQ(runExport({"--connection", cs, "--sql", "SELECT name FROM [order lines] WHERE id = 2",
                         "--align", "--separator", "#9", "--no-titles", file("b.txt")}),
              0);
    // "--align" with the tab separator and no titles pads 'b' to the 10 characters of VARCHAR(10).
    EXPECT_EQ(test::ReadAll(file("b.txt")), "b         \r\n");

    // A data file is a connection too: its rows go through the reader process.
    test::WriteAll(file("src.csv"), "code,qty\r\nx,1\r\ny,2\r\n");
    // A connection string with only a data source, pointing at a CSV file. The "--sum" formula
    // covers rows 2 and 3, under the title row.
    EXPECT_EQ(runExport({"--connection", "Data Source=" + file("src.csv"), "--table", "src.csv", "--type",
                         "slk", "--sum", file("c.slk")}),
              0);
    EXPECT_TRUE(test::ReadAll(file("c.slk")).contains("C;X2;ESUM(R2C:R3C)\r\n"));

    EXPECT_EQ(runExport({"--connection", cs, "--table", "order lines", "--format", "xlsx", "--sheet", "Lines",
                         "--sum", file("d.xlsx")}),
              0);
    // An .xlsx workbook is a zip archive, and such archives begin with "PK".
    EXPECT_TRUE(test::ReadAll(file("d.xlsx")).startsWith("PK"));

    QString errors;
    // Exit code 2 is expected both without a table or statement and with an unknown table; in the
    // second case the message names the table.
    EXPECT_EQ(runExport({"--connection", cs, file("d.txt")}, &errors), 2); // neither table nor statement
    EXPECT_EQ(runExport({"--connection", cs, "--table", "nosuch", file("d.txt")}, &errors), 2);
    EXPECT_TRUE(errors.contains("nosuch")) << errors.toStdString();
    // An output folder that does not exist gives exit code 1 and the same error text the export's
    // error box uses.
    EXPECT_EQ(
        runExport({"--connection", cs, "--table", "order lines", m_dir.filePath("no/dir/e.txt")}, &errors),
        1);
    EXPECT_TRUE(errors.contains("Error: Cannot export data.")) << errors.toStdString();
}

} // namespace
