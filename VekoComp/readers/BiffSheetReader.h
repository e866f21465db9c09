#pragma once
// Reads the cells of one worksheet of a BIFF stream in the order of its records: numbers (dates by their
// cell format), texts, shared strings, truth values and the cached results of formulas. Blank cells and
// error values give no cell. A cell that cannot be read throws ReaderError naming its row.

#include "BiffGlobals.h"
#include "Cell.h"

#include <QVarLengthArray>
#include <functional>
#include <utility>

namespace tp::db::readers {

// Receives one cell with a value (0-based row and column); returns false to stop reading.
using BiffCellSink = std::function<bool(int row, int column, Cell&& cell)>;

class BiffSheetReader {
public:
    // The stream and the globals must outlive the reader.
    BiffSheetReader(QByteArrayView stream, const BiffGlobals& globals);

    void read(const BiffSheet& sheet, const BiffCellSink& sink) const;
    // Whether the cell records of the sheet come row by row, as writers normally put them.
    bool rowsAscending(const BiffSheet& sheet) const;

private:
    // A formula's cell waits for the record after it: a STRING record there holds its text result.
    struct PendingFormula {
        bool active = false;
        int row = 0, column = 0;
        Cell cell;
    };
    // The cells of one cell record, each with its column (a MULRK record holds several); a formula's cell
    // goes to pending instead. Returns the row of the record.
    using RecordCells = QVarLengthArray<std::pair<int, Cell>, 4>;
    int decodeCellRecord(const BiffRecord& r, RecordCells* cells, PendingFormula* pending) const;
    // The text result of a pending formula, from the STRING record after it.
    void takeFormulaString(const BiffRecord& r, PendingFormula* pending) const;
    Cell number(double value, bool date) const;

    QByteArrayView m_stream;
    const BiffGlobals& m_globals;
};

} // namespace tp::db::readers
