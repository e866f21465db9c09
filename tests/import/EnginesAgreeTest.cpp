// The same import gives the same counters, result line, log and values on every engine.

#include "EngineRun.h"
#include "QueryDataSet.h"

#include <QScopeGuard>
#include <gtest/gtest.h>
#include <time.h>

using namespace tp::import;
using tp::import::test::EngineRun;
using tp::import::test::kEngines;

namespace {

class EnginesAgree : public ::testing::TestWithParam<const char*> {
protected:
    // A skip in SetUp keeps the body from running against an engine whose server is absent.
    void SetUp() override {
        run = std::make_unique<EngineRun>(QString::fromLatin1(GetParam()));
        if (!run->skipReason().isEmpty())
            GTEST_SKIP() << run->skipReason().toStdString();
    }
    std::unique_ptr<EngineRun> run;
};

// K03 with -1 and K04 with -4 break the CHECK. The refused K03 never enters the table, so the
// later K03 record is added rather than edited, giving Add=3 and Edit=0 with both types. Each
// refused record gives five error lines; the fifth is the engine's own message, which differs by
// engine and is only checked for presence.
TEST_P(EnginesAgree, ARecordTheTableRefusesIsNeverFoundByALaterRecord) {
    run->execSource("CREATE TABLE pend_src (code TEXT, n INTEGER, s TEXT)");
    run->execSource("INSERT INTO pend_src VALUES ('K01', 1, 'a'), ('K03', -1, 'd'), ('K02', 2, 'b'), "
                    "('K03', 5, 'e'), ('K04', -4, 'f')");
    for (int type : {itUpdateAndAdd, itAddNotFound}) {
        SCOPED_TRACE(type);
        // Dropping and recreating the table makes the second type start from an empty table.
        run->execDest("DROP TABLE IF EXISTS %1");
        run->execDest(
            "CREATE TABLE %1 (code VARCHAR(10) PRIMARY KEY, n INTEGER CHECK (n >= 0), s VARCHAR(5))");
        run->run("pend_src", type, {"code", "n", "s"}, {"code", "", ""});
        EXPECT_EQ(run->resultLine(), "#RESULT#: Total=5;Add=3;Edit=0;Same=0;Skip=0;Error=2;Warning=0;");
        EXPECT_EQ(run->rows("code"), (QStringList{"K01|1|a", "K02|2|b", "K03|5|e"}));
        const QStringList errors = run->logAt(10);
        ASSERT_EQ(errors.size(), 10) << errors.join('\n').toStdString();
        EXPECT_EQ(errors[0], "Error: Cannot import data.");
        EXPECT_EQ(errors[1], "code = K03 ; n = -1 ; s = d ; ");
        EXPECT_EQ(errors[2], "Imported values caused error:");
        EXPECT_EQ(errors[3], "code = K03 ; n = -1 ; s = d ; ");
        EXPECT_FALSE(errors[4].isEmpty());
        EXPECT_EQ(errors[6], "code = K04 ; n = -4 ; s = f ; ");
        EXPECT_EQ(errors[8], "code = K04 ; n = -4 ; s = f ; ");
    }
}

// Refused updates and refused new records are reported in the order of the records wherever the engine
// writes them later (PostgreSQL reads the answers to its updates in groups), a refused update's lines leave
// the update log, and the record it was meant for keeps its values, so that a later record finds and updates
// it.
TEST_P(EnginesAgree, RefusedUpdatesAndNewRecordsAreReportedInTheOrderOfTheRecords) {
    // The expected counts trace as follows: K01 is edited, K02 with -2 is refused, K03 with -3 is
    // refused as new, K05 is edited and K06 is added. The last K02 finds the unchanged row holding
    // 2 and edits it to 20, giving Edit=3, Add=1 and Error=2.
    run->execSource("CREATE TABLE upd_src (code TEXT, n INTEGER)");
    run->execSource("INSERT INTO upd_src VALUES ('K01', 10), ('K02', -2), ('K03', -3), ('K05', 50), "
                    "('K06', 6), ('K02', 20)");
    run->execDest("CREATE TABLE %1 (code VARCHAR(10) PRIMARY KEY, n INTEGER CHECK (n >= 0))");
    run->execDest("INSERT INTO %1 VALUES ('K01', 1), ('K02', 2), ('K05', 5)");
    run->run("upd_src", itUpdateAndAdd, {"code", "n"}, {"code", ""});
    EXPECT_EQ(run->resultLine(), "#RESULT#: Total=6;Add=1;Edit=3;Same=0;Skip=0;Error=2;Warning=0;");
    EXPECT_EQ(run->rows("code"), (QStringList{"K01|10", "K02|20", "K05|50", "K06|6"}));
    const QStringList errors = run->logAt(10);
    ASSERT_EQ(errors.size(), 10) << errors.join('\n').toStdString();
    EXPECT_EQ(errors[1], "code = K02 ; n = -2 ; ");
    EXPECT_EQ(errors[3], "code = K02 ; n = -2 ; ");
    EXPECT_EQ(errors[6], "code = K03 ; n = -3 ; ");
    EXPECT_EQ(errors[8], "code = K03 ; n = -3 ; ");
    // The update log names K01, K05 and K02 once each and holds no -2 from the refused update.
    const QString updateLog = run->logAt(7).join('\n');
    EXPECT_EQ(updateLog.count("code = "), 3) << updateLog.toStdString();
    for (const char* code : {"K01", "K05", "K02"})
        EXPECT_TRUE(updateLog.contains(QStringLiteral("code = %1").arg(QLatin1String(code)))) << code;
    EXPECT_FALSE(updateLog.contains("-2")) << updateLog.toStdString();
}

TEST_P(EnginesAgree, ALostConnectionStopsThePassWithOneErrorAndItsText) {
    QStringList values;
    // There are sixty records of 500 characters each, so the few spare pages allowed on SQLite
    // fill after a few records.
    for (int i = 0; i < 60; ++i)
        values << QStringLiteral("('c%1', '%2')").arg(i).arg(QString(500, QChar(u'x')));
    // New records only, and updates (which PostgreSQL sends without waiting for each answer); each run on a
    // connection of its own, as the first is cut.
    for (int type : {itAddAll, itUpdateAndAdd}) {
        SCOPED_TRACE(type);
        auto each = std::make_unique<EngineRun>(QString::fromLatin1(GetParam()));
        // This run is a fresh EngineRun for each type and hides the fixture's member, which is
        // left untouched.
        EngineRun* run = each.get();
        run->execSource("CREATE TABLE many_src (code TEXT, s TEXT)");
        run->execSource("INSERT INTO many_src VALUES " + values.join(','));
        run->execDest("CREATE TABLE %1 (code VARCHAR(10), s VARCHAR(600))");
        if (type == itUpdateAndAdd) {
            QStringList old;
            for (int i = 0; i < 60; ++i)
                old << QStringLiteral("('c%1', 'old')").arg(i);
            run->execDest("INSERT INTO %1 VALUES " + old.join(','));
        }
        std::function<void(int)> cut;
        if (run->flavor() == tp::db::test::Flavor::SQLite) {
            // The file may grow by a few pages only: the disk is full after a few records.
            const QStringList pages = tp::db::test::QueryRows(run->destConnection(), "PRAGMA page_count");
            run->execDest(QStringLiteral("PRAGMA max_page_count = %1").arg(pages.value(0).toInt() + 3));
        } else {
            // Another session ends the destination's session after the first ten records.
            const bool pg = run->flavor() == tp::db::test::Flavor::PostgreSQL;
            // The id is read on the destination connection itself, the session that another
            // connection then ends.
            const QString pid = tp::db::test::QueryRows(run->destConnection(), pg ? "SELECT pg_backend_pid()"
                                                                                  : "SELECT CONNECTION_ID()")
                                    .value(0);
            // Runs at the first progress report only, opening a second connection for the kill; on
            // SQLite cut stays empty and the run has no progress hook.
            cut = [&, pid, pg](int progress) {
                if (progress != 1)
                    return;
                tp::db::Connection killer(run->destConnectionString());
                killer.open();
                killer.execute(pg ? QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)
                                  : QStringLiteral("KILL %1").arg(pid));
            };
        }
        run->run("many_src", type, {"code", "s"}, {"code", ""}, cut);
        const QStringList errors = run->logAt(10);
        // The pass stops at the failure: there is one error line ending in ": Error: Cannot import
        // data." and one non-empty engine message, and Error=1 counts the whole pass rather than
        // each remaining record.
        ASSERT_EQ(errors.size(), 2) << errors.join('\n').toStdString();
        EXPECT_TRUE(errors[0].endsWith(": Error: Cannot import data.")) << errors[0].toStdString();
        EXPECT_FALSE(errors[1].trimmed().isEmpty());
        // What the lost transaction held is counted neither as added nor as updated.
        EXPECT_EQ(run->resultLine(), "#RESULT#: Total=60;Add=0;Edit=0;Same=0;Skip=0;Error=1;Warning=0;");
    }
}

// 9007199254740993 is 2^53+1, which a double cannot hold, and the 30-digit decimal goes into
// NUMERIC(30,10); both must arrive exactly. The dbl values 0.3 and 0.30000000000000004 differ as
// doubles and are updated, while 1e300 equals itself and is left out of record 2's update line.
TEST_P(EnginesAgree, IntegersAndDecimalsGoOverExactlyAndDoublesCompareAsDoubles) {
    // SQLite keeps a decimal of more than 15 digits only in a column of text affinity.
    run->execSource(
        "CREATE TABLE num_src (id INTEGER, big INTEGER, amt NUMERIC TEXT(30,10), dbl DOUBLE PRECISION)");
    run->execSource("INSERT INTO num_src VALUES (1, 1000000000001, '12345678901234567890.1234567890', "
                    "0.30000000000000004), (2, 9007199254740993, '-0.0000000001', 1e300)");
    const bool sqlite = run->flavor() == tp::db::test::Flavor::SQLite;
    run->execDest(
        QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, big BIGINT, amt %2, dbl DOUBLE PRECISION)")
            .arg(run->table(), sqlite ? "NUMERIC TEXT(30,10)" : "NUMERIC(30,10)"));
    run->execDest("INSERT INTO %1 VALUES (1, 1000000000000, 1, 0.3), (2, 1, 2, 1e300)");
    const QStringList fields{"id", "big", "amt", "dbl"};
    run->run("num_src", itUpdateFound, fields, {"id", "", "", ""});
    EXPECT_EQ(run->resultLine(), "#RESULT#: Total=2;Add=0;Edit=2;Same=0;Skip=0;Error=0;Warning=0;");
    EXPECT_EQ(run->rows("id"),
              (QStringList{"1|1000000000001|12345678901234567890.123456789|0.30000000000000004",
                           "2|9007199254740993|-0.0000000001|1e+300"}));
    EXPECT_EQ(run->logAt(7).value(0),
              "Record: id = 1\r\nUpdated values: big: 1000000000000 => 1000000000001; amt: 1 => "
              "12345678901234567890.123456789; dbl: 0.3 => 0.30000000000000004; \r\n"
              "Record: id = 2\r\nUpdated values: big: 1 => 9007199254740993; amt: 2 => -0.0000000001; \r\n");
    // A second run reads back what the first wrote and finds each value equal, so both records
    // count as Same.
    run->run("num_src", itUpdateFound, fields, {"id", "", "", ""});
    EXPECT_EQ(run->resultLine(), "#RESULT#: Total=2;Add=0;Edit=0;Same=2;Skip=0;Error=0;Warning=0;");
}

// The destination holds a1, b2 and c3, and the source gives a1, b20, c3, d4 and b21. a and c are
// Same, d is added, and b is edited twice, from 2 to 20 and then from 20 to 21, so the second b
// finds the row as the first left it.
TEST_P(EnginesAgree, UpdatesOfATableWithoutKeyAgreeAndSayOnceWhereTheyScanIt) {
    run->execSource("CREATE TABLE nokey_src (code TEXT, n INTEGER)");
    run->execSource("INSERT INTO nokey_src VALUES ('a', 1), ('b', 20), ('c', 3), ('d', 4), ('b', 21)");
    // SQLite finds each row by its rowid; the servers find it by all former values and say so once.
    const int scanLines = run->flavor() == tp::db::test::Flavor::SQLite ? 0 : 1;
    for (const char* key : {"", " PRIMARY KEY"}) {
        SCOPED_TRACE(key);
        run->execDest("DROP TABLE IF EXISTS %1");
        run->execDest(
            QStringLiteral("CREATE TABLE %1 (code VARCHAR(10)%2, n INTEGER)").arg(run->table(), key));
        run->execDest("INSERT INTO %1 VALUES ('a', 1), ('b', 2), ('c', 3)");
        run->run("nokey_src", itUpdateAndAdd, {"code", "n"}, {"code", ""});
        EXPECT_EQ(run->resultLine(), "#RESULT#: Total=5;Add=1;Edit=2;Same=2;Skip=0;Error=0;Warning=0;");
        EXPECT_EQ(run->rows("code"), (QStringList{"a|1", "b|21", "c|3", "d|4"}));
        EXPECT_EQ(run->logAt(7).value(0), "Record: code = b\r\nUpdated values: n: 2 => 20; \r\n"
                                          "Record: code = b\r\nUpdated values: n: 20 => 21; \r\n");
        const QStringList scans = run->logAt(9).filter("has no primary key");
        // With a primary key no advice line is expected; without one, there is one line on the
        // servers and none on SQLite.
        ASSERT_EQ(scans.size(), *key ? 0 : scanLines) << run->logAt(9).join('\n').toStdString();
        const QString advice = QStringLiteral(
            ": Table \"%1\" has no primary key: each update finds its row by all its former values, which "
            "makes the database read the whole table for every record. Add a primary key to the table to "
            "make "
            "updates fast.");
        for (const QString& line : scans)
            EXPECT_TRUE(line.endsWith(advice.arg(run->table()))) << line.toStdString();
        EXPECT_TRUE(run->logAt(10).isEmpty()) << run->logAt(10).join('\n').toStdString();
    }
}

// Each text equals its field after conversion: 1.50 is 1.5, 007 is 7, 02.01.2024 is read as 2
// January 2024 and abc matches the CHAR(5) value. So the record is Same with an empty update log,
// and the second pass shows the first wrote nothing.
TEST_P(EnginesAgree, ATextEqualToTheFieldsValueAfterConversionIsNoEdit) {
    run->execSource("CREATE TABLE conv_src (id INTEGER, num TEXT, i TEXT, d TEXT, c TEXT)");
    run->execSource("INSERT INTO conv_src VALUES (1, '1.50', '007', '02.01.2024', 'abc')");
    run->execDest(
        "CREATE TABLE %1 (id INTEGER PRIMARY KEY, num NUMERIC(10,2), i INTEGER, d DATE, c CHAR(5))");
    run->execDest("INSERT INTO %1 VALUES (1, 1.5, 7, '2024-01-02', 'abc')");
    for (int pass = 0; pass < 2; ++pass) {
        run->run("conv_src", itUpdateFound, {"id", "num", "i", "d", "c"}, {"id", "", "", "", ""});
        EXPECT_EQ(run->resultLine(), "#RESULT#: Total=1;Add=0;Edit=0;Same=1;Skip=0;Error=0;Warning=0;");
        EXPECT_EQ(run->logAt(7).value(0), "");
    }
}

// VARCHAR(5) counts characters: ab plus three emoji is five and fits, while abc plus three is six
// and loses the last emoji. Each emoji takes two UTF-16 units and four UTF-8 bytes, so a cut by
// either unit would keep fewer characters or split one.
TEST_P(EnginesAgree, ATextIsCutToTheFieldSizeByCharacters) {
    run->execSource("CREATE TABLE cut_src (id INTEGER, s TEXT)");
    run->execSource(QString::fromUtf8("INSERT INTO cut_src VALUES (1, 'ab\U0001F600\U0001F600\U0001F600'), "
                                      "(2, 'abc\U0001F600\U0001F600\U0001F600')"));
    // On the MySQL flavor the table is declared utf8mb4 so four-byte characters can be stored.
    const bool mysql = run->flavor() == tp::db::test::Flavor::MySQL;
    run->execDest(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, s VARCHAR(5))%2")
                      .arg(run->table(), mysql ? " CHARACTER SET utf8mb4" : ""));
    run->run("cut_src", itAddAll, {"id", "s"}, {});
    EXPECT_EQ(run->resultLine(), "#RESULT#: Total=2;Add=2;Edit=0;Same=0;Skip=0;Error=0;Warning=0;");
    EXPECT_EQ(run->rows("id"), (QStringList{QString::fromUtf8("1|ab\U0001F600\U0001F600\U0001F600"),
                                            QString::fromUtf8("2|abc\U0001F600\U0001F600")}));
}

// The bracketed SQLite names use ]] for ], so the source is odd]src with columns a]b and c "d`.
// The definition names them bare and the engine must quote them for the destination; k1 is found
// and edited from 5 to 1, and k2 is added.
TEST_P(EnginesAgree, NamesAreQuotedByTheEnginesOwnRule) {
    run->execSource("CREATE TABLE [odd]]src] ([a]]b] TEXT, [c \"d`] INTEGER)");
    run->execSource("INSERT INTO [odd]]src] VALUES ('k1', 1), ('k2', 2)");
    run->execDest("CREATE TABLE [%1] ([a]]b] VARCHAR(10) PRIMARY KEY, [c \"d`] INTEGER)");
    run->execDest("INSERT INTO [%1] VALUES ('k1', 5)");
    run->run("[odd]]src]", itUpdateAndAdd, {"a]b", "c \"d`"}, {"a]b", ""});
    EXPECT_EQ(run->resultLine(), "#RESULT#: Total=2;Add=1;Edit=1;Same=0;Skip=0;Error=0;Warning=0;");
    EXPECT_TRUE(run->logAt(10).isEmpty()) << run->logAt(10).join('\n').toStdString();
    // Ordering by 1 sorts on the first column, whatever its name.
    EXPECT_EQ(run->rows("1"), (QStringList{"k1|1", "k2|2"}));
}

// TZ is set for the test and restored by the scope guard, which unsets it again if it was unset
// before; tzset makes the C library read the change.
TEST_P(EnginesAgree, WallClockTimesNeverPassThroughTheLocalZone) {
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Prague");
    tzset();
    auto restore = qScopeGuard([&] {
        zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
        tzset();
    });
    run->execSource("CREATE TABLE ts_src (id INTEGER, ts DATETIME)");
    // 02:30 on 2024-03-31 does not exist in Prague: the clocks jump from 02:00 to 03:00.
    run->execSource("INSERT INTO ts_src VALUES (1, '2024-03-31 02:30:00'), (2, '2024-07-01 12:00:00.250')");
    const bool pg = run->flavor() == tp::db::test::Flavor::PostgreSQL;
    QStringList fields{"id", "ts"};
    if (pg) {
        // A moment (timestamptz) too, with the server in UTC and the runner in Prague.
        run->execDest("CREATE TABLE %1 (id INTEGER PRIMARY KEY, ts TIMESTAMP(3), tz TIMESTAMPTZ(3))");
        // The source ts is listed twice, feeding both ts and the third column tz.
        fields << "ts";
    } else {
        run->execDest("CREATE TABLE %1 (id INTEGER PRIMARY KEY, ts DATETIME(3))");
    }
    run->run("ts_src", itAddAll, fields, {});
    EXPECT_EQ(run->resultLine(), "#RESULT#: Total=2;Add=2;Edit=0;Same=0;Skip=0;Error=0;Warning=0;");
    // Only PostgreSQL has the third column, which shows the same wall-clock text.
    const QString extra1 = pg ? "|2024-03-31 02:30:00" : "";
    const QString extra2 = pg ? "|2024-07-01 12:00:00.250" : "";
    EXPECT_EQ(run->rows("id"),
              (QStringList{"1|2024-03-31 02:30:00" + extra1, "2|2024-07-01 12:00:00.250" + extra2}));
    // Reading back and comparing gives Same=2, so no value was shifted on the way in or out.
    run->run("ts_src", itUpdateFound, fields, {"id", "", ""});
    EXPECT_EQ(run->resultLine(), "#RESULT#: Total=2;Add=0;Edit=0;Same=2;Skip=0;Error=0;Warning=0;");
    EXPECT_TRUE(run->logAt(10).isEmpty()) << run->logAt(10).join('\n').toStdString();
}

// Each test runs once for every name in kEngines.
INSTANTIATE_TEST_SUITE_P(Engines, EnginesAgree, ::testing::ValuesIn(kEngines));

} // namespace
