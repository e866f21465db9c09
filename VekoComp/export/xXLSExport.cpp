/*
 * Writes a dataset's records into an xlsx workbook through libxlsxwriter, building the workbook in
 * a temporary file beside the target and renaming it into place only when it is complete. When the
 * target workbook already exists, ReadExistingSheets first reads its sheets through a database
 * connection, and those sheets are written again into the new workbook. RecordCells turns each
 * record's fields into CellValue entries, FormatCache hands out the cell formats, and a row writer
 * in ExportDBTable writes the cells while tracking column widths. Every library error passes
 * through check as a WriteError, and ExportDBTable catches it and shows it in an error box.
 */
#include "xXLSExport.h"

#include "Connection.h"
#include "Field.h"
#include "FileSourceProvider.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "ValueUtf8.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <tuple>
#include <xlsxwriter.h>

namespace tp::exporting {

namespace {

// 2^53 = 9007199254740992. A 64-bit integer whose magnitude exceeds this loses digits as a double,
// so such values are kept as text instead of numbers.
constexpr qint64 kExactDoubleLimit = qint64(1) << 53; // integers up to this are held exactly by a number

// These four types decide two things: whether a value is trimmed, and whether the "string as text"
// option applies to it.
bool isStringType(db::FieldType type) {
    using db::FieldType;
    return type == FieldType::String || type == FieldType::WideString || type == FieldType::FixedChar ||
           type == FieldType::FixedWideChar;
}

// Significant digits of a decimal text: more than 15 cannot be held by a number of the workbook.
int significantDigits(const QString& decimal) {
    // Example: "-00123.4500" keeps only the digits "001234500", drops the leading zeros to get
    // "1234500", and, because it has a '.', drops the trailing zeros to get "12345", which is 5
    // digits. Without a '.', trailing zeros count, so "1200" gives 4.
    QString digits = decimal;
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    while (digits.startsWith(u'0'))
        digits.remove(0, 1);
    while (decimal.contains(u'.') && digits.endsWith(u'0'))
        digits.chop(1);
    return int(digits.size());
}

// Spreadsheet letters in bijective base 26 for a 0-based column. Column 0 gives "A" and column 25
// gives "Z". Column 27 starts with c=28, which yields 'B', then c=1 yields 'A', so the result is
// "AB".
QString columnName(int column) {
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

// One value of the sheet.
struct CellValue {
    // The Formula kind is set only for the sum row, which holds "=SUM(...)" in text.
    enum Kind { Blank, Text, Number, Truth, Formula } kind = Blank;
    QString text;
    std::string utf8; // a plain ASCII text made without QString (then text is empty)
    // This flag tells which of the two members holds a Text value: utf8 when it is set, text
    // otherwise.
    bool isUtf8 = false;
    double number = 0;
    bool truth = false;
    bool dated = false; // a number shown with the column's date or time format

    // Cells are reused from record to record, so every member is cleared here. Otherwise a
    // previous record's text or number would leak into a blank cell.
    void reset() {
        kind = Blank;
        text.clear();
        utf8.clear();
        isUtf8 = false;
        number = 0;
        truth = false;
        dated = false;
    }
    void setText(const QString& value) {
        kind = Text;
        text = value;
    }
    void setNumber(double value, bool isDated = false) {
        kind = Number;
        number = value;
        dated = isDated;
    }
};

// A time of day is a fraction of day 0 (30 December 1899, as times alone are kept); a date needs a serial of
// the workbook's date system, which starts on 1 January 1900: earlier dates stay text (false).
bool setDayCount(CellValue& c, double days) {
    // A value in [0,1) is kept as is, as a fraction of a day; for example, 0.5 is noon. Values in
    // [1,2) and negative values that are not times return false, and callers then fall back to
    // text.
    const bool timeOfDay = days >= 0 && days < 1;
    if (!timeOfDay && days < 2)
        return false;
    c.setNumber(timeOfDay ? days : ExcelSerial(days), true);
    return true;
}

// Fills the cells of a record's values, each of a type the workbook holds; what can be made without QString
// (plain ASCII texts, numbers, truth values, dates of the workbook's range) is.
class RecordCells {
public:
    // One FieldUtf8 is built per field, in the order of fields. Cell i of fill therefore always
    // belongs to field i.
    RecordCells(const db::QueryDataSet& dataSet, const std::vector<const db::Field*>& fields, bool trim,
                bool stringAsText, bool numericAsFloat)
        : m_trim(trim), m_stringAsText(stringAsText), m_numericAsFloat(numericAsFloat) {
        for (const db::Field* f : fields)
            m_texts.emplace_back(dataSet, *f, FieldUtf8::Form::Plain);
    }

    // The cells vector must have at least as many entries as there are fields. Null fields stay
    // Blank. When quick declines a value, the cell is reset before general runs, so nothing quick
    // had begun to build remains in it.
    void fill(std::vector<CellValue>& cells, int position) const {
        for (std::size_t i = 0; i < m_texts.size(); ++i) {
            CellValue& c = cells[i];
            c.reset();
            const db::Field& f = m_texts[i].field();
            if (f.isNull())
                continue;
            if (!quick(c, m_texts[i], position)) {
                c.reset();
                general(c, f);
            }
        }
    }

private:
    // Returns false whenever the field's variant does not hold the exact type expected, or the
    // value needs a decision that general makes. No cell is finished by quick in those cases.
    bool quick(CellValue& c, const FieldUtf8& text, int position) const {
        const db::Field& f = text.field();
        const db::FieldType type = f.dataType();
        switch (db::StorageOf(type)) {
        case db::Storage::Int: {
            const QVariant v = f.value();
            if (type == db::FieldType::Boolean) {
                if (v.typeId() != QMetaType::Bool)
                    return false;
                c.kind = CellValue::Truth;
                c.truth = v.toBool();
                return true;
            }
            if (v.typeId() != QMetaType::LongLong)
                return false;
            const qint64 n = v.toLongLong();
            // Large integers without the float option go to general, which turns them into text.
            if (!m_numericAsFloat && (n > kExactDoubleLimit || n < -kExactDoubleLimit))
                return false;
            c.setNumber(double(n));
            return true;
        }
        case db::Storage::Float: {
            const QVariant v = f.value();
            if (v.typeId() != QMetaType::Double)
                return false;
            c.setNumber(v.toDouble());
            return true;
        }
        case db::Storage::Date:
        case db::Storage::Time:
        case db::Storage::DateTime:
            // Only export date types with a day count the workbook accepts are taken here.
            // Everything else goes to general.
            return IsDateTimeExportType(type) && setDayCount(c, DayCount(f.value()));
        case db::Storage::Text:
            // FMTBcd values are left to general so that their digit count can be checked. A failed
            // append also falls back to general.
            if (type == db::FieldType::FMTBcd || !text.append(c.utf8, position))
                return false;
            c.kind = CellValue::Text;
            c.isUtf8 = true;
            // Plain string types and texts that begin with '=' are trimmed, matching what general
            // does with the same values.
            if (m_trim && (isStringType(type) || (!c.utf8.empty() && c.utf8.front() == '=')))
                TrimAsciiBlanks(c.utf8);
            return true;
        case db::Storage::Bytes:
            break;
        }
        return false;
    }

    // The value through QString and QVariant, whatever its type.
    void general(CellValue& c, const db::Field& f) const {
        const db::FieldType type = f.dataType();
        const QString text = f.asString();
        if (!text.isEmpty() && (text.startsWith(u'=') || (m_stringAsText && isStringType(type)))) {
            c.setText(m_trim ? text.trimmed() : text);
        } else if (IsDateTimeExportType(type)) {
            if (!setDayCount(c, DayCount(f.value())))
                c.setText(text);
        } else if (isStringType(type)) {
            c.setText(m_trim ? text.trimmed() : text);
        } else if (type == db::FieldType::Boolean) {
            c.kind = CellValue::Truth;
            c.truth = f.asBoolean();
        } else if (type == db::FieldType::FMTBcd && significantDigits(text) > 15) {
            // A decimal wider than a number of the workbook keeps its digits as text.
            c.setText(text);
        } else if (IsFloatExportType(type) || (m_numericAsFloat && db::IsNumericType(type))) {
            c.setNumber(f.asFloat());
        } else if (db::IsNumericType(type)) {
            // Example: 2^53 + 1 is beyond the limit and becomes text, while 2^53 itself is still
            // written as a number.
            const qint64 n = f.asInteger();
            if (n > kExactDoubleLimit || n < -kExactDoubleLimit)
                c.setText(text);
            else
                c.setNumber(double(n));
        } else {
            c.setText(text);
        }
    }

    bool m_trim;
    bool m_stringAsText;
    bool m_numericAsFloat;
    std::vector<FieldUtf8> m_texts;
};

// The cell formats of a workbook, made once for each combination that is used.
class FormatCache {
public:
    // The font name is kept as UTF-8 bytes in a member so that the pointer handed to the library
    // stays valid. The formats themselves belong to the workbook.
    FormatCache(lxw_workbook* workbook, bool borders, const QString& fontName, int fontSize)
        : m_workbook(workbook), m_borders(borders), m_fontName(fontName.toUtf8()), m_fontSize(fontSize) {}
    lxw_format* get(const QString& numFormat, bool bold, bool wrap) {
        // When no setting would differ from the defaults, the result is null and cells are written
        // without a format. With borders or a font set, every lookup yields a format. The key
        // leaves out borders and font because they are fixed for the whole cache.
        if (numFormat.isEmpty() && !bold && !wrap && !m_borders && m_fontName.isEmpty() && m_fontSize <= 0)
            return nullptr;
        const auto key = std::make_tuple(numFormat, bold, wrap);
        auto it = m_formats.find(key);
        if (it != m_formats.end())
            return it->second;
        lxw_format* f = workbook_add_format(m_workbook);
        if (!numFormat.isEmpty())
            format_set_num_format(f, numFormat.toUtf8().constData());
        if (bold)
            format_set_bold(f);
        if (wrap)
            format_set_text_wrap(f);
        if (m_borders)
            format_set_border(f, LXW_BORDER_THIN);
        if (!m_fontName.isEmpty())
            format_set_font_name(f, m_fontName.constData());
        if (m_fontSize > 0)
            format_set_font_size(f, m_fontSize);
        m_formats.emplace(key, f);
        return f;
    }

private:
    lxw_workbook* m_workbook;
    bool m_borders;
    QByteArray m_fontName;
    int m_fontSize;
    std::map<std::tuple<QString, bool, bool>, lxw_format*> m_formats;
};

class WriteError : public std::runtime_error {
public:
    // The exception's message is the library's own text for the error code.
    explicit WriteError(lxw_error error) : std::runtime_error(lxw_strerror(error)) {}
};

void check(lxw_error error) {
    // Turns any library result other than success into an exception, which ExportDBTable catches.
    if (error != LXW_NO_ERROR)
        throw WriteError(error);
}

// A sheet of a workbook that is written again: its name and the values of its used range from its first row.
struct ExistingSheet {
    QString name;
    std::vector<std::vector<CellValue>> rows;
};

// The sheets of a workbook, read through the file provider (the reader process); the values only of the
// sheets the caller keeps (readValues is asked with the sheet's position and name).
std::vector<ExistingSheet>
ReadExistingSheets(const QString& file,
                   const std::function<bool(int index, const QString& name)>& readValues) {
    // HDR=NO makes the first row of each sheet read as values, not as column names, so it is
    // written back as a row.
    db::files::RegisterFileProviders();
    db::Connection con(
        QStringLiteral("Data Source=%1;Extended Properties=\"Excel 12.0 Xml;HDR=NO\"").arg(file));
    con.open();
    std::vector<ExistingSheet> sheets;
    for (const QString& table : con.tableNames(true)) {
        // A sheet name ends in exactly one '$', which is at the end. For example, "Data$" gives
        // the sheet "Data", while a name such as "A$B$" is skipped.
        if (!table.endsWith(u'$') || table.indexOf(u'$') != table.size() - 1)
            continue; // a defined name
        ExistingSheet sheet;
        sheet.name = table.chopped(1);
        // The index is the number of sheets gathered so far. Sheets whose values are not wanted
        // are still kept, with their name and no rows.
        if (!readValues(int(sheets.size()), sheet.name)) {
            sheets.push_back(std::move(sheet));
            continue;
        }
        db::QueryDataSet ds(&con);
        ds.setSql(QStringLiteral("SELECT * FROM [%1]").arg(table));
        ds.open();
        for (ds.first(); !ds.eof(); ds.next()) {
            std::vector<CellValue> row(static_cast<size_t>(ds.fieldCount()));
            for (int c = 0; c < ds.fieldCount(); ++c) {
                const db::Field& f = *ds.field(c);
                CellValue& cell = row[size_t(c)];
                if (f.isNull())
                    continue;
                const db::FieldType type = f.dataType();
                if (type == db::FieldType::Boolean) {
                    cell.kind = CellValue::Truth;
                    cell.truth = f.asBoolean();
                } else if (IsDateTimeExportType(type)) {
                    const double days = DayCount(f.value());
                    cell.kind = CellValue::Number;
                    // Day counts of 2 or more are converted to workbook serials. Smaller ones are
                    // stored unchanged, all with the dated mark.
                    cell.number = days >= 2 ? ExcelSerial(days) : days;
                    cell.dated = true;
                } else if (db::IsNumericType(type)) {
                    cell.kind = CellValue::Number;
                    cell.number = f.asFloat();
                } else {
                    cell.kind = CellValue::Text;
                    cell.text = f.asString();
                }
            }
            sheet.rows.push_back(std::move(row));
        }
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

// An empty name is passed as null so the library picks its default name. A null sheet, from a name
// the library refuses, aborts the export.
lxw_worksheet* addSheet(lxw_workbook* workbook, const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.isEmpty() ? nullptr : utf8.constData());
    if (!sheet)
        throw std::runtime_error(QStringLiteral("\"%1\" cannot name a sheet.").arg(name).toStdString());
    return sheet;
}

// Writes the values of a sheet read from the workbook again; dates and times get an ISO format.
void writeExistingRows(lxw_worksheet* sheet, const ExistingSheet& existing, lxw_workbook* workbook) {
    // The date format is made lazily, once per sheet written, and only when a dated cell occurs.
    // Blank cells write nothing.
    lxw_format* dated = nullptr;
    for (std::size_t r = 0; r < existing.rows.size(); ++r) {
        for (std::size_t c = 0; c < existing.rows[r].size(); ++c) {
            const CellValue& cell = existing.rows[r][c];
            const auto row = lxw_row_t(r);
            const auto col = lxw_col_t(c);
            switch (cell.kind) {
            case CellValue::Text:
                check(worksheet_write_string(sheet, row, col, cell.text.toUtf8().constData(), nullptr));
                break;
            case CellValue::Number:
                if (cell.dated && !dated) {
                    dated = workbook_add_format(workbook);
                    format_set_num_format(dated, "yyyy-mm-dd hh:mm:ss");
                }
                check(worksheet_write_number(sheet, row, col, cell.number, cell.dated ? dated : nullptr));
                break;
            case CellValue::Truth:
                check(worksheet_write_boolean(sheet, row, col, cell.truth ? 1 : 0, nullptr));
                break;
            default:
                break;
            }
        }
    }
}

} // namespace

// Every 'n' becomes 'm'; for example, "hh:nn:ss" becomes "hh:mm:ss".
QString TxXLSExport::ConvertTimeFormat(const QString& fieldTimeFormat) {
    QString out = fieldTimeFormat;
    return out.replace(u'n', u'm');
}

QString TxXLSExport::ConvertDateFormat(const QString& fieldDateFormat) {
    return ConvertTimeFormat(fieldDateFormat);
}

// The first non-letter of the locale's short date format is used as the separator, with "/" when
// there is none. The result is always ordered day, month, year. For example, "dd.MM.yyyy" gives
// "dd.mm.yyyy", and "M/d/yy" gives "d/m/yy".
QString TxXLSExport::GetShortDateFormat() {
    const QString local = QLocale::system().dateFormat(QLocale::ShortFormat);
    QString separator = QStringLiteral("/");
    for (const QChar c : local) {
        if (!c.isLetter()) {
            separator = c;
            break;
        }
    }
    const QString day = local.contains(QLatin1String("dd")) ? QStringLiteral("dd") : QStringLiteral("d");
    const QString month = local.contains(QLatin1String("MM")) ? QStringLiteral("mm") : QStringLiteral("m");
    const QString year =
        local.contains(QLatin1String("yyyy")) ? QStringLiteral("yyyy") : QStringLiteral("yy");
    return day + separator + month + separator + year;
}

bool TxXLSExport::ExportDBTable(db::QueryDataSet& dataSet, bool /*autoCloseApp*/,
                                const QString& exportToSheetName) {
    // An inactive dataset returns false before any progress window or file is made.
    if (!dataSet.isActive())
        return false;
    Aborted = false;
    ExportProgress progress(Desktop, ShowProgressBar, OnProgressEvent, Aborted);

    // With no ExportFile, a timestamped file in the temp folder is written, and the action
    // afterwards defaults to showing it.
    QString target = ExportFile;
    if (target.isEmpty())
        target =
            QDir(QDir::tempPath())
                .filePath(
                    QStringLiteral("export_%1.xlsx")
                        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmsszzz"))));
    // The workbook is written beside the target and put in its place only when complete.
    QTemporaryFile scratch(QFileInfo(target).absoluteDir().filePath(QStringLiteral(".export_XXXXXX.xlsx")));
    bool result = false;
    try {
        // Opening creates the scratch file under a unique name. It is closed again so that the
        // library can write to it by name.
        if (!scratch.open())
            throw std::runtime_error(QStringLiteral("Cannot write in the folder of \"%1\": %2")
                                         .arg(QDir::toNativeSeparators(target), scratch.errorString())
                                         .toStdString());
        scratch.close();
        // Rows go to the file as they are written, so memory stays flat however many there are.
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        const QByteArray tmpdir = QFile::encodeName(QFileInfo(target).absolutePath());
        // The library's temporary files go in the target's folder. The tmpdir bytes stay alive
        // until the workbook is closed, because the workbook is closed inside this same scope.
        options.tmpdir = const_cast<char*>(tmpdir.constData());
        lxw_workbook* workbook =
            workbook_new_opt(QFile::encodeName(scratch.fileName()).constData(), &options);
        if (!workbook)
            throw std::runtime_error("Cannot create the workbook.");
        // The closed flag makes sure the workbook is closed once. On an error path it is closed
        // without check, so that a second exception is not thrown while the first is being
        // handled.
        bool closed = false;
        const auto closeWorkbook = [&] {
            if (!closed) {
                closed = true;
                check(workbook_close(workbook));
            }
        };
        try {
            // An existing workbook keeps its other sheets (their values); the block goes on the named sheet,
            // a new sheet, or the first sheet (replacing its values, or below them when adding to existing
            // rows).
            // The values of the sheet the block replaces are not read.
            const auto replaced = [this, &exportToSheetName](int index, const QString& name) {
                if (has(xleAddToExistingRows))
                    return false;
                if (!exportToSheetName.isEmpty())
                    return name.compare(exportToSheetName, Qt::CaseInsensitive) == 0;
                return index == 0 && !has(xleAddAsNewSheet);
            };
            // The negation is what ReadExistingSheets receives, so a replaced sheet is read with
            // its name only.
            const auto keep = [&replaced](int index, const QString& name) { return !replaced(index, name); };
            // Existing sheets are read only when ExportFile is given and exists.
            const std::vector<ExistingSheet> existing = !ExportFile.isEmpty() && QFileInfo::exists(ExportFile)
                                                            ? ReadExistingSheets(ExportFile, keep)
                                                            : std::vector<ExistingSheet>();
            int targetSheet = -1;
            // If several sheets match the name case-insensitively, the last one becomes the
            // target.
            for (std::size_t i = 0; i < existing.size() && !exportToSheetName.isEmpty(); ++i) {
                if (existing[i].name.compare(exportToSheetName, Qt::CaseInsensitive) == 0)
                    targetSheet = int(i);
            }
            if (targetSheet < 0 && exportToSheetName.isEmpty() && !has(xleAddAsNewSheet) && !existing.empty())
                targetSheet = 0;
            lxw_worksheet* sheet = nullptr;
            int rowsBefore = 0;
            // Every existing sheet is added again in its original order. The target's old rows are
            // written only when adding to them. For example, a target with 10 rows gives
            // rowsBefore = 10, so the block starts in the 11th row. A target with no rows falls
            // back to StartRow.
            for (std::size_t i = 0; i < existing.size(); ++i) {
                lxw_worksheet* ws = addSheet(workbook, existing[i].name);
                const bool isTarget = int(i) == targetSheet;
                if (!isTarget || has(xleAddToExistingRows)) {
                    writeExistingRows(ws, existing[i], workbook);
                    if (isTarget)
                        rowsBefore = int(existing[i].rows.size());
                }
                if (isTarget)
                    sheet = ws;
            }
            // A new sheet is needed when the name was not found, a new sheet was asked for, or
            // there is no existing workbook. With no name, "SheetN" is tried from the sheet count
            // plus one upward. For example, with "Sheet1" and "Sheet2" existing, the name is
            // "Sheet3", or "Sheet4" if "Sheet3" is taken.
            if (!sheet) {
                QString name = exportToSheetName;
                for (int n = int(existing.size()) + 1; name.isEmpty() && !existing.empty(); ++n) {
                    const QString candidate = QStringLiteral("Sheet%1").arg(n);
                    const auto taken = [&candidate](const ExistingSheet& e) {
                        return e.name.compare(candidate, Qt::CaseInsensitive) == 0;
                    };
                    if (std::none_of(existing.begin(), existing.end(), taken))
                        name = candidate;
                }
                sheet = addSheet(workbook, name);
            }

            const unsigned flags =
                MakeFieldListFlags(false, has(xleOnlyVisibleFields), true, false, false, false, true);
            const QStringList names = GetExportFieldList(dataSet, flags, ExportColumns);
            std::vector<const db::Field*> fields;
            for (const QString& name : names)
                fields.push_back(&dataSet.fieldByName(name));
            // There is at least one column, so with no fields the rows are single blank cells.
            const int columns = std::max<int>(1, int(fields.size()));
            // Adding below existing rows starts in the first row after them.
            const int row0 = rowsBefore > 0 ? rowsBefore : std::max(1, StartRow) - 1;
            const int col0 = std::max(1, StartCol) - 1;
            FormatCache formats(workbook, has(xleSetCellBorders),
                                has(xleSetCellFormat) ? SetFontName : QString(),
                                has(xleSetCellFormat) ? SetFontSize : 0);

            // The number format of each column.
            std::vector<QString> numFormats;
            // A Time column uses its converted display format, else DefaultTimeFormat, else
            // "h:mm:ss". Other date types try the display format, then DefaultDateFormat, then the
            // locale's short date. Numeric columns get a format only with the cell-format option,
            // and float columns without a display format use DefaultNumFormat.
            for (const db::Field* f : fields) {
                const db::FieldType type = f->dataType();
                QString nf;
                if (type == db::FieldType::Time) {
                    nf = f->displayFormat().isEmpty() ? DefaultTimeFormat
                                                      : ConvertTimeFormat(f->displayFormat());
                    if (nf.isEmpty())
                        nf = QStringLiteral("h:mm:ss");
                } else if (IsDateTimeExportType(type)) {
                    nf = ConvertDateFormat(f->displayFormat());
                    if (nf.isEmpty())
                        nf = ConvertDateFormat(DefaultDateFormat);
                    if (nf.isEmpty())
                        nf = GetShortDateFormat();
                } else if (has(xleSetCellFormat) && db::IsNumericType(type)) {
                    nf = f->displayFormat().isEmpty() && IsFloatExportType(type) ? DefaultNumFormat
                                                                                 : f->displayFormat();
                }
                numFormats.push_back(nf);
            }
            std::vector<int> widths(fields.size(), 0);
            const auto wrapColumn = [&](std::size_t i) {
                return has(xleWrapMemoField) && db::IsMemoLike(fields[i]->dataType());
            };
            int rowIdx = 0;
            // The formats of a column's data cells, looked up once: with and without its number format.
            std::vector<std::array<lxw_format*, 2>> dataFormats;
            // Index 0 holds the column's format without the number format, and index 1 the one
            // with it. Either may be null when the cache has nothing to set.
            for (std::size_t i = 0; i < fields.size(); ++i)
                dataFormats.push_back({formats.get(QString(), false, wrapColumn(i)),
                                       formats.get(numFormats[i], false, wrapColumn(i))});
            // Each call writes at row0 + rowIdx and then advances rowIdx. Dated cells always use
            // the column's number format, and other numbers use it only with the cell-format
            // option. Cells beyond the fields get a plain format, and bold rows look their formats
            // up on each call.
            const auto writeRow = [&](const std::vector<CellValue>& cells, bool bold) {
                const lxw_row_t row = lxw_row_t(row0 + rowIdx);
                for (std::size_t i = 0; i < cells.size(); ++i) {
                    const CellValue& c = cells[i];
                    const lxw_col_t col = lxw_col_t(col0 + int(i));
                    const bool useNumFormat =
                        c.dated || (c.kind == CellValue::Number && has(xleSetCellFormat));
                    lxw_format* format =
                        i >= dataFormats.size() ? formats.get(QString(), bold, false)
                        : bold ? formats.get(useNumFormat ? numFormats[i] : QString(), true, wrapColumn(i))
                               : dataFormats[i][useNumFormat ? 1 : 0];
                    switch (c.kind) {
                    case CellValue::Blank:
                        // Empty cells are written only when there is a format, so borders or fonts
                        // still cover them.
                        if (format)
                            check(worksheet_write_blank(sheet, row, col, format));
                        break;
                    case CellValue::Text:
                        check(worksheet_write_string(sheet, row, col,
                                                     c.isUtf8 ? c.utf8.c_str() : c.text.toUtf8().constData(),
                                                     format));
                        break;
                    case CellValue::Number:
                        check(worksheet_write_number(sheet, row, col, c.number, format));
                        break;
                    case CellValue::Truth:
                        check(worksheet_write_boolean(sheet, row, col, c.truth ? 1 : 0, format));
                        break;
                    case CellValue::Formula:
                        check(worksheet_write_formula(sheet, row, col, c.text.toUtf8().constData(), format));
                        break;
                    }
                    // Widths count the characters a cell shows. A dated number counts the length
                    // of its format, for example 10 for "yyyy-mm-dd"; a formula counts 0; other
                    // kinds measure the number they hold.
                    if (i < widths.size()) {
                        // The characters shown: an ASCII text's bytes are its characters.
                        const int shown = c.kind == CellValue::Text
                                              ? int(c.isUtf8 ? c.utf8.size() : std::size_t(c.text.size()))
                                          : c.kind == CellValue::Number && c.dated
                                              ? int(numFormats[i].size())
                                              : GeneralNumberLength(c.number);
                        widths[i] = std::max(widths[i], c.kind == CellValue::Formula ? 0 : shown);
                    }
                }
                ++rowIdx;
            };

            // Called once the sheet and formats are set up, before the title row.
            if (OnBeforeExport)
                OnBeforeExport();
            // The title row appears when titles are asked for or only the structure is exported.
            // efTitles is added unless real field names are wanted. The row is bold only when
            // titles are asked for and bold titles are set.
            if (has(xleExportTitles) || ExportStructureOnly) {
                const QStringList titles = GetExportFieldList(
                    dataSet, flags | (has(xleRealFieldNamesAsTitle) ? 0u : efTitles), ExportColumns);
                std::vector<CellValue> cells(static_cast<size_t>(columns));
                for (std::size_t i = 0; i < fields.size() && i < size_t(titles.size()); ++i) {
                    cells[i].kind = CellValue::Text;
                    cells[i].text = has(xleTrimData) ? titles[qsizetype(i)].trimmed() : titles[qsizetype(i)];
                }
                writeRow(cells, has(xleExportTitles) && has(xleBoldTitles));
            }

            int exported = 0;
            bool cancelled = false;
            if (!ExportStructureOnly) {
                const int recCount = dataSet.recordCount();
                const RecordCells recordCells(dataSet, fields, has(xleTrimData), has(xleStringFieldAsText),
                                              has(xleNumericFieldAsFloat));
                std::vector<CellValue> rowCells(static_cast<size_t>(columns));
                // The stop flag follows Aborted after each record. When ForEachRecord stops early
                // it returns false, and the export counts as cancelled.
                const auto writeRecord = [&](db::QueryDataSet& ds, int recIdx, bool& stop) {
                    recordCells.fill(rowCells, CurrentPosition(ds));
                    writeRow(rowCells, false);
                    ++exported;
                    progress.Step(recIdx, recCount);
                    stop = Aborted;
                };
                cancelled = !ForEachRecord(dataSet, UseDisableControl, writeRecord);
                // The sum uses 1-based rows covering only the exported records. For example, with
                // row0 = 0, one title row and 5 records, rowIdx is 6, first = 2 and last = 6, so
                // column B gets "=SUM(B2:B6)". The first text column shows "Sum:", and other text
                // columns stay blank.
                if (!cancelled && has(xleAddSumRow) && exported > 0) {
                    std::vector<CellValue> cells(static_cast<size_t>(columns));
                    bool labelled = false;
                    const int first = row0 + rowIdx - exported + 1;
                    const int last = row0 + rowIdx;
                    for (std::size_t i = 0; i < fields.size(); ++i) {
                        if (IsTextExportType(*fields[i])) {
                            if (!labelled) {
                                cells[i].kind = CellValue::Text;
                                cells[i].text = QStringLiteral("Sum:");
                            }
                            labelled = true;
                        } else {
                            const QString column = columnName(col0 + int(i));
                            cells[i].kind = CellValue::Formula;
                            cells[i].text =
                                QStringLiteral("=SUM(%1%2:%1%3)").arg(column).arg(first).arg(last);
                        }
                    }
                    writeRow(cells, has(xleBoldTitles));
                }
            }
            // On cancel the workbook is closed, the scratch file is removed when it goes out of
            // scope, the target is left untouched, and the result stays false.
            if (cancelled) {
                closeWorkbook();
            } else {
                if (has(xleSetColumnWidth)) {
                    const QStringList titles = GetExportFieldList(dataSet, flags | efTitles, ExportColumns);
                    for (std::size_t i = 0; i < widths.size(); ++i) {
                        // The width is the widest of the data and the display title, plus 2, and
                        // capped by MaxColWidth when that is positive. For example, data 10
                        // characters wide with a 6-character title gives 12.
                        int width =
                            std::max(widths[i],
                                     i < size_t(titles.size()) ? int(titles[qsizetype(i)].size()) : 0) +
                            2;
                        if (MaxColWidth > 0)
                            width = std::min(width, MaxColWidth);
                        const lxw_col_t col = lxw_col_t(col0 + int(i));
                        check(worksheet_set_column(sheet, col, col, width,
                                                   wrapColumn(i) ? formats.get({}, false, true) : nullptr));
                    }
                }
                if (has(xleExportTitles) && has(xleFreezeTitles))
                    worksheet_freeze_panes(sheet, lxw_row_t(row0 + 1), 0);
                if (has(xleSetAutoFilter) && rowIdx > 0)
                    check(worksheet_autofilter(sheet, lxw_row_t(row0), lxw_col_t(col0),
                                               lxw_row_t(row0 + rowIdx - 1), lxw_col_t(col0 + columns - 1)));
                if (OnAfterExport)
                    OnAfterExport();
                // The file is complete only once closed, so closing must come before the rename.
                // The old target is removed first because QFile::rename does not overwrite an
                // existing file.
                closeWorkbook();
                QFile::remove(target);
                if (!QFile::rename(scratch.fileName(), target))
                    throw std::runtime_error(QStringLiteral("Cannot write \"%1\".")
                                                 .arg(QDir::toNativeSeparators(target))
                                                 .toStdString());
                // Without this, the scratch object would delete the renamed file when it goes out
                // of scope.
                scratch.setAutoRemove(false);
                m_written = target;
                result = true;
            }
        } catch (...) {
            // Closes the workbook, ignoring its result, and rethrows so that the outer handler
            // reports the first error.
            if (!closed)
                workbook_close(workbook);
            throw;
        }
    } catch (const std::exception& e) {
        sys::ShowErrorBox(strings::CannotExport(), QString::fromUtf8(e.what()));
        result = false;
    }
    // Ends the progress window on success, on cancel, and after an error.
    progress.End();
    // The after-export action runs only for a written file; with no ExportFile and no action
    // chosen, the file is shown.
    if (result)
        DoActionAfter(Desktop, m_written,
                      ExportFile.isEmpty() && ActionAfter == aaNone ? aaShow : ActionAfter);
    return result;
}

} // namespace tp::exporting
