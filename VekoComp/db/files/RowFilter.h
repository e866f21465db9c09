#pragma once
// Picks the rows of a chunk of a file table that meet a statement's condition, evaluated by SQLite over the
// chunk's cells through a virtual table declared as the table's in-memory copy would be, so that the
// condition means what it means over the copy, without copying the rows into it.

#include "RowStore.h"

#include <QByteArray>
#include <QString>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tp::db::files {

class RowFilter {
public:
    // columns: the table's column definitions as the copy declares them ("name TYPE, ..."); statement: the
    // statement over the table, with {rows} for the table's name, whose result is a row for each row the
    // condition takes. Throws DbError when SQLite does not take the statement.
    RowFilter(sqlite3* db, const QString& columns, const QString& statement);
    ~RowFilter();
    RowFilter(const RowFilter&) = delete;
    RowFilter& operator=(const RowFilter&) = delete;

    // The rows of the store from first on that meet the condition, in their order. Throws DbError.
    void select(const RowStore& rows, RowId first, std::vector<RowId>& picked);

    // For the virtual table.
    const QByteArray& schema() const { return m_schema; }
    const RowStore* chunk() const { return m_chunk; }
    RowId first() const { return m_first; }
    void setPosition(const RowId* position) { m_position = position; }

private:
    // Drops the statement, the virtual table and its module.
    void release() noexcept;

    sqlite3* m_db;
    QByteArray m_module;
    QByteArray m_table;
    QByteArray m_schema;
    sqlite3_stmt* m_statement = nullptr;
    const RowStore* m_chunk = nullptr;
    RowId m_first = 0;
    const RowId* m_position = nullptr; // the scan's current row
};

} // namespace tp::db::files
