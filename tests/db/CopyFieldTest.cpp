// A field value copied from another dataset's record as it is stored reaches the table and the dataset
// exactly as the same value assigned through setValue.

#include "Connection.h"
#include "Engines.h"
#include "QueryDataSet.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tp::db;

namespace {

TEST(CopyFieldValue, CopiedCellsArriveAsAssignedValues) {
    QTemporaryDir dir;
    std::vector<QString> targets{"Provider=SQLite;Data Source=" + dir.filePath("c.db")};
    if (!test::PostgresConnectionString().isEmpty())
        targets.push_back(test::PostgresConnectionString());
    const QString columns = "n BIGINT, d DOUBLE PRECISION, b BOOLEAN, day DATE, tm TIME, ts TIMESTAMP, t "
                            "VARCHAR(40), bin %1";
    for (const QString& cs : targets) {
        SCOPED_TRACE(cs.left(20).toStdString());
        Connection con(cs);
        con.open();
        const bool pg = con.engine() == Engine::PostgreSQL;
        const QString bin = pg ? "BYTEA" : "BLOB";
        con.execute("DROP TABLE IF EXISTS copy_src");
        con.execute("DROP TABLE IF EXISTS copy_dst");
        con.execute("CREATE TABLE copy_src (k INTEGER, " + columns.arg(bin) + ")");
        con.execute("CREATE TABLE copy_dst (k INTEGER, " + columns.arg(bin) + ")");
        QueryDataSet src(&con);
        src.setSql("SELECT * FROM copy_src");
        src.open();
        const QVariantList values = {QVariant(qlonglong(-9007199254740993LL)),
                                     0.1 + 0.2,
                                     true,
                                     QDate(1, 1, 1),
                                     QTime(0, 0, 0, 1),
                                     QDateTime(QDate(1960, 2, 29), QTime(23, 59, 59, 999)),
                                     QStringLiteral("ünï\tcode €"),
                                     QByteArray("\0\xff", 2)};
        src.append();
        src.fieldByName("k").setAsInteger(1);
        for (int i = 0; i < values.size(); ++i)
            src.field(i + 1)->setValue(values[i]);
        src.post();

        QueryDataSet dst(&con);
        dst.setSql("SELECT * FROM copy_dst");
        dst.open();
        for (int copied = 0; copied < 2; ++copied) {
            dst.append();
            dst.fieldByName("k").setAsInteger(copied);
            for (int i = 1; i < dst.fieldCount(); ++i) {
                if (copied)
                    dst.field(i)->assignFrom(*src.field(i));
                else
                    dst.field(i)->setValue(src.field(i)->value());
                EXPECT_EQ(dst.field(i)->value(), src.field(i)->value()) << i;
            }
            dst.post();
        }
        const QStringList inTable = test::QueryRows(con, "SELECT * FROM copy_dst ORDER BY k");
        ASSERT_EQ(inTable.size(), 2);
        EXPECT_EQ(inTable[1].mid(1).toStdString(), inTable[0].mid(1).toStdString());
        dst.first();
        const QVariant assigned = dst.field(6)->value();
        dst.next();
        EXPECT_EQ(dst.field(6)->value(), assigned);
        EXPECT_EQ(dst.fieldByName("n").asString(), "-9007199254740993");
        src.close();
        dst.close();
        con.execute("DROP TABLE copy_src");
        con.execute("DROP TABLE copy_dst");
    }
}

} // namespace
