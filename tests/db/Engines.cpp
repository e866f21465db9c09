/*
 * Builds, for each of five named engine entries, either the connection string of a scratch
 * database or the reason its test must be skipped. The SQLite entries put a file in a temporary
 * directory that the EngineScratch object owns. The server entries take host, port, database, user
 * and password from TALLYPORT_TEST_* environment variables, and treat an empty port as a sign that
 * the server is down. The ODBC entries first point the ODBC configuration at the project's test
 * directory. Helpers give per-flavour DDL type names and random table names, and QueryRows turns a
 * result set into text rows that are easy to compare.
 */
#include "Engines.h"

#include "Connection.h"
#include "QueryDataSet.h"

#include "TestSupport.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace tp::db::test {

namespace {

// Reads an environment variable as text in the local 8-bit encoding. An unset variable gives an
// empty string, which the callers treat as "server not configured".
QString Env(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name));
}

} // namespace

// MariaDB is tested with the MySQL DDL flavour, and each ODBC entry shares the flavour of the
// engine behind its driver. These names are the ones the EngineScratch constructor compares
// against.
std::vector<EngineSpec> AllEngines() {
    return {{QStringLiteral("SQLite"), Flavor::SQLite},
            {QStringLiteral("PostgreSQL"), Flavor::PostgreSQL},
            {QStringLiteral("MariaDB"), Flavor::MySQL},
            {QStringLiteral("OdbcSQLite"), Flavor::SQLite},
            {QStringLiteral("OdbcPostgreSQL"), Flavor::PostgreSQL}};
}

QString PostgresConnectionString() {
    // Only the port variable decides whether the server counts as running. The other four are
    // inserted as they are, even when empty.
    if (Env("TALLYPORT_TEST_PG_PORT").isEmpty())
        return {};
    return QStringLiteral("Provider=PostgreSQL;Server=%1;Port=%2;Database=%3;User ID=%4;Password=%5")
        .arg(Env("TALLYPORT_TEST_PG_HOST"), Env("TALLYPORT_TEST_PG_PORT"), Env("TALLYPORT_TEST_PG_DATABASE"),
             Env("TALLYPORT_TEST_PG_USER"), Env("TALLYPORT_TEST_PG_PASSWORD"));
}

QString MysqlConnectionString() {
    if (Env("TALLYPORT_TEST_MYSQL_PORT").isEmpty())
        return {};
    return QStringLiteral("Provider=MariaDB;Server=%1;Port=%2;Database=%3;User ID=%4;Password=%5")
        .arg(Env("TALLYPORT_TEST_MYSQL_HOST"), Env("TALLYPORT_TEST_MYSQL_PORT"),
             Env("TALLYPORT_TEST_MYSQL_DATABASE"), Env("TALLYPORT_TEST_MYSQL_USER"),
             Env("TALLYPORT_TEST_MYSQL_PASSWORD"));
}

// Sets process-wide environment variables, so it must run before an ODBC connection is opened, and
// it affects every later ODBC connection in the process.
void UseTestOdbcDrivers() {
    const QString dir = tp::test::SourceDir() + QStringLiteral("/tests/db/odbc");
    qputenv("ODBCSYSINI", dir.toLocal8Bit());
    qputenv("ODBCINI", (dir + QStringLiteral("/odbc.ini")).toLocal8Bit());
}

EngineScratch::EngineScratch(const EngineSpec& spec) : m_flavor(spec.flavor) {
    // The %2 placeholder survives this first arg() and is filled later with the variable infix,
    // e.g. "PG" gives "...sets TALLYPORT_TEST_PG_*); skipped".
    const QString skipServer = QStringLiteral("%1 test server not running (scripts/test-servers.sh sets "
                                              "TALLYPORT_TEST_%2_*); skipped")
                                   .arg(spec.name);
    if (spec.name == QLatin1String("SQLite") || spec.name == QLatin1String("OdbcSQLite")) {
        // The database file lives inside a directory owned by this object, so it goes away when
        // the scratch object is destroyed.
        m_dir = std::make_unique<QTemporaryDir>();
        const QString file = m_dir->filePath(QStringLiteral("test.sqlite"));
        if (spec.name == QLatin1String("SQLite")) {
            m_connectionString = QStringLiteral("Provider=SQLite;Data Source=%1").arg(file);
        } else {
            UseTestOdbcDrivers();
            m_connectionString = QStringLiteral("Driver=SQLite3;Database=%1").arg(file);
        }
    } else if (spec.name == QLatin1String("PostgreSQL")) {
        m_connectionString = PostgresConnectionString();
        if (m_connectionString.isEmpty())
            m_skip = skipServer.arg(QStringLiteral("PG"));
    } else if (spec.name == QLatin1String("MariaDB")) {
        m_connectionString = MysqlConnectionString();
        if (m_connectionString.isEmpty())
            m_skip = skipServer.arg(QStringLiteral("MYSQL"));
    } else if (spec.name == QLatin1String("OdbcPostgreSQL")) {
        // The ODBC string uses its own keys (Driver, UID, PWD), so it is built here, while the
        // same port check decides skipping.
        if (Env("TALLYPORT_TEST_PG_PORT").isEmpty()) {
            m_skip = skipServer.arg(QStringLiteral("PG"));
        } else {
            UseTestOdbcDrivers();
            m_connectionString =
                QStringLiteral("Provider=MSDASQL;Driver={PostgreSQL Unicode};Server=%1;Port=%2;"
                               "Database=%3;UID=%4;PWD=%5")
                    .arg(Env("TALLYPORT_TEST_PG_HOST"), Env("TALLYPORT_TEST_PG_PORT"),
                         Env("TALLYPORT_TEST_PG_DATABASE"), Env("TALLYPORT_TEST_PG_USER"),
                         Env("TALLYPORT_TEST_PG_PASSWORD"));
        }
    }
}

// Walks the result from the first row until eof. For example, a row (1, NULL, 'x') becomes
// "1|<null>|x", and an empty result gives an empty list.
QStringList QueryRows(Connection& con, const QString& sql) {
    QueryDataSet q(&con);
    q.setSql(sql);
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next()) {
        QStringList values;
        for (int i = 0; i < q.fieldCount(); ++i)
            values << (q.field(i)->isNull() ? QStringLiteral("<null>") : q.field(i)->asString());
        out << values.join(u'|');
    }
    return out;
}

QString EngineScratch::tableName(const QString& stem) const {
    // Appends a random number in [0, 2^30) to the stem, e.g. "items" may give "items_51234", so
    // repeated runs against a shared server database get fresh names.
    return QStringLiteral("%1_%2").arg(stem).arg(QRandomGenerator::global()->bounded(1u << 30));
}

QString EngineScratch::autoIdColumn() const {
    switch (m_flavor) {
    case Flavor::SQLite:
        return QStringLiteral("INTEGER PRIMARY KEY");
    case Flavor::PostgreSQL:
        return QStringLiteral("SERIAL PRIMARY KEY");
    case Flavor::MySQL:
        return QStringLiteral("INT AUTO_INCREMENT PRIMARY KEY");
    }
    // Reached only for a value outside the three enumerators, in which case the empty string goes
    // into the DDL as is.
    return {};
}

QString EngineScratch::timestampType() const {
    // Only PostgreSQL gets TIMESTAMP; SQLite and MySQL both get DATETIME.
    return m_flavor == Flavor::PostgreSQL ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATETIME");
}

} // namespace tp::db::test
