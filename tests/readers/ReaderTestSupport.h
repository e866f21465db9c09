#pragma once
// Reading whole tables through the reader process in tests, and small fixture folders.

#include "ReaderProcessClient.h"
#include "ReaderRegistry.h"

#include <QTemporaryDir>

namespace tp::db::readers::test {

struct TableData {
    bool ok = false;
    QString error;
    QStringList warnings;
    QList<TableInfo> tables;
    QList<ColumnInfo> columns;
    QList<QVariantList> rows;

    QStringList names() const;
    QList<ColumnType> types() const;
    // The values of one column by its name.
    QVariantList column(const QString& name) const;
};

// Opens the path with the reader of the kind in its own process and reads the table (the first table
// when none is named).
TableData ReadTable(ReaderKind kind, const QString& path, const QString& table = {},
                    const ReaderOptions& options = {});

// A temporary folder with files written into it.
class FixtureDir {
public:
    QString path() const { return m_dir.path(); }
    QString write(const QString& name, const QByteArray& bytes);

private:
    QTemporaryDir m_dir;
};

} // namespace tp::db::readers::test
