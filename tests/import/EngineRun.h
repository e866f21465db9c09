#pragma once
// An import into a destination table on one engine (SQLite, PostgreSQL, MariaDB) from a source table of a
// scratch SQLite database, run in batch mode with the log kept; server engines skip when their test server
// is not running.

#include "Connection.h"
#include "EngineFixture.h"
#include "Engines.h"
#include "QueryDataSet.h"

#include <functional>
#include <memory>

namespace tp::import::test {

class EngineRun {
public:
    explicit EngineRun(const QString& engine);
    QString skipReason() const { return m_scratch.skipReason(); }
    db::test::Flavor flavor() const { return m_scratch.flavor(); }
    // A table name unique to this run.
    QString table() const { return m_table; }

    // Runs DDL or DML on the destination's engine; "%1" stands for the table name.
    void execDest(const QString& sql);
    // Runs SQL on the SQLite source database.
    void execSource(const QString& sql) { m_source.exec(sql); }
    // Opens the destination dataset on the table.
    db::QueryDataSet& openDest();
    db::Connection& destConnection() { return *m_con; }
    QString destConnectionString() const { return m_scratch.connectionString(); }

    // Runs an import of the source table into the destination; the log of the run is kept in log.
    // onProgress runs at each progress report of the pass (its count from 1).
    bool run(const QString& sourceTable, int type, const QStringList& importFields,
             const QStringList& compareFields, const std::function<void(int)>& onProgress = {});
    // The same from another source: a connection string, its table and the statement.
    bool runFrom(const QString& connectionString, const QString& sourceTable, const QString& selectCmd,
                 int type, const QStringList& importFields, const QStringList& compareFields);
    std::vector<LogEntry> log;
    QStringList logAt(int level) const;
    QString resultLine() const;
    // The destination's rows in order, as "a|b|c" ("<null>" for null), read through a fresh connection.
    QStringList rows(const QString& orderBy) const;

private:
    db::test::EngineScratch m_scratch;
    QString m_table;
    EngineFixture m_source;
    std::unique_ptr<db::Connection> m_con;
    std::unique_ptr<db::QueryDataSet> m_dest;
    bool runDefinition(QStringList definition, const std::function<void(int)>& onProgress);
};

// The engines every exact-value case runs on.
inline const char* const kEngines[] = {"SQLite", "PostgreSQL", "MariaDB"};

} // namespace tp::import::test
