// A server that falls silent in the middle of a load (frozen, or a network that drops everything) ends the
// waiting command within the command time-out and a grace period, with one error that says the connection is
// gone, instead of waiting without end.

#include "CommandWatchdog.h"
#include "Connection.h"
#include "DbError.h"
#include "Engines.h"
#include "QueryDataSet.h"
#include "SilentProxy.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace tp::db;

namespace {

// Settings of one server engine read from the environment; host and port are where the proxy
// forwards to.
struct Server {
    const char* name;
    QString connectionString; // empty when the test server is not running
    QByteArray host;
    int port;
};

// qEnvironmentVariableIntValue gives 0 for an unset or non-numeric port.
std::vector<Server> Servers() {
    return {{"PostgreSQL", test::PostgresConnectionString(), qgetenv("TALLYPORT_TEST_PG_HOST"),
             qEnvironmentVariableIntValue("TALLYPORT_TEST_PG_PORT")},
            {"MariaDB", test::MysqlConnectionString(), qgetenv("TALLYPORT_TEST_MYSQL_HOST"),
             qEnvironmentVariableIntValue("TALLYPORT_TEST_MYSQL_PORT")}};
}

// Swaps the text "Port=<serverPort>" for "Port=<port>", e.g. Port=3306 becomes Port=41000 for a
// proxy on 41000; a string that spells the port any other way is left unchanged and bypasses the
// proxy.
QString ThroughPort(QString connectionString, int port, int serverPort) {
    return connectionString.replace(QStringLiteral("Port=%1").arg(serverPort),
                                    QStringLiteral("Port=%1").arg(port));
}

// What the load is doing when the server falls silent.
struct Step {
    const char* name;
    bool postgresOnly;
    std::function<void(Connection&, const QString& table)> run;
};

// Each step runs inside a transaction that already holds one inserted row, so its first command is
// the first one the silent proxy leaves unanswered.
const Step kSteps[] = {
    {"a statement", false,
     [](Connection& con, const QString& table) { con.execute("INSERT INTO " + table + " VALUES (2)"); }},
    {"a commit", false, [](Connection& con, const QString&) { con.commit(); }},
    {"a batch of new records", true,
     [](Connection& con, const QString& table) {
         QueryDataSet ds(&con);
         ds.setSql("SELECT * FROM " + table);
         ds.open();
         ds.setBatchedAppends(true);
         // Ten records, k = 10 to 19, are appended and posted before the flush; a
         // DbConnectionError from any of these calls ends the step.
         for (int k = 10; k < 20; ++k) {
             ds.append();
             ds.fieldByName("k").setAsInteger(k);
             ds.post();
         }
         ds.flushAppends();
     }},
};

} // namespace

TEST(SilentServer, TheWaitingCommandEndsWithinItsTimeOutAndAGracePeriod) {
    // One second, so an error is expected after at least 1000 ms and before (1 +
    // kSilentServerGrace + 4) seconds.
    constexpr int kCommandTimeout = 1;
    int tried = 0;
    for (const Server& server : Servers()) {
        if (server.connectionString.isEmpty())
            continue;
        // The current time in milliseconds, taken modulo 100000000, keeps table names of separate
        // runs apart.
        const QString table =
            QStringLiteral("silent_%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000000);
        // A direct connection, not through a proxy, creates, counts and drops the table.
        Connection direct(server.connectionString);
        direct.open();
        direct.execute("CREATE TABLE " + table + " (k INTEGER PRIMARY KEY)");
        for (const Step& step : kSteps) {
            if (step.postgresOnly && QLatin1String(server.name) != QLatin1String("PostgreSQL"))
                continue;
            SCOPED_TRACE(std::string(server.name) + ", during " + step.name);
            ++tried;
            // Each step gets a new proxy; con is declared after it, so con is destroyed first and
            // the proxy's thread is joined afterwards.
            test::SilentProxy proxy(server.host.constData(), server.port);
            Connection con(ThroughPort(server.connectionString, proxy.port(), server.port));
            con.setCommandTimeout(kCommandTimeout);
            con.open();
            con.beginTransaction();
            con.execute("INSERT INTO " + table + " VALUES (1)");
            // Falls silent only after the transaction and its first insert went through, so the
            // time measured starts with the step's command.
            proxy.silence();

            QElapsedTimer clock;
            clock.start();
            QString message;
            try {
                step.run(con, table);
                // Reached only when the step returned without throwing.
                ADD_FAILURE() << "the step ended without an error";
            } catch (const DbConnectionError& e) {
                message = QString::fromUtf8(e.what());
            } catch (const std::exception& e) {
                ADD_FAILURE() << "not a lost connection: " << e.what();
            }
            const qint64 waited = clock.elapsed();
            EXPECT_FALSE(message.isEmpty());
            // An error sooner than the command time-out would have come from something other than
            // the time-out.
            EXPECT_GE(waited, kCommandTimeout * 1000);
            EXPECT_LT(waited, (kCommandTimeout + CommandWatchdog::kSilentServerGrace + 4) * 1000)
                << message.toStdString();

            // rollback may throw on the dead connection; rollback and close together must finish
            // within 3 seconds.
            clock.restart();
            try {
                con.rollback();
            } catch (const DbError&) {
                // the connection is gone: nothing to undo
            }
            con.close();
            EXPECT_LT(clock.elapsed(), 3000) << "letting the dead connection go must not wait for the server";
        }
        // A count of 0 shows the server kept none of the rows inserted through silent connections,
        // including the one inserted before each silence.
        EXPECT_EQ(test::QueryRows(direct, "SELECT count(*) FROM " + table), QStringList{"0"})
            << "nothing of the silent transactions is kept";
        direct.execute("DROP TABLE " + table);
    }
    // Skipped only when neither server was running, so no step was tried.
    if (tried == 0)
        GTEST_SKIP()
            << "no PostgreSQL or MariaDB test server (scripts/test-servers.sh sets TALLYPORT_TEST_*)";
}
