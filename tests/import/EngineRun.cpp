/*
 * Runs one import into a destination table on a chosen engine, with the source in an
 * EngineFixture's SQLite database. The constructor takes a unique table name from the scratch and
 * connects only when the scratch gives no skip reason, so callers must check skipReason first. run
 * and runFrom build the definition through the fixture, and runDefinition reopens the destination,
 * clears log and records every message of RunImportBatch.
 */
#include "EngineRun.h"

#include "Field.h"

namespace tp::import::test {

namespace {

// A name missing from AllEngines falls back to a SQLite spec under that name.
db::test::EngineSpec SpecOf(const QString& engine) {
    for (const db::test::EngineSpec& spec : db::test::AllEngines()) {
        if (spec.name == engine)
            return spec;
    }
    return {engine, db::test::Flavor::SQLite};
}

} // namespace

EngineRun::EngineRun(const QString& engine) : m_scratch(SpecOf(engine)) {
    m_table = m_scratch.tableName(QStringLiteral("dest"));
    if (!m_scratch.skipReason().isEmpty())
        return;
    m_con = std::make_unique<db::Connection>(m_scratch.connectionString());
    m_con->open();
    m_dest = std::make_unique<db::QueryDataSet>(m_con.get());
}

void EngineRun::execDest(const QString& sql) {
    m_con->execute(sql.contains(QLatin1String("%1")) ? sql.arg(m_table) : sql);
}

db::QueryDataSet& EngineRun::openDest() {
    m_dest->close();
    m_dest->setSql(QStringLiteral("SELECT * FROM %1").arg(m_table));
    m_dest->open();
    return *m_dest;
}

bool EngineRun::run(const QString& sourceTable, int type, const QStringList& importFields,
                    const QStringList& compareFields, const std::function<void(int)>& onProgress) {
    return runDefinition(m_source.definition(sourceTable, type, importFields, compareFields), onProgress);
}

// Only the ConnectionString and SelectCmd lines are replaced; TableName stays sourceTable.
bool EngineRun::runFrom(const QString& connectionString, const QString& sourceTable, const QString& selectCmd,
                        int type, const QStringList& importFields, const QStringList& compareFields) {
    QStringList definition = m_source.definition(sourceTable, type, importFields, compareFields);
    for (QString& line : definition) {
        if (line.startsWith(QLatin1String("ConnectionString=")))
            line = QStringLiteral("ConnectionString=") + connectionString;
        else if (line.startsWith(QLatin1String("SelectCmd=")))
            line = QStringLiteral("SelectCmd=") + selectCmd;
    }
    return runDefinition(definition, {});
}

bool EngineRun::runDefinition(QStringList definition, const std::function<void(int)>& onProgress) {
    // Reopening first lets the dataset see a table that the test dropped and recreated since the
    // last run.
    openDest();
    log.clear();
    int progress = 0;
    return RunImportBatch(
        m_dest.get(), nullptr,
        [&](const QString& text, int level, bool&) {
            log.push_back({text, level});
            if (level == 2 && text != QLatin1String("0") && onProgress)
                onProgress(++progress);
        },
        definition);
}

QStringList EngineRun::logAt(int level) const {
    QStringList out;
    for (const LogEntry& e : log) {
        if (e.level == level)
            out << e.text;
    }
    return out;
}

// Returns the first level-6 message, or an empty string when the run logged none.
QString EngineRun::resultLine() const {
    const QStringList lines = logAt(6);
    return lines.isEmpty() ? QString() : lines.front();
}

QStringList EngineRun::rows(const QString& orderBy) const {
    db::Connection con(m_scratch.connectionString());
    con.open();
    return db::test::QueryRows(con, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(m_table, orderBy));
}

} // namespace tp::import::test
