#pragma once
// A scratch SQLite database with a source and a destination table, the destination dataset, and the log
// that the engine's callback receives.

#include "Connection.h"
#include "QueryDataSet.h"
#include "xLoadwell.h"

#include <QTemporaryDir>
#include <memory>
#include <utility>
#include <vector>

namespace tp::import::test {

struct LogEntry {
    QString text;
    int level;
};

class EngineFixture {
public:
    EngineFixture();
    QString connectionString() const;
    void exec(const QString& sql);
    // Opens the destination dataset on "SELECT * FROM table".
    db::QueryDataSet& openDest(const QString& table);
    db::QueryDataSet& dest() { return *m_dest; }
    // Reads rows of a table through a fresh connection, each row as "a|b|c" (null as "NULL").
    QStringList rows(const QString& sql) const;

    // A definition for the source table: lines as a user writes them.
    QStringList definition(const QString& sourceTable, int type, const QStringList& importFields,
                           const QStringList& compareFields, const QStringList& fixedValues = {},
                           const QStringList& calculations = {}, bool useValAddOnly = true) const;

    // Runs the definition in batch mode and keeps the log.
    bool runBatch(QStringList definition, int abortAfterProgress = -1);
    std::vector<LogEntry> log;
    QStringList logAt(int level) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_con;
    std::unique_ptr<db::QueryDataSet> m_dest;
};

} // namespace tp::import::test
