#pragma once
// Access databases (.mdb, .accdb) read with mdbtools' libmdb, read-only: the user tables (the system
// tables too when asked) with the column types the database declares. Date values are decoded here from
// the rows' bytes (the library's text is wrong before 1899-12-30 and knows no extended date-time).

#include "TableSource.h"

#include <QByteArrayView>

#include <optional>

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

// Milliseconds since 1970-01-01 of an Access date (days since 1899-12-30, the fraction the time of day, also
// for days before it); none outside the years 100 to 9999.
std::optional<qint64> AccessDateToMsecs(double oleDate);
// Milliseconds since 1970-01-01 of an extended date-time ("days since 0001-01-01:ticks of 100 ns:7"),
// rounded to the millisecond; none when the text has another form.
std::optional<qint64> AccessExtendedDateTimeToMsecs(QByteArrayView text);

} // namespace tp::db::readers
