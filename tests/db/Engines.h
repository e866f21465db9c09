#pragma once
// The engines the dataset tests run on, each with a connection string to a scratch database and the DDL
// flavour of its engine. Server engines are skipped when the test servers are not running.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace tp::db {
class Connection;
}

namespace tp::db::test {

enum class Flavor { SQLite, PostgreSQL, MySQL };

struct EngineSpec {
    QString name;
    Flavor flavor;
};

std::vector<EngineSpec> AllEngines();

// A scratch database of one engine for one test: its connection string, or a reason to skip.
class EngineScratch {
public:
    explicit EngineScratch(const EngineSpec& spec);
    QString connectionString() const { return m_connectionString; }
    QString skipReason() const { return m_skip; }
    Flavor flavor() const { return m_flavor; }
    // A table name unique to this run.
    QString tableName(const QString& stem) const;
    // The DDL type names of the engine.
    QString autoIdColumn() const;
    QString timestampType() const;

private:
    Flavor m_flavor;
    QString m_connectionString;
    QString m_skip;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Connection strings of the test servers, or empty when they are not running.
QString PostgresConnectionString();
QString MysqlConnectionString();
// Points unixODBC at the project's driver list for the tests.
void UseTestOdbcDrivers();
// The rows of a query, each as its values as text joined by "|" ("<null>" for a null).
QStringList QueryRows(Connection& con, const QString& sql);

} // namespace tp::db::test
