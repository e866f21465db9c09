// Values of every kind loaded from a text file, a workbook and another database into each engine read back
// as they were, and a second run of the same data keeps every record unchanged.

#include "EngineRun.h"
#include "TestSupport.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <time.h>
#include <xlsxwriter.h>

using namespace tp::import;
using tp::import::test::EngineRun;
using tp::import::test::kEngines;

namespace {

// id, txt, d, ts, big, u, amt, b; nullptr for a null.
struct Row {
    // Holds one text per column, in kColumns order. The CSV, the workbook and the source table are
    // all written from these texts.
    const char* values[8];
};

const char* const kColumns[] = {"id", "txt", "d", "ts", "big", "u", "amt", "b"};

// Edge values per column: a timestamp in the hour the test's time zone skips, both ends of the
// signed 64-bit range in big, unsigned values above that range in u, a 30-digit decimal, an empty
// text beside a null, control characters, non-ASCII UTF-8 text and a null truth value.
const Row kRows[] = {
    {{"1", nullptr, "1865-04-15", "2024-03-31 02:30:00", "9223372036854775807", "18446744073709551615",
      "12345678901234567890.1234567890", "true"}},
    {{"2", "", "1899-12-30", "1899-12-30 12:34:56.789", "-9223372036854775808", "0", "-0.0000000001",
      "false"}},
    {{"3", "tab\there, line\nbreak\r and \x01", "2024-02-29", "2024-07-01 00:00:00.001", "0",
      "9223372036854775808", "0", nullptr}},
    {{"4",
      "\xC4\x8C"
      "en\xC4\x9Bk \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE6\xBC\xA2\xE5\xAD\x97 "
      "\xF0\x9F\x98\x80\xF0\x9D\x84\x9E",
      "1753-01-01", "1970-01-01 00:00:00", "-1", "1", "1.5", "true"}},
};

// The rows as every engine gives them back: an empty text is stored as null (the import's rule), decimals
// in their normal form, truth values as True/False.
const QStringList kExpected = {
    "1|<null>|1865-04-15|2024-03-31 02:30:00|9223372036854775807|18446744073709551615|"
    "12345678901234567890.123456789|True",
    "2|<null>|1899-12-30|1899-12-30 12:34:56.789|-9223372036854775808|0|-0.0000000001|False",
    QString::fromUtf8("3|tab\there, line\nbreak\r and \x01|2024-02-29|2024-07-01 00:00:00.001|0|"
                      "9223372036854775808|0|<null>"),
    QString::fromUtf8("4|\xC4\x8C"
                      "en\xC4\x9Bk \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE6\xBC\xA2\xE5\xAD\x97 "
                      "\xF0\x9F\x98\x80\xF0\x9D\x84\x9E|1753-01-01|1970-01-01 00:00:00|-1|1|1.5|True"),
};

// Quotes a text for the CSV and doubles each inner quote, so a"b becomes "a""b". A null gives an
// empty, unquoted field, while an empty text gives "", which keeps the two apart in the file.
QByteArray CsvField(const char* v) {
    if (!v)
        return {};
    QByteArray text(v);
    return '"' + text.replace('"', "\"\"") + '"';
}

// Writes the header and every row comma-separated with CRLF line ends. Only column 1 (txt) is
// quoted, and a null in any other column becomes an empty field.
void WriteCsv(const QString& path) {
    QByteArray csv;
    // The last column is found by pointer comparison with kColumns[7]; this works because c takes
    // its values from kColumns itself.
    for (const char* c : kColumns)
        csv += QByteArray(c) + (c == kColumns[7] ? "\r\n" : ",");
    for (const Row& r : kRows) {
        for (int c = 0; c < 8; ++c) {
            // Numbers and dates as a program writes them; texts quoted.
            csv += c == 1 ? CsvField(r.values[c]) : QByteArray(r.values[c] ? r.values[c] : "");
            csv += c == 7 ? "\r\n" : ",";
        }
    }
    tp::test::WriteAll(path, csv);
}

// Writes row 0 as the header and rows 1 to 4 from kRows. A null is not written at all, so that
// cell stays empty.
void WriteWorkbook(const QString& path) {
    lxw_workbook* wb = workbook_new(path.toLocal8Bit().constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
    for (int c = 0; c < 8; ++c)
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), kColumns[c], nullptr);
    for (int r = 0; r < 4; ++r) {
        const auto row = static_cast<lxw_row_t>(r + 1);
        for (int c = 0; c < 8; ++c) {
            const char* v = kRows[r].values[c];
            if (!v)
                continue;
            const auto col = static_cast<lxw_col_t>(c);
            // Ids and truth values as a spreadsheet holds them; values a double cannot hold, and dates a
            // spreadsheet cannot hold (before 1900), as text.
            if (c == 0)
                worksheet_write_number(ws, row, col, QByteArray(v).toDouble(), nullptr);
            else if (c == 7)
                worksheet_write_boolean(ws, row, col, qstrcmp(v, "true") == 0, nullptr);
            else
                worksheet_write_string(ws, row, col, v, nullptr);
        }
    }
    // libxlsxwriter writes the file only on close, so this must run before any source reads it.
    workbook_close(wb);
}

class RoundTrip : public ::testing::TestWithParam<const char*> {
protected:
    // Creates one run per engine named in kEngines. When EngineRun reports a skip reason, the test
    // is skipped instead of failed.
    void SetUp() override {
        run = std::make_unique<EngineRun>(QString::fromLatin1(GetParam()));
        if (!run->skipReason().isEmpty())
            GTEST_SKIP() << run->skipReason().toStdString();
    }
    std::unique_ptr<EngineRun> run;
};

TEST_P(RoundTrip, EveryKindOfValueReadsBackAsItWasAndASecondRunChangesNothing) {
    // Saves TZ before changing it; a null value means TZ was unset. The guard then unsets it again
    // instead of setting it empty, and tzset follows each change so the C library rereads the
    // zone.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Prague"); // 2024-03-31 02:30 does not exist there
    tzset();
    auto restore = qScopeGuard([&] {
        zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
        tzset();
    });
    QTemporaryDir dir;
    WriteCsv(dir.filePath("values.csv"));
    WriteWorkbook(dir.filePath("values.xlsx"));
    // SQLite keeps decimals of more than 15 digits only in columns of text affinity.
    run->execSource("CREATE TABLE src (id INTEGER, txt TEXT, d DATE, ts DATETIME, big BIGINT, "
                    "u NUMERIC TEXT(20,0), amt NUMERIC TEXT(30,10), b BOOLEAN)");
    // Builds each INSERT from the texts: a null as NULL, a truth value as 1 or 0, big as a bare
    // literal, and every other value as a quoted string with each apostrophe doubled. This lets u
    // and amt keep all their digits.
    for (const Row& r : kRows) {
        QStringList values;
        for (int c = 0; c < 8; ++c) {
            const char* v = r.values[c];
            values << (!v       ? QStringLiteral("NULL")
                       : c == 7 ? QString::fromLatin1(qstrcmp(v, "true") == 0 ? "1" : "0")
                       : c == 4 ? QString::fromLatin1(v)
                                : u'\'' + QString::fromUtf8(v).replace(u'\'', QLatin1String("''")) + u'\'');
        }
        run->execSource("INSERT INTO src VALUES (" + values.join(',') + ")");
    }
    // The destination's DDL differs per engine: millisecond timestamps (TIMESTAMP(3) on
    // PostgreSQL, DATETIME(3) elsewhere), text-affinity decimals on SQLite, and the utf8mb4
    // character set on MySQL for row 4's non-ASCII text.
    const bool sqlite = run->flavor() == tp::db::test::Flavor::SQLite;
    const bool mysql = run->flavor() == tp::db::test::Flavor::MySQL;
    const bool pg = run->flavor() == tp::db::test::Flavor::PostgreSQL;
    const QString decimal = sqlite ? "NUMERIC TEXT(%1)" : "NUMERIC(%1)";
    run->execDest(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, txt VARCHAR(100), d DATE, ts %2, "
                                 "big BIGINT, u %3, amt %4, b BOOLEAN)%5")
                      .arg(run->table(), pg ? "TIMESTAMP(3)" : "DATETIME(3)", decimal.arg("20,0"),
                           decimal.arg("30,10"), mysql ? " CHARACTER SET utf8mb4" : ""));

    const QStringList fields(std::begin(kColumns), std::end(kColumns));
    // Compares records by id alone; the empty entries leave the other seven fields out of the
    // comparison.
    const QStringList key{"id", "", "", "", "", "", "", ""};
    // The text and workbook sources go through runFrom with their own connection string and
    // select. The database source has no connection string and is read by table name through run.
    const struct {
        const char* name;
        QString connection;
        QString table;
        QString select;
    } sources[] = {
        {"csv",
         QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Extended Properties=\"text;HDR=YES;"
                        "FMT=Delimited\"")
             .arg(dir.path()),
         "values.csv", "SELECT * FROM [values.csv] WHERE 1=1"},
        {"xlsx",
         QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=%1;Extended Properties=\"Excel 12.0 "
                        "Xml;HDR=YES\"")
             .arg(dir.filePath("values.xlsx")),
         "Data$", "SELECT * FROM [Data$] WHERE 1=1"},
        {"database", QString(), "src", QString()},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        // Each source starts from an empty destination, so pass 0 must add all 4 records.
        run->execDest("DELETE FROM %1");
        // Pass 0 adds every record. Pass 1 updates by id and must find all 4 equal to what pass 0
        // stored, so a value that did not survive the round trip would be counted as Edit instead
        // of Same.
        for (int pass = 0; pass < 2; ++pass) {
            const int type = pass == 0 ? itAddAll : itUpdateFound;
            if (source.connection.isEmpty())
                run->run(source.table, type, fields, pass == 0 ? QStringList() : key);
            else
                run->runFrom(source.connection, source.table, source.select, type, fields,
                             pass == 0 ? QStringList() : key);
            EXPECT_TRUE(run->logAt(10).isEmpty()) << run->logAt(10).join('\n').toStdString();
            EXPECT_EQ(run->resultLine(),
                      pass == 0 ? "#RESULT#: Total=4;Add=4;Edit=0;Same=0;Skip=0;Error=0;Warning=0;"
                                : "#RESULT#: Total=4;Add=0;Edit=0;Same=4;Skip=0;Error=0;Warning=0;");
        }
        // Checked after both passes, so these are the values pass 0 stored and pass 1 left alone.
        EXPECT_EQ(run->rows("id"), kExpected);
    }
}

// Each name in kEngines becomes one instance of the test.
INSTANTIATE_TEST_SUITE_P(Engines, RoundTrip, ::testing::ValuesIn(kEngines));

} // namespace
