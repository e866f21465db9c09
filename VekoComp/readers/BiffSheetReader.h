#pragma once
// Reads the cells of one worksheet of a BIFF stream in the order of its records: numbers (dates by their
// cell format), texts, shared strings, truth values and the cached results of formulas. Blank cells and
// error values give no cell. A cell that cannot be read throws ReaderError naming its row.

#include "BiffGlobals.h"
#include "Cell.h"

#include <functional>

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
    Cell number(double value, bool date) const;

    QByteArrayView m_stream;
    const BiffGlobals& m_globals;
};

} // namespace tp::db::readers
