// Column types of the server engines that reach the dataset as the server holds them.

#include "Connection.h"
#include "Engines.h"
#include "QueryDataSet.h"

#include <QScopeGuard>
#include <gtest/gtest.h>
#include <time.h>

using namespace tp::db;
using namespace tp::db::test;

namespace {

TEST(ServerTypes, MariaDbUnsignedBigintsAndBitsReadAsTheirNumbers) {
    const QString cs = MysqlConnectionString();
    if (cs.isEmpty())
        GTEST_SKIP() << "MariaDB test server not running (scripts/test-servers.sh); skipped";
    Connection con(cs);
    con.open();
    const QString table = EngineScratch({QStringLiteral("MariaDB"), Flavor::MySQL}).tableName("types");
    con.execute(
        QStringLiteral("CREATE TABLE %1 (u BIGINT UNSIGNED, b8 BIT(8), b1 BIT(1), b64 BIT(64))").arg(table));
    con.execute(QStringLiteral("INSERT INTO %1 VALUES (18446744073709551615, b'00000101', b'0', "
                               "72623859790382856), "
                               "(9223372036854775808, b'01111111', b'1', b'1')")
                    .arg(table));
    EXPECT_EQ(
        QueryRows(con, QStringLiteral("SELECT * FROM %1").arg(table)),
        (QStringList{"18446744073709551615|5|False|72623859790382856", "9223372036854775808|127|True|1"}));
    // Bytes that are no UTF-8 (the driver passes BIT values on as UTF-8 text) read exactly too.
    con.execute(QStringLiteral("UPDATE %1 SET b8 = b'11111111', b64 = 18446744073709551615").arg(table));
    EXPECT_EQ(QueryRows(con, QStringLiteral("SELECT b8, b64 FROM %1").arg(table)),
              (QStringList{"255|18446744073709551615", "255|18446744073709551615"}));
    con.execute(QStringLiteral("DROP TABLE %1").arg(table));
}

TEST(ServerTypes, PostgresMomentsReadAsTheSessionWritesThemWhateverTheLocalZone) {
    const QString cs = PostgresConnectionString();
    if (cs.isEmpty())
        GTEST_SKIP() << "PostgreSQL test server not running (scripts/test-servers.sh); skipped";
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Prague");
    tzset();
    auto restore = qScopeGuard([&] {
        zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
        tzset();
    });
    Connection con(cs);
    con.open();
    // The moment as the server writes it in its session's zone (the test server runs in UTC).
    EXPECT_EQ(QueryRows(con, QStringLiteral("SELECT x, to_char(x, 'YYYY-MM-DD HH24:MI:SS'), "
                                            "TIMESTAMP '2024-03-31 02:30:00.125', CAST('ab' AS CHAR(5)) "
                                            "FROM (SELECT TIMESTAMPTZ '2024-01-15 10:00:00+00' AS x) s")),
              QStringList{"2024-01-15 10:00:00|2024-01-15 10:00:00|2024-03-31 02:30:00.125|ab"});
}

} // namespace
