// Values survive the trip out and back in: a table of every kind of value is exported to a text file and to
// a workbook and read back through the program's own readers, value for value.

#include "Connection.h"
#include "Field.h"
#include "FileSourceProvider.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "TXTExport.h"
#include "xXLSExport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace tp;
using namespace tp::exporting;

namespace {

class ExportRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        db::files::RegisterFileProviders();
        QDir().mkpath(m_dir.filePath("text"));
        m_con = std::make_unique<db::Connection>("Provider=SQLite;Data Source=" + m_dir.filePath("t.db"));
        m_con->open();
        m_con->execute(
            "CREATE TABLE t (n INTEGER, s TEXT, d DATE, ts DATETIME, big BIGINT, dec NUMERIC(30,10), "
            "ok BOOLEAN)");
        m_con->execute(
            "INSERT INTO t VALUES "
            "(1, 'plain', '2024-02-29', '2024-03-31 02:30:00.250', 9223372036854775807, "
            "'12345678901234567890.1234567890', 1), "
            "(2, 'semi;colon, comma and \"quotes\"', '1850-03-01', '1765-07-04 23:59:59.999', "
            "-9223372036854775808, '-0.0000000001', 0), "
            "(3, 'tab\there' || char(13) || char(10) || 'next line', '0100-01-01', '1899-12-30 00:00:00', 0, "
            "'0', NULL), "
            "(4, 'Žluťoučký kůň 😀 — Ελληνικά', NULL, NULL, NULL, NULL, 1), "
            "(5, NULL, '1999-12-31', '2000-01-01 00:00:00.001', 42, '3.5', 0), "
            "(6, 'the first days of 1900', '1900-01-01', '1899-12-30 10:30:00', 1, '1', 1), "
            "(7, '', '1900-02-28', '1900-03-01 12:00:00', 2, '2', 0)");
        m_previousBoxes =
            sys::SetErrorBoxHook([this](const QString& h, const QString& m) { boxes << h + "|" + m; });
    }
    void TearDown() override { sys::SetErrorBoxHook(m_previousBoxes); }

    // The rows of a dataset, each value as text: "<null>" for a null or an empty text (neither a delimited
    // file nor a workbook tells them apart, and the import takes both as null), fractions as the nearest
    // double (the source's decimal and the workbook's number give the same one).
    static QStringList rowsOf(db::QueryDataSet& ds) {
        // Dates and date-times as moments with milliseconds: a workbook holds a date before 1900 as text,
        // which makes its column a text column where a midnight shows without its time.
        const auto asMoment = [](const QString& text) {
            QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (!moment.isValid())
                moment = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
            return moment.isValid() ? moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) : text;
        };
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next()) {
            QStringList cells;
            for (int i = 0; i < ds.fieldCount(); ++i) {
                const db::Field& f = *ds.field(i);
                if (f.isNull() || f.asString().isEmpty())
                    cells << QStringLiteral("<null>");
                else if (db::IsNumericType(f.dataType()) && f.asString().contains(u'.'))
                    cells << QString::number(f.asFloat(), 'g', 17);
                else
                    cells << asMoment(f.asString());
            }
            out << cells.join(u'|');
        }
        return out;
    }
    QStringList rowsOf(const QString& connectionString, const QString& sql) {
        db::Connection con(connectionString);
        con.open();
        db::QueryDataSet ds(&con);
        ds.setSql(sql);
        ds.open();
        return rowsOf(ds);
    }
    db::QueryDataSet& source() {
        m_ds = std::make_unique<db::QueryDataSet>(m_con.get());
        m_ds->setSql("SELECT * FROM t ORDER BY n");
        m_ds->open();
        return *m_ds;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_con;
    std::unique_ptr<db::QueryDataSet> m_ds;
    QStringList boxes;
    sys::ErrorBoxHook m_previousBoxes;
};

TEST_F(ExportRoundTrip, EveryKindOfValueReadsBackEqual) {
    const QStringList expected = rowsOf(source());
    ASSERT_EQ(expected.size(), 7);

    TTXTExport text;
    text.ExportFile = m_dir.filePath("text/out.csv");
    text.ActionAfter = aaNone;
    text.FieldSeparator = QStringLiteral(",");
    text.FillChar = QChar(0);
    text.TextApostrophe = QStringLiteral("\"");
    text.ExportMemoFields = true;
    text.MemoEOLString = QStringLiteral("\r\n"); // quoted, a line break can stay in the value
    ASSERT_TRUE(text.Execute(source())) << boxes.join('\n').toStdString();
    EXPECT_EQ(rowsOf("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + m_dir.filePath("text") +
                         ";Extended Properties=\"text;HDR=YES;FMT=Delimited\"",
                     "SELECT * FROM [out.csv]"),
              expected);

    TxXLSExport workbook;
    workbook.ExportFile = m_dir.filePath("out.xlsx");
    workbook.ActionAfter = aaNone;
    workbook.Options &= ~xleAddSumRow;
    ASSERT_TRUE(workbook.ExportDBTable(source(), true, "Data")) << boxes.join('\n').toStdString();
    EXPECT_EQ(rowsOf("Data Source=" + workbook.ExportFile + ";Extended Properties=\"Excel 12.0 Xml;HDR=YES\"",
                     "SELECT * FROM [Data$]"),
              expected);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

} // namespace
