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
        lxw_datetime d = {2026, 12, r + 1, 0, 0, 0};
        worksheet_write_string(ws, r + 1, 0, codes[r], nullptr);
        worksheet_write_number(ws, r + 1, 1, 10 * (r + 1), nullptr);
        worksheet_write_datetime(ws, r + 1, 2, &d, date);
    }
    workbook_close(wb);
}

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

QString RunOn(const Target& target, const QString& table, QStringList definition, QStringList* rows) {
    db::Connection con(target.connectionString);
    con.open();
    db::QueryDataSet ds(&con);
    ds.setSql(QStringLiteral("SELECT * FROM %1").arg(table));
    ds.open();
    QString result;
    import::RunImportBatch(
        &ds, nullptr,
        [&](const QString& text, int level, bool&) {
            if (level == 6)
                result = text;
    if (level == 10)
        ADD_FAILURE() << text.toStdString();
},
        definition);
db::QueryDataSet check(&con);
check.setSql(QStringLiteral("SELECT Code, Qty, Since FROM %1 ORDER BY Code").arg(table));
check.open();
for (check.first(); !check.eof(); check.next())
    *rows << check.fieldByName("Code").asString() + "|" + check.fieldByName("Qty").asString() + "|" +
                 check.fieldByName("Since").asDateTime().date().toString(Qt::ISODate);
return result;
} // namespace

TEST(Sources, CsvAndWorkbookSourcesUpdateAndAddOnEveryTarget) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("in"));
    tp::test::WriteAll(dir.filePath("in/stock.csv"),
                       "Code;Qty;Since\r\nA1;5;2026-11-01\r\nB2;7;2026-11-02\r\nD4;9;\r\n");
    WriteWorkbook(dir.filePath("in/stock.xlsx"));
    const QString csvSource = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Extended "
                                             "Properties=\"text;HDR=YES;FMT=Delimited\"")
                                  .arg(dir.filePath("in"));
    const QString xlsxSource = QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=%1;Extended "
                                              "Properties=\"Excel 12.0 Xml;HDR=YES\"")
                                   .arg(dir.filePath("in/stock.xlsx"));
    for (const Target& target : Targets(dir)) {
        SCOPED_TRACE(target.name.toStdString());
        const QString table = QStringLiteral("stock_%1").arg(QCoreApplication::applicationPid());
        {
            db::Connection con(target.connectionString);
            con.open();
            con.execute(
                QStringLiteral("CREATE TABLE %1 (Code VARCHAR(10), Qty INTEGER, Since DATE)").arg(table));
            con.execute(QStringLiteral("INSERT INTO %1 VALUES ('a1', 1, NULL), ('C3', 3, NULL)").arg(table));
        }
        QStringList rows;
        EXPECT_EQ(RunOn(target, table,
                        Definition(import::itUpdateAndAdd, csvSource, "stock.csv",
                                   "SELECT * FROM stock.csv WHERE 1=1"),
                        &rows),
                  "#RESULT#: Total=3;Add=2;Edit=1;Same=0;Skip=0;Error=0;Warning=0;");
        EXPECT_EQ(rows, (QStringList{"A1|5|2026-11-01", "B2|7|2026-11-02", "C3|3|", "D4|9|"}));

        rows.clear();
        EXPECT_EQ(
            RunOn(target, table,
                  Definition(import::itUpdateFound, xlsxSource, "Stock$", "SELECT * FROM [Stock$] WHERE 1=1"),
                  &rows),
            "#RESULT#: Total=3;Add=0;Edit=2;Same=0;Skip=1;Error=0;Warning=0;");
        EXPECT_EQ(rows, (QStringList{"B2|7|2026-11-02", "C3|20|2026-12-02", "D4|9|", "a1|10|2026-12-01"}));

        db::Connection con(target.connectionString);
        con.open();
        con.execute(QStringLiteral("DROP TABLE %1").arg(table));
    }
}

} // namespace
