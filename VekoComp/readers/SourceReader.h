#pragma once
// A Reader over one TableSource: names the columns (first row, HDR=NO as F1, F2, ..., unique names),
// types every column over all of its values in a first pass and converts the values in a second one,
// and keeps the limits on rows, columns and value size.

#include "CellSpool.h"
#include "Reader.h"
#include "TableSource.h"

#include <QHash>

#include <memory>

namespace tp::db::readers {

class SourceReader : public Reader {
public:
    explicit SourceReader(std::unique_ptr<TableSource> source);

    bool open(const QString& path, const ReaderOptions& options) override;
    void close() override;
    QList<TableInfo> tables() const override;
    bool columns(const QString& table, QList<ColumnInfo>* out) override;
    bool readRows(const QString& table, const RowSink& sink) override;
    qint64 rowCount(const QString& table) override;

private:
    struct Layout {
        QList<ColumnInfo> columns;
        qint64 headerIndex = -1; // row index of the header, -1 without one
        qint64 firstIndex = 0;   // first data row
        qint64 lastIndex = -1;   // last data row
        int firstColumn = 0;
        TokenFormat format;
        std::shared_ptr<CellSpool> spool; // the rows of the first pass, when kept
        // The rows of the second part of a split first pass, their indexes less tailOffset.
        std::shared_ptr<CellSpool> tailSpool;
        qint64 tailOffset = 0;
    };

    const Layout& layout(const QString& table);
    // The first pass over a table: its used range, header, column names, types and sizes.
    Layout analyse(const QString& table);
    // The names of the columns: declared ones, else the source's own, else the header's, made unique.
    QStringList columnNames(const QString& table, const QList<DeclaredColumn>& declared,
                            const QList<Cell>& headerCells, int firstColumn, int count) const;
    QString describe(const QString& table) const;
    bool fail(const QString& table, const QString& reason);
    // Runs work on the table a caller's name means; a failure in it becomes the reader's error (false).
    bool onTable(const QString& name, const std::function<void(const QString& table)>& work);

    std::unique_ptr<TableSource> m_source;
    QString m_path;
    ReaderOptions m_options;
    bool m_open = false;
    QList<TableInfo> m_tables;
    QHash<QString, Layout> m_layouts;
};

// Unique column names: empty names become F<position>, a repeated name gets the lowest free number.
QStringList UniqueColumnNames(const QStringList& names);

} // namespace tp::db::readers
