/*
 * Collects a whole table from a reader process into a TableData for assertions, and writes fixture
 * files into a temporary folder. ReadTable opens the source, lists its tables, reads one table's
 * columns and then all its rows. It stops at the first failing step and copies that step's error
 * and warnings.
 */
#include "ReaderTestSupport.h"

#include "TestSupport.h"

#include <QDir>

namespace tp::db::readers::test {

QStringList TableData::names() const {
    QStringList n;
    for (const ColumnInfo& c : columns)
        n.append(c.name);
    return n;
}

QList<ColumnType> TableData::types() const {
    QList<ColumnType> t;
    for (const ColumnInfo& c : columns)
        t.append(c.type);
    return t;
}

QVariantList TableData::column(const QString& name) const {
    // indexOf matches the name exactly on a fresh copy of the names. An unknown name gives an
    // empty list, and a row shorter than the columns yields a null QVariant through value().
    const qsizetype i = names().indexOf(name);
    QVariantList values;
    if (i < 0)
        return values;
    for (const QVariantList& r : rows)
        values.append(r.value(i));
    return values;
}

TableData ReadTable(ReaderKind kind, const QString& path, const QString& table,
                    const ReaderOptions& options) {
    TableData d;
    ReaderProcessClient reader(kind);
    if (!reader.open(path, options)) {
        d.error = reader.errorString();
        d.warnings = reader.warnings();
        return d;
    }
    d.tables = reader.tables();
    QString name = table;
    // With no table named, the first listed one is used. If the source lists none, the name stays
    // empty and columns() reports the failure.
    if (name.isEmpty() && !d.tables.isEmpty())
        name = d.tables.first().name;
    if (!reader.columns(name, &d.columns)) {
        d.error = reader.errorString();
        d.warnings = reader.warnings();
        return d;
    }
    // ok comes only from readRows. Error and warnings are copied whether it succeeded or not, so
    // the warnings of a good read still reach the test.
    d.ok = reader.readRows(name, [&](const QVariantList& row) {
        d.rows.append(row);
        return true;
    });
    d.error = reader.errorString();
    d.warnings = reader.warnings();
    return d;
}

QString FixtureDir::write(const QString& name, const QByteArray& bytes) {
    // QTemporaryDir removes itself by default when the FixtureDir is destroyed, so a returned path
    // is valid only while its FixtureDir exists.
    const QString file = QDir(m_dir.path()).filePath(name);
    tp::test::WriteAll(file, bytes);
    return file;
}

} // namespace tp::db::readers::test
