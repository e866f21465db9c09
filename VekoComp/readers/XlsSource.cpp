/*
 * Opens an Excel BIFF workbook file and gives its worksheets and defined ranges as tables of cell
 * rows. open() reads the whole file, takes the workbook stream out of a compound file or uses the
 * file itself when it starts with a BOF record, then parses the workbook globals. tables(),
 * resolveTable() and scan() rely on those globals, so open() must come first. scan() finds a sheet
 * by its table name, or a range and its sheet, and scanSheet() reads cells through BiffSheetReader
 * and groups them into rows for the sink.
 */
#include "XlsSource.h"

#include "BiffGlobals.h"
#include "BiffSheetReader.h"
#include "CompoundFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <map>

namespace tp::db::readers {

XlsSource::XlsSource() = default;
XlsSource::~XlsSource() = default;

void XlsSource::open(const QString& path, const ReaderOptions& options) {
    m_options = options;
    // Cleared first, so a compound workbook opened after a bare worksheet does not keep the old
    // file name as its sheet name.
    m_bareSheet.clear();
    CheckDataFile(path, options);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReaderError(QStringLiteral("cannot open the file: %1").arg(file.errorString()));
    QByteArray bytes = file.readAll();
    file.close();
    if (bytes.startsWith(QByteArrayView("PK\x03\x04", 4)))
        throw ReaderError(QStringLiteral("not a workbook of this kind (an .xlsx file?)"));
    if (CompoundFile::hasSignature(bytes)) {
        const CompoundFile container(bytes);
        // An encrypted package is refused before any workbook stream is looked for.
        if (container.hasStream(QStringLiteral("EncryptedPackage")))
            throw ReaderError(QStringLiteral("password-protected (an encrypted workbook)"));
        // The "Workbook" stream is taken first; "Book" is used only when "Workbook" is absent.
        if (container.hasStream(QStringLiteral("Workbook")))
            m_stream = container.readStream(QStringLiteral("Workbook"));
        else if (container.hasStream(QStringLiteral("Book")))
            m_stream = container.readStream(QStringLiteral("Book"));
        else
            throw ReaderError(QStringLiteral("not a workbook (no workbook stream)"));
    } else if (bytes.size() >= 4 && biff::IsBof(qFromLittleEndian<quint16>(bytes.constData()))) {
        m_stream = std::move(bytes); // a worksheet of BIFF2 to BIFF4 is a bare stream
        m_bareSheet = QFileInfo(path).completeBaseName();
    } else {
        throw ReaderError(QStringLiteral("not a workbook"));
    }
    m_globals = std::make_unique<BiffGlobals>(m_stream);
}

QList<TableInfo> XlsSource::tables() const {
    QList<TableInfo> result;
    // Before a successful open there are no tables.
    if (!m_globals)
        return result;
    for (const BiffSheet& s : m_globals->sheets())
        result.append({tableName(s), true});
    for (const BiffRange& r : m_globals->ranges())
        result.append({r.name, false});
    return result;
}

QString XlsSource::tableName(const BiffSheet& sheet) const {
    return (m_bareSheet.isEmpty() ? sheet.name : m_bareSheet) + u'$';
}

QString XlsSource::resolveTable(const QString& name) const {
    const QString found = WorkbookSource::resolveTable(name);
    // The alias is tried only for a bare worksheet whose lookup by name failed.
    if (!found.isEmpty() || m_bareSheet.isEmpty() || !m_globals || m_globals->sheets().isEmpty())
        return found;
    // The name this reader once gave every bare worksheet stays valid for stored configurations.
    QString alias = name.trimmed();
    // Brackets and single quotes are stripped, so "[Worksheet$]" and "'Worksheet$'" match as well.
    if (alias.startsWith(u'[') && alias.endsWith(u']'))
        alias = alias.mid(1, alias.size() - 2);
    if (alias.size() >= 2 && alias.startsWith(u'\'') && alias.endsWith(u'\''))
        alias = alias.mid(1, alias.size() - 2);
    return alias.compare(u"Worksheet$", Qt::CaseInsensitive) == 0 ? tableName(m_globals->sheets().first())
                                                                  : QString();
}

void XlsSource::scanSheet(const BiffSheet& sheet, const std::function<bool(qint64, QList<Cell>&)>& sink) {
    const BiffSheetReader reader(m_stream, *m_globals);
    const int maxColumns = m_options.limits.columns;
    auto place = [&](QList<Cell>& cells, int row, int column, Cell&& cell) {
        // The column limit is checked on each cell, so a row that is too wide fails with its
        // 1-based row number.
        if (column >= maxColumns)
            throw ReaderError(QStringLiteral("row %1: more than %2 columns").arg(row + 1).arg(maxColumns));
        if (cells.size() <= column)
            cells.resize(column + 1);
        cells[column] = std::move(cell);
    };
    if (!reader.rowsAscending(sheet)) {
        // Cells out of row order (rare writers): the sheet is gathered before its rows are given.
        std::map<int, QList<Cell>> rows;
        reader.read(sheet, [&](int row, int column, Cell&& cell) {
            // The map keeps rows in ascending order and holds the whole sheet before the sink sees
            // any row.
            place(rows[row], row, column, std::move(cell));
            return true;
        });
        for (auto& [row, cells] : rows)
            if (!sink(row, cells))
                return;
        return;
    }
    QList<Cell> cells;
    int current = -1;
    bool stopped = false;
    reader.read(sheet, [&](int row, int column, Cell&& cell) {
        // A row goes to the sink when a cell of another row arrives, and the last row goes after
        // read returns; rows without cells never reach the sink.
        if (row != current) {
            if (current >= 0 && !sink(current, cells)) {
                // Marks the stop so the row still being gathered is not given below.
                stopped = true;
                return false;
            }
            cells.clear();
            current = row;
        }
        place(cells, row, column, std::move(cell));
        return true;
    });
    if (!stopped && current >= 0)
        sink(current, cells);
}

void XlsSource::scan(const QString& table, const CellRowSink& sink) {
    if (!m_globals)
        throw ReaderError(QStringLiteral("no such table"));
    const QList<BiffSheet>& sheets = m_globals->sheets();
    // A sheet name wins over a range of the same name.
    for (const BiffSheet& s : sheets)
        if (tableName(s) == table) {
            scanSheet(s, [&](qint64 index, QList<Cell>& cells) { return sink(index, cells); });
            return;
        }
    for (const BiffRange& r : m_globals->ranges()) {
        if (r.name != table)
            continue;
        // A range is read by scanning its whole sheet through RangeRows.
        scanSheet(sheets[r.sheet], RangeRows(r, sink));
        return;
    }
    throw ReaderError(QStringLiteral("no such table"));
}

} // namespace tp::db::readers
