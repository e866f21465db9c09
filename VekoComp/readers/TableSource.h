#pragma once
// What one file format gives the shared reading layer: its tables and, for each, its raw rows. The
// layer (SourceReader) names and types the columns; a source only reads. Sources throw ReaderError.

#include "Cell.h"
#include "Reader.h"
#include "TypeInference.h"

#include <QDir>

#include <functional>

namespace tp::db::readers {

// A column that a database file declares, with the types its values may take.
struct DeclaredColumn {
    QString name;
    int mask = 0; // TypeMask bits; 0: always text
    int size = 0;
};

// Receives one row: its index in the table (0-based, gaps are empty rows) and its cells.
using CellRowSink = std::function<bool(qint64 index, const QList<Cell>& cells)>;

// The row callback of a sheet's scan that passes on the rows of a cell range of the sheet (0-based bounds,
// inclusive: firstRow, lastRow, firstColumn, lastColumn): rows before it are skipped, the scan stops after
// it, rows are numbered from its first and cut to its columns.
template <typename Range> auto RangeRows(const Range& r, const CellRowSink& sink) {
    return [&r, &sink, slice = QList<Cell>()](qint64 index, QList<Cell>& cells) mutable {
        if (index < r.firstRow)
            return true;
        if (index > r.lastRow)
            return false;
        const int width = r.lastColumn - r.firstColumn + 1;
        slice = QList<Cell>(width);
        for (int i = 0; i < width && r.firstColumn + i < cells.size(); ++i)
            slice[i] = cells[r.firstColumn + i];
        return sink(index - r.firstRow, slice);
    };
}

class TableSource {
public:
    virtual ~TableSource() = default;

    virtual void open(const QString& path, const ReaderOptions& options) = 0;
    virtual QList<TableInfo> tables() const = 0;
    // The table a caller's name means ("[cities.dbf]", "cities", any case); empty when none.
    virtual QString resolveTable(const QString& name) const;
    // The columns a database table declares; empty when the names come from the first row.
    virtual QList<DeclaredColumn> declaredColumns(const QString& table) {
        Q_UNUSED(table);
        return {};
    }
    // Worksheets: rows and columns before the first value are not part of the table.
    virtual bool trimsToUsedRange(const QString& table) const {
        Q_UNUSED(table);
        return false;
    }
    // How numbers and dates written as text are read.
    virtual TokenFormat tokenFormat(const QString& table) const {
        Q_UNUSED(table);
        return {};
    }
    // Whether the first row names the columns (a text table's schema.ini may say otherwise).
    virtual bool hasHeader(const QString& table, bool optionHeader) const {
        Q_UNUSED(table);
        return optionHeader;
    }
    // Names given to columns by position (schema.ini ColN=); empty text where none.
    virtual QStringList columnNameOverrides(const QString& table) const {
        Q_UNUSED(table);
        return {};
    }
    // Types given to columns by position (schema.ini ColN=); -1 where none.
    virtual QList<int> columnMaskOverrides(const QString& table) const {
        Q_UNUSED(table);
        return {};
    }
    // Whether reading the table again costs much more than keeping its rows (compressed XML): the
    // first pass then keeps the rows for the second.
    virtual bool rereadIsCostly() const { return false; }
    // Reads every row of the table in order; stops when the sink returns false.
    virtual void scan(const QString& table, const CellRowSink& sink) = 0;
    // Reads every row once, in two parts at once where the source can split the table: `head` takes the
    // rows before the split in order and `tail` those after it in order (on another thread, while `head`
    // takes its rows). Returns what to add to the indexes `tail` was given (they may count from 0 again), or
    // -1 when the table was not split: then `head` took every row, as by scan(), and what `tail` took is to
    // be forgotten. Sinks that fail throw on `head`'s side only.
    virtual qint64 scanSplit(const QString& table, const CellRowSink& head, const CellRowSink& tail) {
        Q_UNUSED(tail);
        scan(table, head);
        return -1;
    }

    QStringList warnings() const { return m_warnings; }

protected:
    // A data file that is one table source: throws when it is missing or larger than the file limit.
    static void CheckDataFile(const QString& path, const ReaderOptions& options);
    void warn(const QString& text) {
        if (!m_warnings.contains(text))
            m_warnings.append(text);
    }

private:
    QStringList m_warnings;
};

// A workbook: its worksheets are tables "<sheet>$" trimmed to their used range, and a name may come in
// brackets or single quotes ("[Sheet1$]", "'My Sheet$'").
class WorkbookSource : public TableSource {
public:
    QString resolveTable(const QString& name) const override;
    bool trimsToUsedRange(const QString& table) const override { return table.endsWith(u'$'); }
};

// A folder of data files (or one of them), each file a table named by its file name.
class FolderSource : public TableSource {
public:
    QList<TableInfo> tables() const override;

protected:
    // Takes the files of the folder (of the kinds of filters) that isTable accepts, in name order, or the one
    // file; throws when the path is neither.
    void openFolder(const QString& path, const std::function<bool(const QString& fileName)>& isTable,
                    QDir::Filters filters = QDir::Files | QDir::Readable);
    // The file a caller's name means ("[data.csv]", "data#csv", any case; "data" too with byBaseName).
    QString findFile(const QString& name, bool byBaseName) const;

    QString m_dir;
    QStringList m_files;
};

} // namespace tp::db::readers
