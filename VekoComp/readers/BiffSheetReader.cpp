/*
 * Turns the cell records of one worksheet into Cell values passed to a callback, in record order.
 * read walks the sheet from its BOF and skips embedded charts by BOF/EOF depth. decodeCellRecord
 * reads each record's row, column and format and asks BiffGlobals whether the format shows a date.
 * A formula's cached result is held as pending until the next record shows whether a STRING record
 * carries its text. rowsAscending runs the same walk and looks only at row numbers.
 */
#include "BiffSheetReader.h"

#include "TypeInference.h"

#include <QVarLengthArray>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace tp::db::readers {

namespace {

namespace rec {
constexpr quint16 Blank2 = 0x0001, Blank = 0x0201, MulBlank = 0x00BE;
constexpr quint16 Integer2 = 0x0002;
constexpr quint16 Number2 = 0x0003, Number = 0x0203;
constexpr quint16 Label2 = 0x0004, Label = 0x0204, RString = 0x00D6;
constexpr quint16 LabelSst = 0x00FD;
constexpr quint16 BoolErr2 = 0x0005, BoolErr = 0x0205;
constexpr quint16 Rk = 0x027E, MulRk = 0x00BD;
constexpr quint16 Formula = 0x0006, Formula3 = 0x0206, Formula4 = 0x0406;
constexpr quint16 String2 = 0x0007, String = 0x0207;
constexpr quint16 SharedFormula = 0x04BC, Array2 = 0x0021, Array = 0x0221, Table2 = 0x0036, Table = 0x0236;
} // namespace rec

bool isCellRecord(quint16 type) {
    switch (type) {
    case rec::Blank2:
    case rec::Blank:
    case rec::MulBlank:
    case rec::Integer2:
    case rec::Number2:
    case rec::Number:
    case rec::Label2:
    case rec::Label:
    case rec::RString:
    case rec::LabelSst:
    case rec::BoolErr2:
    case rec::BoolErr:
    case rec::Rk:
    case rec::MulRk:
    case rec::Formula:
    case rec::Formula3:
    case rec::Formula4:
        return true;
    default:
        return false;
    }
}

// Records that may stand between a formula and the STRING record holding its text result.
bool belongsToFormula(quint16 type) {
    // These records are skipped while a formula is pending, so a STRING record after them still
    // reaches the formula.
    return type == rec::SharedFormula || type == rec::Array2 || type == rec::Array || type == rec::Table2 ||
           type == rec::Table;
}

// Bit 1 set means the upper 30 bits are a signed integer; otherwise they are the top 30 bits of a
// double whose low 34 bits are zero. Bit 0 divides the result by 100. For example, rk 0x192 gives
// 402 >> 2 = 100, and 0x193 gives 100 / 100 = 1.
double rkValue(quint32 rk) {
    double value = 0;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

} // namespace

BiffSheetReader::BiffSheetReader(QByteArrayView stream, const BiffGlobals& globals)
    : m_stream(stream), m_globals(globals) {}

Cell BiffSheetReader::number(double value, bool date) const {
    // Infinite and NaN values give an empty cell, which the sink never receives.
    if (!std::isfinite(value))
        return Cell();
    // Only serial values inside this window become date-times; values outside it stay plain
    // numbers even in a date format.
    if (date && value > -1e7 && value < 3e6)
        return Cell::dateTime(SerialToMsecs(value, m_globals.date1904()));
    return Cell::numeric(value);
}

bool BiffSheetReader::rowsAscending(const BiffSheet& sheet) const {
    BiffStream records(m_stream, sheet.offset);
    BiffRecord r;
    // The first record is the sheet's own BOF; counting it would add one to the depth.
    records.next(&r);
    int depth = 1;
    int last = 0;
    while (depth > 0 && records.next(&r)) {
        if (biff::IsBof(r.type))
            ++depth;
        else if (r.type == biff::Eof)
            --depth;
        else if (depth == 1 && isCellRecord(r.type) && r.body().size() >= 2) {
            const int row = qFromLittleEndian<quint16>(r.body().data());
            // Equal rows are allowed, since a row holds several cell records; the first decrease
            // ends the check.
            if (row < last)
                return false;
            last = row;
        }
    }
    return true;
}

void BiffSheetReader::read(const BiffSheet& sheet, const BiffCellSink& sink) const {
    BiffStream records(m_stream, sheet.offset);
    BiffRecord r;
    records.next(&r); // the sheet's BOF

    PendingFormula pending;
    const auto flushPending = [&] {
        // Returns false only when the sink asks to stop; a pending cell with no value is dropped
        // and reading goes on.
        if (!pending.active)
            return true;
        pending.active = false;
        return pending.cell.isEmpty() || sink(pending.row, pending.column, std::move(pending.cell));
    };

    int depth = 1;
    while (depth > 0 && records.next(&r)) {
        if (pending.active) {
            if (belongsToFormula(r.type))
                continue;
            // A STRING record replaces the pending cell with its text; any other record first
            // flushes the pending cell, so the formula's cell reaches the sink before the cell of
            // the record that follows it.
            const bool formulaString = r.type == rec::String2 || r.type == rec::String;
            if (formulaString)
                takeFormulaString(r, &pending);
            if (!flushPending())
                return;
            if (formulaString)
                continue;
        }
        if (biff::IsBof(r.type)) {
            ++depth;
            continue;
        }
        if (r.type == biff::Eof) {
            --depth;
            continue;
        }
        // Fewer than 4 bytes cannot hold a row and column, so such a record is skipped.
        if (depth > 1 || !isCellRecord(r.type) || r.body().size() < 4)
            continue;

        RecordCells cells;
        const int row = decodeCellRecord(r, &cells, &pending);
        for (auto& [column, cell] : cells)
            if (!cell.isEmpty() && !sink(row, column, std::move(cell)))
                return;
    }
    if (depth > 0)
        throw ReaderError(
            QStringLiteral("damaged workbook (the sheet ends before its end record: a cut file?)"));
    // The stop request from the sink has no effect here, since nothing follows.
    flushPending();
}

void BiffSheetReader::takeFormulaString(const BiffRecord& r, PendingFormula* pending) const {
    const bool biff2 = m_globals.version() == BiffVersion::Biff2;
    BiffCursor c(r);
    try {
        // BIFF2 STRING records have a one-byte length; later versions a two-byte one. Errors are
        // reported with a 1-based row.
        pending->cell = Cell::string(m_globals.readString(c, biff2 ? 1 : 2));
    } catch (const ReaderError& e) {
        throw ReaderError(QStringLiteral("row %1: %2").arg(pending->row + 1).arg(e.message()));
    }
}

int BiffSheetReader::decodeCellRecord(const BiffRecord& r, RecordCells* cells,
                                      PendingFormula* pending) const {
    const bool biff2 = m_globals.version() == BiffVersion::Biff2;
    BiffCursor c(r);
    const int row = c.u16();
    int column = c.u16();
    // BIFF2 cells carry three bytes of attributes, the second naming the number format; later versions the
    // index of a cell format.
    const auto isDate = [&] {
        if (biff2) {
            c.u8();
            const int format = c.u8() & 0x3F;
            c.u8();
            return m_globals.isDateFormat(format);
        }
        return m_globals.isDateXf(c.u16());
    };
    try {
        switch (r.type) {
        case rec::Integer2: {
            const bool date = isDate();
            // BIFF2 integers are unsigned 16-bit values.
            cells->append({column, number(c.u16(), date)});
            break;
        }
        case rec::Number2:
        case rec::Number: {
            const bool date = isDate();
            cells->append({column, number(c.f64(), date)});
            break;
        }
        case rec::Rk: {
            const bool date = isDate();
            cells->append({column, number(rkValue(c.u32()), date)});
            break;
        }
        case rec::MulRk: {
            // The body holds row and column (4 bytes), 6 bytes per cell (an XF index and an RK
            // value), and a final 2-byte last column. For example, an 18-byte body gives (18 - 6)
            // / 6 = 2 cells.
            const qsizetype count = (r.body().size() - 6) / 6;
            for (qsizetype i = 0; i < count; ++i, ++column) {
                const bool date = m_globals.isDateXf(c.u16());
                cells->append({column, number(rkValue(c.u32()), date)});
            }
            break;
        }
        case rec::Label2:
        case rec::Label:
        case rec::RString: {
            isDate();
            cells->append({column, Cell::string(m_globals.readString(c, biff2 ? 1 : 2))});
            break;
        }
        case rec::LabelSst: {
            isDate();
            const quint32 index = c.u32();
            const QString* text = m_globals.sharedString(index);
            if (!text)
                throw ReaderError(QStringLiteral("no shared string %1").arg(index));
            cells->append({column, Cell::string(*text)});
            break;
        }
        case rec::BoolErr2:
        case rec::BoolErr: {
            isDate();
            const quint8 value = c.u8();
            if (c.u8() == 0) // an error value (#N/A, #DIV/0!, ...) has no value
                cells->append({column, Cell::boolean(value != 0)});
            break;
        }
        case rec::Formula:
        case rec::Formula3:
        case rec::Formula4: {
            const bool date = isDate();
            const QByteArray result = c.bytes(8);
            *pending = PendingFormula{true, row, column, {}};
            // When the last two of the 8 result bytes are not 0xFFFF, the 8 bytes are the double.
            // Otherwise byte 0 gives the result type: 1 is a boolean held in byte 2, and any other
            // type leaves the cell empty until a STRING record fills it.
            if (qFromLittleEndian<quint16>(result.constData() + 6) != 0xFFFF)
                pending->cell = number(qFromLittleEndian<double>(result.constData()), date);
            else if (result[0] == 1)
                pending->cell = Cell::boolean(result[2] != 0);
            break; // a text result follows in a STRING record; errors and empty texts have no value
        }
        default:
            break; // blank cells
        }
    } catch (const ReaderError& e) {
        throw ReaderError(QStringLiteral("row %1: %2").arg(row + 1).arg(e.message()));
    }
    return row;
}

} // namespace tp::db::readers
