/*
 * Backs the import tests with a scratch SQLite database in a temporary directory. One kept
 * connection runs setup SQL and carries the destination dataset, while rows opens its own
 * connection to read results. definition writes a definition in the layout the engine itself
 * stores, and runBatch feeds it to RunImportBatch, recording each callback message in log for
 * logAt to filter. Tables must be created with exec before openDest selects from them.
 */
#include "EngineFixture.h"

#include "Field.h"

namespace tp::import::test {

// m_dir is declared before m_con and m_dest, so the directory exists when connectionString is
// built here and is removed only after the dataset and connection are destroyed.
EngineFixture::EngineFixture() {
    m_con = std::make_unique<db::Connection>(connectionString());
    m_con->open();
    m_dest = std::make_unique<db::QueryDataSet>(m_con.get());
}

QString EngineFixture::connectionString() const {
    return QStringLiteral("Provider=SQLite;Data Source=%1").arg(m_dir.filePath(QStringLiteral("data.db")));
}

void EngineFixture::exec(const QString& sql) {
    m_con->execute(sql);
}

db::QueryDataSet& EngineFixture::openDest(const QString& table) {
    m_dest->close();
    m_dest->setSql(QStringLiteral("SELECT * FROM %1").arg(table));
    m_dest->open();
    return *m_dest;
}

// Each row becomes its cells joined by |, with a null cell written as NULL: a row ('A1', null)
// reads A1|NULL.
QStringList EngineFixture::rows(const QString& sql) const {
    db::Connection con(connectionString());
    con.open();
    db::QueryDataSet ds(&con);
    ds.setSql(sql);
    ds.open();
    QStringList out;
    for (ds.first(); !ds.eof(); ds.next()) {
        QStringList cells;
        for (int i = 0; i < ds.fieldCount(); ++i)
            cells << (ds.field(i)->isNull() ? QStringLiteral("NULL") : ds.field(i)->asString());
        out << cells.join(u'|');
    }
    return out;
}

// Sections follow the order of a first store, and each section ends with a blank line.
// compareFields may be shorter than importFields: value(i) then gives an empty string and the row
// is written as Text=.
QStringList EngineFixture::definition(const QString& sourceTable, int type, const QStringList& importFields,
                                      const QStringList& compareFields, const QStringList& fixedValues,
                                      const QStringList& calculations, bool useValAddOnly) const {
    QStringList lines{"[xLoadwellForm.rgTyp]", QStringLiteral("ItemIndex=%1").arg(type), "",
                      "[xLoadwellForm.mVal]", QStringLiteral("ItemsCount=%1").arg(fixedValues.size())};
    for (qsizetype i = 0; i < fixedValues.size(); ++i)
        lines << QStringLiteral("Item%1=%2").arg(i).arg(fixedValues[i]);
    lines << ""
          << "[xLoadwellForm.chUseValAddOnly]" << QStringLiteral("State=%1").arg(useValAddOnly ? 1 : 0) << "";
    lines << "[xLoadwellForm.mCalc]" << QStringLiteral("ItemsCount=%1").arg(calculations.size());
    for (qsizetype i = 0; i < calculations.size(); ++i)
        lines << QStringLiteral("Item%1=%2").arg(i).arg(calculations[i]);
    lines << "";
    for (qsizetype i = 0; i < importFields.size(); ++i) {
        lines << QStringLiteral("[xLoadwellForm.sb1cb%1_nostore]").arg(i) << "Text=" + importFields[i] << "";
        lines << QStringLiteral("[xLoadwellForm.sb2cb%1_nostore]").arg(i) << "Text=" + compareFields.value(i)
              << "";
    }
    lines << "[xLoadwellForm]"
          << "Filter="
          << "Filtered=0"
          << "";
    lines << "[SourceData]"
          << "ConnectionString=" + connectionString() << "TableName=" + sourceTable
          << QStringLiteral("SelectCmd=SELECT * FROM %1 WHERE 1=1").arg(sourceTable) << "";
    return lines;
}

bool EngineFixture::runBatch(QStringList definition, int abortAfterProgress) {
    log.clear();
    int progress = 0;
    return RunImportBatch(
        m_dest.get(), nullptr,
        [&](const QString& text, int level, bool& aborted) {
            log.push_back({text, level});
            // Only level-2 messages other than 0 count as progress. With the default of -1 the
            // count, which starts at 1, never matches, so the run is not aborted.
            if (level == 2 && text != QLatin1String("0") && ++progress == abortAfterProgress)
                aborted = true;
        },
        definition);
}

QStringList EngineFixture::logAt(int level) const {
    QStringList out;
    for (const LogEntry& e : log) {
        if (e.level == level)
            out << e.text;
    }
    return out;
}

} // namespace tp::import::test
