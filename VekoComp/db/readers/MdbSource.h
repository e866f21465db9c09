#pragma once
// Access databases (.mdb, .accdb) read with mdbtools' libmdb, read-only: the user tables (the system
// tables too when asked) with the column types the database declares.

#include "TableSource.h"

namespace tp::db::readers {

class MdbSource : public TableSource {
public:
    ~MdbSource() override;

    void open(const QString& path, const ReaderOptions& options) override;
    QList<TableInfo> tables() const override;
    QList<DeclaredColumn> declaredColumns(const QString& table) override;
    void scan(const QString& table, const CellRowSink& sink) override;

private:
    void* m_mdb = nullptr; // MdbHandle
    ReaderOptions m_options;
    QList<TableInfo> m_tables;
};

} // namespace tp::db::readers
