/*
 * Writes a dataset as a SYLK spreadsheet. Execute sets up a progress tracker and a line writer,
 * then Run writes, in order, the ID line, the number pictures and fonts, the column widths, a
 * title row, one row per record, an optional sum row, the bold rows and the closing "E". Lines go
 * through ExportLine to the writer while Execute runs, and to ExportResult otherwise. SylkRowMaker
 * builds each record's lines as UTF-8 bytes, and any cell it cannot build comes from qstringValue
 * through QString. Run dereferences m_progress, so only Execute may call it.
 */
#include "SLKExport.h"

#include "Field.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "TextFile.h"
#include "ValueUtf8.h"

#include <QDate>
#include <QLocale>
#include <QScopeGuard>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace tp::exporting {

namespace {

// The ESC character; TextValue puts it before " :" in place of each line break.
const QChar kEsc(27);

// A position record: the record letter, the column and row when given, and a further field.
QString position(const char* letter, int x, int y, const QString& field = QString()) {
    // A zero or negative coordinate is left out: position("C", 3, 0, "K1") gives "C;X3;K1". The
    // title cells rely on this to stay on the row set by the record written just before them.
    QString out = QLatin1String(letter);
    if (x > 0)
        out += QStringLiteral(";X%1").arg(x);
    if (y > 0)
        out += QStringLiteral(";Y%1").arg(y);
    if (!field.isEmpty())
        out += u';' + field;
    return out;
}

// ";" separates the fields of a record, so one inside a value is doubled: "a;b" becomes "a;;b".
QString doubleSemicolons(QString value) {
    return value.replace(u';', QStringLiteral(";;"));
}

// Makes the lines of a record's row in UTF-8: the row's start, then each cell's format line and value line.
// A value is made without QString where the quick way gives the very bytes of the general one (plain
// ASCII); otherwise the caller gives the value made the general way.
class SylkRowMaker {
public:
    struct ColumnLines {
        QString date, time, own;
    };
    // The kind is chosen in the same order as qstringValue's tests (date or time first, then
    // float, then text or Boolean), so both ways treat a column alike. The format lines are stored
    // already ended by CR LF, so addCell can append them as they are.
    SylkRowMaker(const db::QueryDataSet& dataSet, const std::vector<const db::Field*>& fields,
                 const std::vector<ColumnLines>& lines, const QString& rowStart, bool trim)
        : m_rowStart(rowStart.toStdString()), m_trim(trim) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const db::Field& f = *fields[i];
            const db::FieldType type = f.dataType();
            const Kind kind = IsDateTimeExportType(type)                              ? Kind::Dated
                              : IsFloatExportType(type)                               ? Kind::Number
                              : IsTextExportType(f) || type == db::FieldType::Boolean ? Kind::Quoted
                                                                                      : Kind::Plain;
            m_columns.push_back({FieldUtf8(dataSet, f, FieldUtf8::Form::Plain), kind,
                                 lines[i].date.toStdString() + "\r\n", lines[i].time.toStdString() + "\r\n",
                                 lines[i].own.toStdString() + "\r\n"});
        }
    }

    // Must be called before each row's addCell calls, because it discards the previous row's text.
    // With m_rowStart "C;X3;Y" and row 7, the record line is "C;X3;Y7"; an int needs at most 11
    // characters, so 16 are enough for to_chars.
    void begin(int row) {
        m_text = ";\r\n; Row\r\n";
        m_text += m_rowStart;
        char digits[16];
        m_text.append(digits, std::size_t(std::to_chars(digits, digits + sizeof digits, row).ptr - digits));
        m_text += "\r\n";
    }
    // The cell of a column with a value (days: the day count of a date or time); false, with nothing
    // added, when its value must be made the general way.
    bool addCell(std::size_t column, double days, int position) {
        const Column& c = m_columns[column];
        m_value.clear();
        switch (c.kind) {
        case Kind::Dated:
            if (days < 2.0 || !AppendShortestNumber(m_value, ExcelSerial(days), 'g'))
                return false;
            break;
        case Kind::Number: {
            const QVariant v = c.text.field().value();
            if (v.typeId() != QMetaType::Double || !AppendShortestNumber(m_value, v.toDouble(), 'g'))
                return false;
            break;
        }
        case Kind::Quoted:
            if (!c.text.append(m_value, position) || !quote())
                return false;
            break;
        case Kind::Plain:
            if (!c.text.append(m_value, position) || m_value.find(';') != std::string::npos)
                return false;
            break;
        }
        // The format line comes just before the value line, and the value line has no X, so it
        // takes its column from that format line.
        m_text += formatLine(c, days);
        m_text += "C;K";
        m_text += m_value;
        m_text += "\r\n";
        return true;
    }
    // Used only after the other addCell returned false, so each cell is added once.
    void addCell(std::size_t column, double days, const QString& value) {
        m_text += formatLine(m_columns[column], days);
        m_text += "C;K";
        m_text += value.toStdString();
        m_text += "\r\n";
    }
    // The row's lines, each ended by CR LF.
    const std::string& text() const { return m_text; }

private:
    enum class Kind { Dated, Number, Quoted, Plain };
    struct Column {
        FieldUtf8 text;
        Kind kind;
        std::string date, time, own;
    };

    // A whole-day part of 0 means a time of day, so days 0.5 takes the time picture line (P2) and
    // 45000.25 the date line (P1). Columns of other kinds always use their own line.
    static const std::string& formatLine(const Column& c, double days) {
        if (c.kind != Kind::Dated)
            return c.own;
        return std::floor(days) != 0 ? c.date : c.time;
    }
    // The ASCII value quoted as TextValue does, when it needs no escape and no cut.
    bool quote() {
        if (m_trim)
            TrimAsciiBlanks(m_value);
        // (find_first_of would search the set once for every character)
        const auto special = [](char ch) { return ch == '\r' || ch == '\n' || ch == ';'; };
        if (m_value.size() > 250 || std::any_of(m_value.cbegin(), m_value.cend(), special))
            return false;
        m_value.insert(0, 1, '"');
        m_value += '"';
        return true;
    }

    std::string m_rowStart;
    bool m_trim;
    std::vector<Column> m_columns;
    std::string m_text;
    std::string m_value;
};

} // namespace

// A short value without CR, LF or ";" is only quoted. Otherwise CR LF is replaced before the
// single CR and LF, so a CR LF pair becomes one escape and not two. A value over 250 characters is
// cut to 247 plus "...", so 300 letters give 250 characters. Any escape sequence that the cut
// leaves unfinished (ESC, or ESC and a space) is dropped. Semicolons are doubled last, so doubled
// semicolons do not count towards the 250.
QString TSLKExport::TextValue(QString text, bool trim) {
    if (trim)
        text = text.trimmed();
    const auto special = [](QChar c) { return c == u'\r' || c == u'\n' || c == u';'; };
    if (text.size() <= 250 && std::none_of(text.cbegin(), text.cend(), special))
        return u'"' + text + u'"';
    const QString escape = QString(kEsc) + QStringLiteral(" :");
    text.replace(QStringLiteral("\r\n"), escape);
    text.replace(u'\r', escape);
    text.replace(u'\n', escape);
    if (text.size() > 250) {
        text = text.left(247);
        if (text.endsWith(QString(kEsc) + u' '))
            text.chop(2);
        else if (text.endsWith(kEsc))
            text.chop(1);
        text += QStringLiteral("...");
    }
    return doubleSemicolons(u'"' + text + u'"');
}

// QString::number ignores the locale, so 0.1 is written "0.1" and 1e21 is written "1e+21"; the
// shortest form reads back as the same double.
QString TSLKExport::NumberValue(double value) {
    // A number holds no ";".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// An empty text is dropped, so callers that build an optional field can pass an empty result.
void TSLKExport::ExportLine(const QString& text) {
    if (text.isEmpty())
        return;
    if (m_writer)
        m_writer->Add(text);
    else
        ExportResult << text;
}

// ExportText, ExportNum and SetCellFormat each write a ";" line and a "; CustomExport" line before
// their record. SetCellFormat writes the enum value as a number, so cfBold gives "SM1", the same
// value the title and sum rows get.
void TSLKExport::ExportText(const QString& text, int x, int y) {
    ExportLine(QStringLiteral(";"));
    ExportLine(QStringLiteral("; CustomExport"));
    ExportLine(position("C", x, y, u'K' + TextValue(text, TrimData)));
}

void TSLKExport::ExportNum(int x, int y, double num) {
    ExportLine(QStringLiteral(";"));
    ExportLine(QStringLiteral("; CustomExport"));
    ExportLine(position("C", x, y, u'K' + NumberValue(num)));
}

void TSLKExport::SetCellFormat(slkCellFormat format, int x, int y) {
    ExportLine(QStringLiteral(";"));
    ExportLine(QStringLiteral("; CustomExport"));
    ExportLine(position("F", x, y, QStringLiteral("SM%1").arg(int(format))));
}

// The scope guards clear m_progress and m_writer on every exit, including an exception. When the
// export is cancelled, Commit is skipped. A failed Commit is turned into an exception so that the
// same handler shows the error box and Execute returns false.
bool TSLKExport::Execute(db::QueryDataSet& dataSet) {
    if (ExportFile.isEmpty() || !dataSet.isActive())
        return false;
    Aborted = false;
    ExportProgress progress(Desktop, ShowProgressBar, OnProgressEvent, Aborted);
    m_progress = &progress;
    const auto forget = qScopeGuard([this] { m_progress = nullptr; });
    ExportResult.clear();
    const QStringList fieldNames = GetExportFieldList(
        dataSet, MakeFieldListFlags(false, ExportOnlyVisibleFields, true, false, false, false, true),
        ExportColumns);

    bool result = false;
    try {
        bool cancelled = false;
        ExportLineWriter writer(ExportResult, ExportFile, sys::TextEncoding::Utf8);
        m_writer = &writer;
        const auto detach = qScopeGuard([this] { m_writer = nullptr; });
        Run(dataSet, fieldNames, cancelled);
        if (!cancelled) {
            QString error;
            if (!writer.Commit(&error))
                throw std::runtime_error(error.toStdString());
            result = true;
            progress.End();
            DoActionAfter(Desktop, ExportFile, ActionAfter);
        }
    } catch (const std::exception& e) {
        sys::ShowErrorBox(strings::CannotExport(), QString::fromUtf8(e.what()));
    }
    return result;
}

void TSLKExport::Run(db::QueryDataSet& dataSet, const QStringList& fieldNames, bool& cancelled) {
    std::vector<const db::Field*> fields;
    for (const QString& name : fieldNames)
        fields.push_back(&dataSet.fieldByName(name));

    // X and Y are clamped to at least 1. firstRow keeps the title row, because the title and each
    // record move Y down.
    ExportLine(SLKIdHeaderLine.isEmpty() ? QStringLiteral("ID;SLKExport") : SLKIdHeaderLine);
    X = std::max(1, StartCol);
    Y = std::max(1, StartRow);
    const int firstRow = Y;
    MaxX = X + int(fields.size()) - 1;

    // Pictures: general, date, time, then one per column; fonts plain, bold, italic, underline.
    ExportLine(QStringLiteral("P;PGeneral"));
    // Pictures are numbered in the order written: 0 general, 1 date, 2 time, and 3 + i for column
    // i. Every column writes one, a "General" one when it is not numeric, so the number in
    // columnLines stays in step.
    ExportLine(QStringLiteral("P;P") +
               (DefaultDateFormat.isEmpty() ? QStringLiteral("d/m/yyyy") : DefaultDateFormat));
    ExportLine(QStringLiteral("P;P") +
               (DefaultTimeFormat.isEmpty() ? QStringLiteral("h:mm") : DefaultTimeFormat));
    for (const db::Field* f : fields) {
        QString picture;
        if (db::IsNumericType(f->dataType()))
            picture = f->displayFormat().isEmpty() ? DefaultNumFormat : f->displayFormat();
        ExportLine(QStringLiteral("P;P") + (picture.isEmpty() ? QStringLiteral("General") : picture));
    }
    // "nil" turns off both the font lines and the bold-row formatting at the end.
    const bool fonts = SetFontName != QLatin1String("nil");
    if (fonts) {
        const QString font = QStringLiteral("P;F") + SetFontName;
        ExportLine(font);
        ExportLine(font + QStringLiteral(";SB"));
        ExportLine(font + QStringLiteral(";SI"));
        ExportLine(font + QStringLiteral(";SU"));
    }

    if (OnBeforeExport)
        OnBeforeExport(*this, X, Y);

    if (SetColWidth) {
        ExportLine(QStringLiteral(";"));
        ExportLine(QStringLiteral("; Column Width"));
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const int column = X + int(i);
            // The width is capped at 50. Widths under 6 become 7 and the others get 2 more, so 4
            // gives 7, 10 gives 12 and 80 gives 52.
            const int width = std::min(fields[i]->displayWidth(), 50);
            ExportLine(QStringLiteral("F;W%1 %1 %2").arg(column).arg(width < 6 ? 7 : width + 2));
        }
    }

    // A structure-only export still gets the title row. The first record sets row Y, and the title
    // cells (y 0) follow on that row; then ++Y puts the data below.
    if (ExportFieldName || ExportStructureOnly) {
        ExportLine(QStringLiteral(";"));
        ExportLine(QStringLiteral("; Title"));
        ExportLine(position("C", X, Y));
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const QString title = RealFieldNamesAsTitle ? fields[i]->fieldName() : fields[i]->displayLabel();
            ExportLine(position("C", X + int(i), 0, u'K' + TextValue(title, TrimData)));
        }
        ++Y;
    }

    if (!ExportStructureOnly) {
        RecCount = dataSet.recordCount();
        int rowsWritten = 0;
        // The format line of each column, made once: dates (picture 1), times of day (2), numbers (their
        // own), other values (no picture).
        std::vector<SylkRowMaker::ColumnLines> columnLines;
        // With X = 2, numeric column 1 gets "F;P4;X3" and a non-numeric one gets "C;X3"; the date
        // and time lines are "F;P1;X3" and "F;P2;X3".
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const int x = X + int(i);
            columnLines.push_back({QStringLiteral("F;P1;X%1").arg(x), QStringLiteral("F;P2;X%1").arg(x),
                                   db::IsNumericType(fields[i]->dataType())
                                       ? QStringLiteral("F;P%1;X%2").arg(int(i) + 3).arg(x)
                                       : QStringLiteral("C;X%1").arg(x)});
        }
        const QString rowStart = QStringLiteral("C;X%1;Y").arg(X);
        // The value of a cell as the general way makes it, through QString.
        const auto qstringValue = [this](const db::Field& f, double days) {
            const db::FieldType type = f.dataType();
            if (IsDateTimeExportType(type))
                return days >= 2.0 ? NumberValue(ExcelSerial(days)) : TextValue(f.asString(), TrimData);
            if (IsFloatExportType(type))
                return NumberValue(f.asFloat());
            if (IsTextExportType(f) || type == db::FieldType::Boolean)
                return TextValue(f.asString(), TrimData);
            return doubleSemicolons(f.asString());
        };
        SylkRowMaker maker(dataSet, fields, columnLines, rowStart, TrimData);
        const auto writeRecord = [&](db::QueryDataSet& ds, int recIdx, bool& stop) {
            RecIdx = recIdx;
            maker.begin(Y);
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const db::Field& f = *fields[i];
                // A null field writes no cell at all, so its cell in the sheet stays empty.
                if (f.isNull())
                    continue;
                // Only date and time fields need a day count; the 0 given to the others is never
                // used by formatLine.
                const double days = IsDateTimeExportType(f.dataType()) ? DayCount(f.value()) : 0;
                if (!maker.addCell(i, days, CurrentPosition(ds)))
                    maker.addCell(i, days, qstringValue(f, days));
            }
            if (m_writer)
                m_writer->AddUtf8Lines(maker.text());
            ++Y;
            ++rowsWritten;
            m_progress->Step(RecIdx, RecCount);
            stop = Aborted;
        };
        // A cancelled run returns before the sum row, the formatting and "E", and Execute then
        // skips Commit.
        if (!ForEachRecord(dataSet, UseDisableControl, writeRecord)) {
            cancelled = true;
            return;
        }
        // The sum row is left out when there are no records. With a title row at firstRow 1 and 3
        // records, Y is 5, so each sum is "ESUM(R2C:R4C)". Only the first text column gets the
        // "Sum:" label; later text columns stay empty, and every non-text column, dates included,
        // gets a formula.
        if (MakeSumRow && rowsWritten > 0) {
            const int first = firstRow + (ExportFieldName ? 1 : 0);
            ExportLine(QStringLiteral(";"));
            ExportLine(QStringLiteral("; Sum"));
            ExportLine(position("C", X, Y));
            bool labelled = false;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const int x = X + int(i);
                if (IsTextExportType(*fields[i])) {
                    if (!labelled)
                        ExportLine(position("C", x, 0, u'K' + TextValue(QStringLiteral("Sum:"), false)));
                    labelled = true;
                } else {
                    ExportLine(position("C", x, 0, QStringLiteral("ESUM(R%1C:R%2C)").arg(first).arg(Y - 1)));
                }
            }
        }
    }

    // Makes the title row and the sum row (row Y) bold with SM1.
    if (fonts) {
        ExportLine(QStringLiteral(";"));
        ExportLine(QStringLiteral("; Global Formating"));
        if (ExportFieldName)
            ExportLine(QStringLiteral("F;R%1;SM1").arg(firstRow));
        if (MakeSumRow)
            ExportLine(QStringLiteral("F;R%1;SM1").arg(Y));
    }
    // Y here is the row after the last record, or the sum row when there is one.
    if (OnAfterExport)
        OnAfterExport(*this, MaxX, Y);
    ExportLine(QStringLiteral("E"));
}

} // namespace tp::exporting
