/*
 * Reads legacy .xls workbooks through FreeXL. open checks the file's existence and size, refuses
 * files starting with a particular 4-byte signature, and rejects encrypted workbooks both by
 * scanning the records itself and by asking the library. It then stores the sheet names. Each
 * sheet is listed as a table named with a trailing '$', resolveTable strips bracket and quote
 * decoration, and scan maps the name back to a sheet index. scan selects that sheet, checks its
 * size against the limits, and turns every cell into a Cell for the sink row by row.
 */
#include "XlsSource.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <optional>

#include <freexl.h>

namespace tp::db::readers {

namespace {

// Several header and signature errors share one message; unknown codes keep their number in the
// text.
QString freexlError(int code) {
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("no such file");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("out of memory");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_BIFF_INVALID_BOF:
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("not a workbook");
    case FREEXL_UNSUPPORTED_CHARSET:
        return QStringLiteral("the workbook's character set is not supported");
    case FREEXL_CRAFTED_FILE:
        return QStringLiteral("damaged workbook (its structure is inconsistent)");
    default:
        return QStringLiteral("damaged workbook (error %1 of the xls library)").arg(code);
    }
}

// Uses only the first 10 characters as an ISO date and returns midnight UTC of that day in
// milliseconds, or nothing when the date is invalid.
std::optional<qint64> dayMsecs(const QString& date) {
    const QDate d = QDate::fromString(date.left(10), Qt::ISODate);
    if (!d.isValid())
        return std::nullopt;
    return QDateTime(d, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
}

// Whether the workbook globals hold a FILEPASS record: the workbook is encrypted.
bool hasFilePass(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray b = f.read(256 * 1024);
    // Looks within the first 256 KiB for either of two fixed byte patterns and walks the records
    // from there.
    qsizetype pos = b.indexOf(QByteArray("\x09\x08\x10\x00\x00\x06\x05\x00", 8));
    if (pos < 0)
        pos = b.indexOf(QByteArray("\x09\x08\x08\x00\x00\x05\x05\x00", 8));
    // Each record is a 16-bit type and a 16-bit length, both little-endian, followed by length
    // bytes; the loop stops once a header no longer fits in what was read.
    while (pos >= 0 && pos + 4 <= b.size()) {
        const quint16 type = qFromLittleEndian<quint16>(b.constData() + pos);
        const quint16 length = qFromLittleEndian<quint16>(b.constData() + pos + 2);
        if (type == 0x002F)
            return true;
        if (type == 0x000A || type == 0x0085) // end of the globals, or the first sheet
            return false;
        pos += 4 + length;
    }
    return false;
}

qint64 timeMsecs(const QString& time) {
    const QTime t = QTime::fromString(time, QStringLiteral("HH:mm:ss"));
    // For example, "12:30:00" gives 45000000; an unparsable time gives -1.
    return t.isValid() ? t.msecsSinceStartOfDay() : -1;
}

} // namespace

XlsSource::~XlsSource() {
    if (m_handle)
        freexl_close(m_handle);
}

void XlsSource::open(const QString& path, const ReaderOptions& options) {
    m_options = options;
    const QFileInfo info(path);
    if (!info.isFile())
        throw ReaderError(QStringLiteral("no such file"));
    if (info.size() > options.limits.fileBytes)
        throw ReaderError(QStringLiteral("the file is larger than %1 bytes").arg(options.limits.fileBytes));
    QFile file(path);
    // A file starting with these four bytes is refused with a hint at .xlsx before FreeXL sees it.
    if (file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("PK\x03\x04", 4))
        throw ReaderError(QStringLiteral("not a workbook of this kind (an .xlsx file?)"));
    // Checked before freexl_open, so an encrypted workbook gets this message rather than a library
    // error.
    if (hasFilePass(path))
        throw ReaderError(QStringLiteral("password-protected"));
    const int rc = freexl_open(QFile::encodeName(path).constData(), &m_handle);
    if (rc != FREEXL_OK || !m_handle) {
        // Cleared so that the destructor does not close a handle that failed.
        m_handle = nullptr;
        throw ReaderError(rc != FREEXL_OK
                              ? freexlError(rc)
                              : QStringLiteral("the workbook cannot be read (the xls library refused it)"));
    }
    unsigned int info32 = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info32) == FREEXL_OK &&
        info32 == FREEXL_BIFF_OBFUSCATED)
        throw ReaderError(QStringLiteral("password-protected"));
    unsigned int count = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        throw ReaderError(QStringLiteral("not a workbook"));
    for (unsigned int i = 0; i < count; ++i) {
        const char* name = nullptr;
        // One unnamed sheet aborts the whole open.
        if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name)
            throw ReaderError(QStringLiteral("damaged workbook (sheet %1 has no name)").arg(i + 1));
        m_sheets.append(QString::fromUtf8(name));
    }
}

QList<TableInfo> XlsSource::tables() const {
    QList<TableInfo> result;
    for (const QString& s : m_sheets)
        result.append({s + u'$', true});
    return result;
}

QString XlsSource::resolveTable(const QString& name) const {
    // Trims, then removes one pair of brackets and then one pair of single quotes, so "['Sales$']"
    // becomes "Sales$".
    QString n = name.trimmed();
    if (n.startsWith(u'[') && n.endsWith(u']'))
        n = n.mid(1, n.size() - 2);
    if (n.size() >= 2 && n.startsWith(u'\'') && n.endsWith(u'\''))
        n = n.mid(1, n.size() - 2);
    return TableSource::resolveTable(n);
}

bool XlsSource::trimsToUsedRange(const QString&) const {
    return true;
}

void XlsSource::scan(const QString& table, const CellRowSink& sink) {
    // Expects a resolved name that ends in '$'; exact match, first sheet wins.
    const qsizetype sheet = m_sheets.indexOf(table.chopped(1));
    if (sheet < 0 ||
        freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(sheet)) != FREEXL_OK)
        throw ReaderError(QStringLiteral("no such table"));
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(m_handle, &rows, &columns) != FREEXL_OK)
        throw ReaderError(QStringLiteral("damaged worksheet"));
    // Allows one row more than the limit: with a limit of 1000, 1001 rows pass and 1002 throw.
    if (rows > m_options.limits.rows + 1)
        throw ReaderError(QStringLiteral("more than %1 rows").arg(m_options.limits.rows));
    if (columns > m_options.limits.columns)
        throw ReaderError(QStringLiteral("row 1: more than %1 columns").arg(m_options.limits.columns));
    // Reused for every row; each cell is reassigned on every pass.
    QList<Cell> cells(columns);
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v{};
            const int rc = freexl_get_cell_value(m_handle, r, c, &v);
            if (rc != FREEXL_OK)
                throw ReaderError(QStringLiteral("row %1: %2").arg(r + 1).arg(freexlError(rc)));
            Cell& cell = cells[c];
            switch (v.type) {
            case FREEXL_CELL_INT:
                cell = Cell::numeric(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                cell = Cell::numeric(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                cell = Cell::string(QString::fromUtf8(v.value.text_value));
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME: {
                const QString text = QString::fromUtf8(v.value.text_value);
                const auto day = dayMsecs(text);
                // The time is read from characters 11 to 18 when the text is longer than 11
                // characters, otherwise midnight. If the date or the time fails to parse, the
                // original text is kept as a string.
                const qint64 time = text.size() > 11 ? timeMsecs(text.mid(11, 8)) : 0;
                cell = day && time >= 0 ? Cell::dateTime(*day + time) : Cell::string(text);
                break;
            }
            case FREEXL_CELL_TIME: {
                const QString text = QString::fromUtf8(v.value.text_value);
                const qint64 time = timeMsecs(text);
                // A time-only cell becomes a date-time on the fixed day named here.
                cell = time >= 0 ? Cell::dateTime(*dayMsecs(QStringLiteral("1899-12-30")) + time)
                                 : Cell::string(text);
                break;
            }
            // Other cell types, such as empty cells, become null.
            default:
                cell = Cell();
                break;
            }
        }
        // r is the zero-based sheet row; a false return from the sink stops the scan.
        if (!sink(r, cells))
            return;
    }
}

} // namespace tp::db::readers
