#pragma once
// Writes rows into a MariaDB (or MySQL) table with LOAD DATA LOCAL INFILE served from the program's own
// stream of tab-separated text, on the connection of a QSqlDatabase of the native driver: one round trip
// for a whole batch of inserts. The server is given only the stream of the running statement; a file it
// asks for at any other time is refused.

#include "RowStore.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

#include <vector>

namespace tp::db {

class MysqlLoad {
public:
    // Whether the database's driver gives access to its MariaDB connection.
    static bool Available(const QSqlDatabase& db);
    // Makes the connection refuse every file the server asks for outside a load.
    static void RefuseFileRequests(const QSqlDatabase& db);

    // target: the quoted table name; columns: the quoted column names, in the order of the values.
    MysqlLoad(const QSqlDatabase& db, const QString& target, const QStringList& columns);

    // Adds one row from the cells of a store, in the order of the columns (cols: the store's columns). False
    // when a value has no text that loads as an insert would write it (a byte string, a number that is
    // none): such a batch goes by INSERT.
    bool addStoredRow(const RowStore& store, RowId row, const std::vector<int>& cols);
    enum class Outcome {
        Loaded,     // the table took every row as given
        NotAsGiven, // it skipped or warned about a row: the caller undoes the statement and writes the rows
                    // by INSERT, which reports each refusal
        NotTaken,   // the server or the client library takes no local loads
    };
    // Loads the rows. Throws DbError when the table refuses them, DbConnectionError when the connection is
    // lost.
    Outcome send();

private:
    bool appendCell(const RowStore& store, RowId row, int col);

    QSqlDatabase m_db;
    QByteArray m_command;
    QByteArray m_data;
    int m_rows = 0;
};

} // namespace tp::db
