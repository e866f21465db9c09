// reliability_tables: prints the tables of a connection, one a line, so that the reliability harness can
// write configurations for data files whose sheets or tables it does not know: the user tables, or where
// there are none (a workbook lists its sheets as system tables) every table but the Access catalog ones.
// With a table name it prints that table's columns instead. Exit code 1 when the connection cannot be opened
// (the message on standard error).

#include "Connection.h"
#include "DbError.h"
#include "FileSourceProvider.h"
#include "RowSource.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: reliability_tables CONNECTION-STRING [TABLE]\n");
        return 2;
    }
    tp::db::files::RegisterFileProviders();
    try {
        tp::db::Connection connection(QString::fromLocal8Bit(argv[1]));
        connection.open();
        if (argc == 3) {
            QString table = QString::fromLocal8Bit(argv[2]);
            table.replace(u']', QLatin1String("]]"));
            const auto rows = connection.query(QStringLiteral("SELECT * FROM [%1] WHERE 1=0").arg(table));
            for (const tp::db::ColumnInfo& column : rows->columns())
                std::printf("%s\n", column.name.toUtf8().constData());
            return 0;
        }
        QStringList names = connection.tableNames();
        if (names.isEmpty()) {
            for (const QString& name : connection.tableNames(true)) {
                if (!name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive))
                    names << name;
            }
        }
        for (const QString& name : names)
            std::printf("%s\n", name.toUtf8().constData());
    } catch (const tp::db::DbError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
