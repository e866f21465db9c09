// New records written in batches (COPY on PostgreSQL, multi-row INSERTs on MariaDB): the same values reach
// the table as through single inserts, nothing is written before the batch goes, and a refused record is
// reported alone.

#include "Connection.h"
#include "DbError.h"
#include "Engines.h"
#include "QueryDataSet.h"
#include "TestSupport.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace tp::db;

namespace {

class BatchedAppends : public ::testing::TestWithParam<test::Flavor> {
protected:
    void SetUp() override {
        pg = GetParam() == test::Flavor::PostgreSQL;
        const QString cs = pg ? test::PostgresConnectionString() : test::MysqlConnectionString();
        if (cs.isEmpty())
            GTEST_SKIP() << "no test server (scripts/test-servers.sh sets TALLYPORT_TEST_PG_* and _MYSQL_*)";
        con = std::make_unique<Connection>(cs);
        con->open();
        table = QStringLiteral("batched_%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000000);
    }
    void TearDown() override {
        if (con)
            con->execute("DROP TABLE IF EXISTS " + table);
    }
    QStringList rows(const QString& sql) { return test::QueryRows(*con, sql); }

    std::unique_ptr<Connection> con;
    QString table;
    bool pg = true;
};

TEST_P(BatchedAppends, EveryKindOfValueArrivesAsASingleInsertWritesIt) {
    con->execute(
        QStringLiteral("CREATE TABLE %1 (k INTEGER PRIMARY KEY, t TEXT, n BIGINT, d DOUBLE PRECISION, "
                       "b BOOLEAN, day DATE, tm %2, ts %3, bin %4, amt NUMERIC(30,10))")
            .arg(table, pg ? "TIME" : "TIME(3)", pg ? "TIMESTAMP" : "DATETIME(3)",
                 pg ? "BYTEA" : "LONGBLOB"));
    QueryDataSet ds(con.get());
    ds.setSql("SELECT * FROM " + table);
    ds.open();
    const QVariantList values = {QStringLiteral("tab\there\nline\\back\r'quote' \"dq\" ünï €"),
                                 QVariant(qlonglong(-9007199254740993LL)),
                                 1.0 / 3.0,
                                 true,
                                 QDate(1899, 12, 30),
                                 QTime(23, 59, 58, 125),
                                 QDateTime(QDate(2026, 12, 12), QTime(1, 2, 3, 456), Qt::UTC),
                                 QByteArray("\0\x01\xff\\N", 5),
                                 QStringLiteral("12345678901234567890.0123456789")};
    for (int batched = 0; batched < 2; ++batched) {
        ds.setBatchedAppends(batched == 1);
        for (int withNulls = 0; withNulls < 2; ++withNulls) {
            ds.append();
            ds.fieldByName("k").setAsInteger(batched * 10 + withNulls);
            for (int i = 0; i < values.size(); ++i) {
                if (!withNulls)
                    ds.field(i + 1)->setValue(values[i]);
            }
            ds.post();
        }
        EXPECT_EQ(ds.pendingAppends(), batched ? 2 : 0);
        EXPECT_EQ(rows("SELECT COUNT(*) FROM " + table), QStringList{batched ? "2" : "2"});
        ds.flushAppends();
    }
    const QStringList single = rows(QStringLiteral("SELECT * FROM %1 WHERE k < 10 ORDER BY k").arg(table));
    QStringList viaBatch = rows(QStringLiteral("SELECT * FROM %1 WHERE k >= 10 ORDER BY k").arg(table));
    ASSERT_EQ(single.size(), 2);
    ASSERT_EQ(viaBatch.size(), 2);
    for (QString& row : viaBatch)
        row.replace(0, 2, row.startsWith(u"10") ? QStringLiteral("0") : QStringLiteral("1"));
    EXPECT_EQ(viaBatch.join(u'\n').toStdString(), single.join(u'\n').toStdString());
    EXPECT_EQ(single[1], "1|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>");
}

TEST_P(BatchedAppends, ARefusedRecordIsReportedAloneAndTheOthersAreWritten) {
    con->execute(
        QStringLiteral("CREATE TABLE %1 (k INTEGER PRIMARY KEY, q INTEGER CHECK (q < 50))").arg(table));
    QueryDataSet ds(con.get());
    ds.setSql("SELECT * FROM " + table);
    ds.open();
    std::vector<std::pair<int, QString>> refused;
    ds.setBatchedAppends(true, [&](int index, const std::exception& e) {
        refused.emplace_back(index, ds.fieldByName("q").asString());
        EXPECT_NE(QString::fromUtf8(e.what()), QString());
    });
    // More records than one multi-row statement takes: refusals in the first and in a later one.
    con->beginTransaction();
    for (int k = 1; k <= 9000; ++k) {
        ds.append();
        ds.fieldByName("k").setAsInteger(k);
        ds.fieldByName("q").setAsInteger(k == 4 ? 99 : k == 7001 ? 98 : k % 50);
        ds.post();
    }
    ds.flushAppends();
    con->commit();
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0], std::make_pair(3, QStringLiteral("99")));
    EXPECT_EQ(refused[1], std::make_pair(7000, QStringLiteral("98")));
    EXPECT_EQ(ds.recordCount(), 8998);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*), SUM(k) FROM %1").arg(table)),
              QStringList{QStringLiteral("8998|%1").arg(9000 * 9001 / 2 - 4 - 7001)});
    EXPECT_EQ(rows(QStringLiteral("SELECT k FROM %1 WHERE k < 7 ORDER BY k").arg(table)),
              (QStringList{"1", "2", "3", "5", "6"}));

    // Without a handler the refusal is thrown once the others are written.
    ds.setBatchedAppends(true);
    for (int k : {10001, 10002}) {
        ds.append();
        ds.fieldByName("k").setAsInteger(k == 10002 ? 1 : k);
        ds.post();
    }
    EXPECT_THROW(ds.flushAppends(), DbError);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), QStringList{"8999"});
}

TEST_P(BatchedAppends, RecordsOnTheirWayGoToTheTableBeforeAnotherCommandAndNotAtAllWhenDiscarded) {
    // Enough records that on PostgreSQL the first of them are on their way to the table (in a COPY) while the
    // next ones are made; MariaDB writes a batch only when it goes.
    con->execute(QStringLiteral("CREATE TABLE %1 (k INTEGER PRIMARY KEY, t TEXT)").arg(table));
    QueryDataSet ds(con.get());
    ds.setSql("SELECT * FROM " + table);
    ds.open();
    ds.setBatchedAppends(true);
    const auto appendRows = [&](int from, int to) {
        for (int k = from; k <= to; ++k) {
            ds.append();
            ds.fieldByName("k").setAsInteger(k);
            ds.fieldByName("t").setAsString(QStringLiteral("row %1").arg(k));
            ds.post();
        }
    };
    con->beginTransaction();
    appendRows(1, 700);
    EXPECT_EQ(rows("SELECT COUNT(*), SUM(k) FROM " + table), QStringList{pg ? "700|245350" : "0|<null>"});
    EXPECT_EQ(ds.pendingAppends(), pg ? 0 : 700);
    appendRows(701, 1000);
    ds.flushAppends();
    EXPECT_EQ(rows("SELECT COUNT(*), SUM(k) FROM " + table), QStringList{"1000|500500"});

    appendRows(1001, 1600);
    ds.discardAppends();
    con->commit();
    EXPECT_EQ(rows("SELECT COUNT(*), MAX(k), MAX(t) FROM " + table), QStringList{"1000|1000|row 999"});
    EXPECT_EQ(ds.recordCount(), 1000);
}

TEST_P(BatchedAppends, RecordsWithValuesToReadBackAreWrittenAtOnce) {
    con->execute(QStringLiteral("CREATE TABLE %1 (id %2 PRIMARY KEY, name TEXT)")
                     .arg(table, pg ? "SERIAL" : "INTEGER AUTO_INCREMENT"));
    QueryDataSet ds(con.get());
    ds.setSql("SELECT * FROM " + table);
    ds.open();
    ds.setBatchedAppends(true);
    ds.append();
    ds.fieldByName("name").setAsString("generated key");
    ds.post();
    EXPECT_EQ(ds.pendingAppends(), 0);
    EXPECT_EQ(ds.fieldByName("id").asString(), "1");
    EXPECT_EQ(rows(QStringLiteral("SELECT id, name FROM %1").arg(table)), QStringList{"1|generated key"});
}

TEST_P(BatchedAppends, ATableThatKeepsPartOfAFailedStatementIsWrittenAtOnce) {
    if (pg)
        GTEST_SKIP() << "every PostgreSQL table undoes a failed statement";
    con->execute(QStringLiteral("CREATE TABLE %1 (k INTEGER PRIMARY KEY) ENGINE=MyISAM").arg(table));
    QueryDataSet ds(con.get());
    ds.setSql("SELECT * FROM " + table);
    ds.open();
    ds.setBatchedAppends(true);
    ds.append();
    ds.fieldByName("k").setAsInteger(1);
    ds.post();
    EXPECT_EQ(ds.pendingAppends(), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT k FROM %1").arg(table)), QStringList{"1"});
}

INSTANTIATE_TEST_SUITE_P(Servers, BatchedAppends,
                         ::testing::Values(test::Flavor::PostgreSQL, test::Flavor::MySQL),
                         [](const auto& info) {
                             return std::string(info.param == test::Flavor::PostgreSQL ? "PostgreSQL"
                                                                                       : "MariaDB");
                         });

} // namespace
