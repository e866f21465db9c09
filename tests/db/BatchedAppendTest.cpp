// New records written in batches (COPY on PostgreSQL, multi-row INSERTs on MariaDB): the same values reach
// the table as through single inserts, nothing is written before the batch goes, and a refused record is
// reported alone. Updates of such a pass (on PostgreSQL under one savepoint) are refused one by one too.

#include "Connection.h"
#include "DbError.h"
#include "Engines.h"
#include "QueryDataSet.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using namespace tp::db;

namespace {

// A value of every kind of column (t, n, d, b, day, tm, ts, bin, amt), the texts and bytes with the
// characters bulk text must escape.
QVariantList EveryKindOfValue() {
    return {QStringLiteral("tab\there\nline\\back\r'quote' \"dq\" ünï €"),
            QVariant(qlonglong(-9007199254740993LL)),
            1.0 / 3.0,
            true,
            QDate(1899, 12, 30),
            QTime(23, 59, 58, 125),
            QDateTime(QDate(2026, 12, 12), QTime(1, 2, 3, 456), Qt::UTC),
            QByteArray("\0\x01\xff\\N", 5),
            QStringLiteral("12345678901234567890.0123456789")};
}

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
    const QVariantList values = EveryKindOfValue();
    // Round 0 writes single inserts, round 1 a batch, round 2 a batch without the byte string (which MariaDB
    // loads as text instead of inserting; the session counts its loads).
    const auto loads = [&] {
        return pg ? 0 : rows("SHOW SESSION STATUS LIKE 'Com_load'").value(0).section(u'|', 1).toInt();
    };
    for (int round = 0; round < 3; ++round) {
        ds.setBatchedAppends(round > 0);
        for (int withNulls = 0; withNulls < 2; ++withNulls) {
            ds.append();
            ds.fieldByName("k").setAsInteger(round * 10 + withNulls);
            for (int i = 0; i < values.size(); ++i) {
                if (!withNulls && !(round == 2 && values[i].typeId() == QMetaType::QByteArray))
                    ds.field(i + 1)->setValue(values[i]);
            }
            ds.post();
        }
        EXPECT_EQ(ds.pendingAppends(), round ? 2 : 0);
        EXPECT_EQ(rows("SELECT COUNT(*) FROM " + table),
                  QStringList{QString::number(round == 0 ? 2 : 2 * round)});
        const int loadsBefore = loads();
        ds.flushAppends();
        EXPECT_EQ(loads() - loadsBefore, !pg && round == 2 ? 1 : 0) << "round " << round;
    }
    const auto roundRows = [&](int round) {
        QStringList found = rows(QStringLiteral("SELECT * FROM %1 WHERE k BETWEEN %2 AND %3 ORDER BY k")
                                     .arg(table)
                                     .arg(round * 10)
                                     .arg(round * 10 + 9));
        for (QString& row : found)
            row = row.section(u'|', 1);
        return found;
    };
    const QStringList single = roundRows(0);
    ASSERT_EQ(single.size(), 2);
    EXPECT_EQ(roundRows(1).join(u'\n').toStdString(), single.join(u'\n').toStdString());
    QStringList withoutBytes = single;
    QStringList parts = withoutBytes[0].split(u'|');
    parts[7] = QStringLiteral("<null>");
    withoutBytes[0] = parts.join(u'|');
    EXPECT_EQ(roundRows(2).join(u'\n').toStdString(), withoutBytes.join(u'\n').toStdString());
    EXPECT_EQ(single[1], "<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>");
}

TEST_P(BatchedAppends, TheServerIsGivenNoFileItAsksFor) {
    if (pg)
        GTEST_SKIP() << "a PostgreSQL server cannot ask for a client's file";
    con->execute(QStringLiteral("CREATE TABLE %1 (line TEXT)").arg(table));
    QTemporaryDir dir;
    QFile file(dir.filePath("secret.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not for the server\n");
    file.close();
    EXPECT_THROW(
        con->execute(QStringLiteral("LOAD DATA LOCAL INFILE '%1' INTO TABLE %2").arg(file.fileName(), table)),
        DbError);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM " + table), QStringList{"0"});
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

// Updates of a batched pass (on PostgreSQL grouped under one savepoint): a refused one is reported at its
// own post and leaves the table as it was, the updates before and after it are kept, and so are the records
// inserted between them.
TEST_P(BatchedAppends, ARefusedUpdateLeavesTheOthersAndTheRecordsInsertedBetween) {
    con->execute(
        QStringLiteral("CREATE TABLE %1 (k INTEGER PRIMARY KEY, q INTEGER CHECK (q < 50))").arg(table));
    con->execute(
        QStringLiteral("INSERT INTO %1 (k, q) VALUES (1, 1), (2, 2), (3, 3), (4, 4), (5, 5)").arg(table));
    QueryDataSet ds(con.get());
    ds.setSql("SELECT * FROM " + table + " ORDER BY k");
    ds.open();
    ds.setBatchedAppends(true);
    con->beginTransaction();
    const auto update = [&](int k, int q) {
        ASSERT_TRUE(ds.locate("k", {k}));
        ds.edit();
        ds.fieldByName("q").setAsInteger(q);
        ds.post();
    };
    update(1, 11);
    update(2, 12);
    ds.append();
    ds.fieldByName("k").setAsInteger(6);
    ds.fieldByName("q").setAsInteger(16);
    ds.post();
    ds.flushAppends();
    update(3, 13);
    ASSERT_TRUE(ds.locate("k", {4}));
    ds.edit();
    ds.fieldByName("q").setAsInteger(99);
    EXPECT_THROW(ds.post(), DbError);
    ds.cancel();
    update(5, 15);
    con->commit();
    EXPECT_EQ(rows(QStringLiteral("SELECT k, q FROM %1 ORDER BY k").arg(table)),
              (QStringList{"1|11", "2|12", "3|13", "4|4", "5|15", "6|16"}));
    ASSERT_TRUE(ds.locate("k", {4}));
    EXPECT_EQ(ds.fieldByName("q").asInteger(), 4);
}

// With an error handler, PostgreSQL updates of a batched pass wait for their answers like new records: they
// write what single updates write, and a refused one, or one whose record is gone, is reported with the
// message a single update gets and its record keeps its former values.
TEST_P(BatchedAppends, UpdatesWaitingForTheirAnswersWriteAndAreRefusedAsSingleUpdates) {
    if (!pg)
        GTEST_SKIP() << "MariaDB writes each update at once";
    con->execute(
        QStringLiteral("CREATE TABLE %1 (k INTEGER PRIMARY KEY, t TEXT, n BIGINT, d DOUBLE PRECISION, "
                       "b BOOLEAN, day DATE, tm TIME, ts TIMESTAMP, bin BYTEA, amt NUMERIC(30,10), "
                       "q INTEGER CHECK (q < 50))")
            .arg(table));
    con->execute(QStringLiteral("INSERT INTO %1 (k, t, n, q) VALUES (0, 'x', 1, 0), (1, 'x', 1, 1), "
                                "(10, 'y', 2, 10), (11, 'y', 2, 11), (2, NULL, NULL, 2), (3, NULL, NULL, 3), "
                                "(4, NULL, NULL, 4)")
                     .arg(table));
    const QVariantList values = EveryKindOfValue();
    QueryDataSet ds(con.get());
    ds.setSql("SELECT * FROM " + table + " ORDER BY k");
    ds.open();
    const auto update = [&](int k, const QVariantList& to) {
        ASSERT_TRUE(ds.locate("k", {k}));
        ds.edit();
        for (int i = 0; i < to.size(); ++i)
            ds.field(i + 1)->setValue(to[i]);
        ds.post();
    };
    const QVariantList nulls(values.size());
    con->beginTransaction();
    update(0, values);
    update(10, nulls);
    struct Refusal {
        int index;
        QString message;
        int k;
    };
    std::vector<Refusal> refused;
    ds.setBatchedAppends(true, [&](int index, const std::exception& e) {
        refused.push_back({index, QString::fromUtf8(e.what()), int(ds.fieldByName("k").asInteger())});
    });
    update(1, values);
    update(11, nulls);
    EXPECT_GT(ds.pendingAppends(), 0);
    EXPECT_EQ(ds.nextWaitingPlace(), 2);
    QVariantList refusedQ(values.size() + 1);
    refusedQ.back() = 99;
    update(2, refusedQ);
    // Another session deletes a record before its update is sent: the update finds nothing.
    Connection other(test::PostgresConnectionString());
    other.open();
    other.execute(QStringLiteral("DELETE FROM %1 WHERE k = 3").arg(table));
    QVariantList gone(values.size() + 1);
    gone.back() = 13;
    update(3, gone);
    QVariantList fine(values.size() + 1);
    fine.back() = 14;
    update(4, fine);
    ds.flushAppends();
    EXPECT_EQ(ds.pendingAppends(), 0);
    EXPECT_EQ(ds.nextWaitingPlace(), 0);
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].index, 2);
    EXPECT_EQ(refused[0].k, 2);
    EXPECT_EQ(refused[1].index, 3);
    EXPECT_EQ(refused[1].k, 3);
    EXPECT_TRUE(refused[1].message.startsWith("The record was not found"))
        << refused[1].message.toStdString();
    // The same refusal from a single update.
    ds.setBatchedAppends(false);
    ASSERT_TRUE(ds.locate("k", {2}));
    EXPECT_EQ(ds.fieldByName("q").asInteger(), 2);
    ds.edit();
    ds.fieldByName("q").setAsInteger(99);
    try {
        ds.post();
        ADD_FAILURE() << "the update was not refused";
    } catch (const DbError& e) {
        EXPECT_EQ(refused[0].message, QString::fromUtf8(e.what()));
    }
    ds.cancel();
    ASSERT_TRUE(ds.locate("k", {3}));
    EXPECT_EQ(ds.fieldByName("q").asInteger(), 3);
    con->commit();
    const auto rowOf = [&](int k) {
        return rows(QStringLiteral("SELECT * FROM %1 WHERE k = %2").arg(table).arg(k))
            .value(0)
            .section(u'|', 1, 9);
    };
    EXPECT_EQ(rowOf(1).toStdString(), rowOf(0).toStdString());
    EXPECT_EQ(rowOf(11).toStdString(), rowOf(10).toStdString());
    EXPECT_EQ(rowOf(0).section(u'|', 0, 0), values[0].toString());
    EXPECT_EQ(rows(QStringLiteral("SELECT k, q FROM %1 WHERE k BETWEEN 2 AND 4 ORDER BY k").arg(table)),
              (QStringList{"2|2", "4|14"}));
}

// A long mixed pass (updates and new records, some refused by a check, a unique key or the primary key) ends
// alike whether each write goes at once or waits for its answer: the same records refused, in the same order,
// the same rows in the table, and the dataset holding what the table holds.
TEST_P(BatchedAppends, WritesWaitingForTheirAnswersEndAsWritesMadeAtOnce) {
    if (!pg)
        GTEST_SKIP() << "MariaDB writes each update at once";
    struct Op {
        bool insert;
        int k, u, q;
        bool flush;
    };
    std::mt19937 random(20261214);
    const auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    // Now and then a run of new records long enough for a COPY of its own after updates.
    std::vector<Op> ops;
    for (int i = 0, run = 0; i < 3000; ++i) {
        if (run == 0 && pick(0, 99) == 0)
            run = 200;
        const bool insert = run > 0 || pick(0, 99) < 40;
        run = std::max(0, run - 1);
        ops.push_back(
            {insert, insert ? pick(1, 1500) : pick(1, 1200), pick(1, 4000), pick(0, 99), pick(0, 99) == 0});
    }
    const auto runOn = [&](const QString& name, bool waiting) {
        con->execute(
            QStringLiteral("CREATE TABLE %1 (k INTEGER PRIMARY KEY, u INTEGER UNIQUE, q INTEGER CHECK "
                           "(q < 95))")
                .arg(name));
        con->execute(QStringLiteral("INSERT INTO %1 SELECT k, k, k % 90 FROM generate_series(1, 1000) AS k")
                         .arg(name));
        QueryDataSet ds(con.get());
        ds.setSql("SELECT * FROM " + name + " ORDER BY k");
        ds.open();
        std::vector<std::size_t> opAt; // the operation of each waiting place, as the import keeps them
        std::vector<std::size_t> refused;
        ds.setBatchedAppends(waiting, [&](int place, const std::exception&) {
            ASSERT_LT(std::size_t(place), opAt.size());
            refused.push_back(opAt[std::size_t(place)]);
        });
        con->beginTransaction();
        for (std::size_t i = 0; i < ops.size(); ++i) {
            const Op& op = ops[i];
            if (!op.insert && !ds.locate("k", {op.k}))
                continue;
            const int place = ds.nextWaitingPlace();
            try {
                op.insert ? ds.append() : ds.edit();
                if (op.insert)
                    ds.fieldByName("k").setAsInteger(op.k);
                ds.fieldByName("u").setAsInteger(op.u);
                ds.fieldByName("q").setAsInteger(op.q);
                ds.post();
                if (ds.nextWaitingPlace() > place) {
                    opAt.resize(std::size_t(place));
                    opAt.push_back(i);
                }
            } catch (const DbError&) {
                // Refusals of records before this one are reported first.
                ds.cancel();
                ds.flushAppends();
                refused.push_back(i);
            }
            if (op.flush)
                ds.flushAppends();
        }
        ds.flushAppends();
        con->commit();
        QStringList held;
        for (ds.first(); !ds.eof(); ds.next()) {
            held << QStringLiteral("%1|%2|%3")
                        .arg(ds.fieldByName("k").asString(), ds.fieldByName("u").asString(),
                             ds.fieldByName("q").asString());
        }
        held.sort();
        QStringList stored = rows(QStringLiteral("SELECT k, u, q FROM %1").arg(name));
        stored.sort();
        EXPECT_EQ(held.join(u' ').toStdString(), stored.join(u' ').toStdString())
            << (waiting ? "waiting" : "at once");
        return std::make_pair(refused, stored);
    };
    const auto atOnce = runOn(table, false);
    const QString second = table + "_w";
    const auto cleanUp = qScopeGuard([&] { con->execute("DROP TABLE IF EXISTS " + second); });
    const auto waiting = runOn(second, true);
    EXPECT_GT(atOnce.first.size(), 100u);
    EXPECT_EQ(waiting.first, atOnce.first);
    EXPECT_EQ(waiting.second.join(u' ').toStdString(), atOnce.second.join(u' ').toStdString());
}

// An update refused before a COPY of new records is reported before a record the COPY refused: the answers to
// the updates are read when another command comes, their refusals wait for the batch.
TEST_P(BatchedAppends, ARefusedUpdateIsReportedBeforeALaterRecordTheCopyRefused) {
    if (!pg)
        GTEST_SKIP() << "MariaDB writes each update at once";
    con->execute(
        QStringLiteral("CREATE TABLE %1 (k INTEGER PRIMARY KEY, q INTEGER CHECK (q < 50))").arg(table));
    con->execute(QStringLiteral("INSERT INTO %1 VALUES (1, 1)").arg(table));
    QueryDataSet ds(con.get());
    ds.setSql("SELECT * FROM " + table + " ORDER BY k");
    ds.open();
    std::vector<int> refused;
    ds.setBatchedAppends(
        true, [&](int, const std::exception&) { refused.push_back(int(ds.fieldByName("q").asInteger())); });
    con->beginTransaction();
    ASSERT_TRUE(ds.locate("k", {1}));
    ds.edit();
    ds.fieldByName("q").setAsInteger(99);
    ds.post();
    // Another command reads the update's answer; the new records then wait for a COPY, one of them refused.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM " + table), QStringList{"1"});
    for (int k = 2; k < 200; ++k) {
        ds.append();
        ds.fieldByName("k").setAsInteger(k == 150 ? 1 : k);
        ds.fieldByName("q").setAsInteger(k % 50);
        ds.post();
    }
    ds.flushAppends();
    con->commit();
    // The refused update shows the values it would have written.
    EXPECT_EQ(refused, (std::vector<int>{99, 0}));
    EXPECT_EQ(rows("SELECT COUNT(*), SUM(q) FROM " + table).value(0).section(u'|', 0, 0), "198");
    ASSERT_TRUE(ds.locate("k", {1}));
    EXPECT_EQ(ds.fieldByName("q").asInteger(), 1);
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
