/*
 * Writes a dataset as text lines, delimited or padded to column widths. Execute first re-adds the
 * lines of an existing file when appending, keeping that file's encoding, then writes a title line
 * and one line per record through an ExportLineWriter, and commits it at the end. TextLineMaker
 * builds a record line as ASCII bytes when it can; otherwise qstringLine builds it through
 * QString. Both ways trim, replace memo breaks, quote and pad by the same rules as CleanValue and
 * PadValue, so either way gives the same bytes.
 */
#include "TXTExport.h"

#include "Field.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "TextFile.h"
#include "ValueUtf8.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>

namespace tp::exporting {

namespace {

// An empty text counts as ASCII.
bool isAscii(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// Makes the line of a record in UTF-8 without QString, the very bytes the general way gives, as long as the
// line is plain ASCII: a line it cannot make so (another character, a display format, a memo's line break
// to replace) is left to the general way.
class TextLineMaker {
public:
    // The maker is enabled only when the separator, the apostrophe and the fill character are
    // ASCII. A fill character of 0 becomes m_fill 0, which turns padding off as FillChar.isNull
    // does in PadValue.
    TextLineMaker(const TTXTExport& exporter, const db::QueryDataSet& dataSet)
        : m_dataSet(dataSet),
          m_enabled(isAscii(exporter.FieldSeparator) && isAscii(exporter.TextApostrophe) &&
                    exporter.FillChar.unicode() < 0x80),
          m_separator(exporter.FieldSeparator.toStdString()),
          m_apostrophe(exporter.TextApostrophe.toStdString()), m_fill(char(exporter.FillChar.unicode())),
          m_trim(exporter.TrimData), m_memoBreaks(exporter.ExportMemoFields) {}

    // Columns must be added in the same order as the fields in qstringLine. Width and alignment
    // are read once, here.
    void addColumn(const db::Field& field, bool quoted) {
        const Qt::Alignment alignment = field.alignment();
        m_columns.push_back({FieldUtf8(m_dataSet, field, FieldUtf8::Form::Display), quoted,
                             field.displayWidth(), alignment.testFlag(Qt::AlignRight),
                             alignment.testFlag(Qt::AlignHCenter)});
    }

    // The current record's line; null when the general way must make it.
    const std::string* line(int position) {
        if (!m_enabled)
            return nullptr;
        m_line.clear();
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            if (i > 0)
                m_line += m_separator;
            if (!appendValue(m_columns[i], position))
                return nullptr;
        }
        return &m_line;
    }

private:
    struct Column {
        FieldUtf8 text;
        bool quoted;
        int width;
        bool right;
        bool centre;
    };

    // When memo breaks are replaced, a CR makes the value fall back, because only CleanValue
    // replaces it. Quoting doubles each occurrence of the apostrophe: with '"', a"b becomes
    // "a""b". The search goes on after each match, so multi-character apostrophes are matched
    // without overlap, as QString::replace does.
    bool appendValue(const Column& column, int position) {
        m_value.clear();
        if (!column.text.append(m_value, position))
            return false;
        // The values it makes are plain ASCII, so characters are bytes here.
        if (m_trim)
            TrimAsciiBlanks(m_value);
        if (m_memoBreaks && m_value.find('\r') != std::string::npos)
            return false;
        if (column.quoted && !m_apostrophe.empty()) {
            // Between quotes, each quote inside doubled.
            const std::size_t length = m_apostrophe.size();
            m_quoted = m_apostrophe;
            std::size_t from = 0;
            for (std::size_t at = m_value.find(m_apostrophe); at != std::string::npos;
                 at = m_value.find(m_apostrophe, from)) {
                m_quoted.append(m_value, from, at + length - from);
                m_quoted += m_apostrophe;
                from = at + length;
            }
            m_quoted.append(m_value, from);
            m_quoted += m_apostrophe;
            m_value.swap(m_quoted);
        }
        // With no fill character the value is neither cut nor padded.
        if (m_fill == 0) {
            m_line += m_value;
            return true;
        }
        // Cut to the width with "..", then filled to it on the side the alignment leaves free.
        const int width = column.width;
        // Width 5 cuts "abcdefg" to "abc..". Width 1 gives "..", which is still wider than the
        // width, so missing is negative and no fill is added. A centred "abc" in width 7 gets 2
        // fill characters before and 2 after; in width 6 it gets 1 before and 2 after, as PadValue
        // does.
        if (int(m_value.size()) > width) {
            m_value.resize(std::size_t(std::max(0, width - 2)));
            m_value += "..";
        }
        const int missing = width - int(m_value.size());
        int before = 0;
        if (column.right)
            before = std::max(0, missing);
        else if (column.centre)
            before = std::max(0, missing / 2);
        m_line.append(std::size_t(before), m_fill);
        m_line += m_value;
        m_line.append(std::size_t(std::max(0, missing - before)), m_fill);
        return true;
    }

    const db::QueryDataSet& m_dataSet;
    bool m_enabled;
    std::string m_separator;
    std::string m_apostrophe;
    char m_fill;
    bool m_trim;
    bool m_memoBreaks;
    std::vector<Column> m_columns;
    std::string m_line;
    std::string m_value;
    std::string m_quoted;
};

} // namespace

// After "#", up to 3 characters with spaces removed are read as a decimal code: "#9   (tab)" gives
// 9, a tab, and "#44" gives ",". A code that is not a number gives character 0. A text over 8
// characters keeps only its first character, so "; (semicolon)" gives ";".
QString TTXTExport::SeparatorFromText(const QString& text) {
    if (text.isEmpty())
        return QString();
    if (text.startsWith(u'#')) {
        bool ok = false;
        const int code = text.mid(1, 3).remove(u' ').toInt(&ok);
        return QString(QChar(ok ? code : 0));
    }
    if (text.size() > 8)
        return text.left(1);
    return text;
}

// Unlike the SYLK export, empty lines are kept, so an empty title or record line still takes up
// its line.
void TTXTExport::ExportLine(const QString& text) {
    if (m_writer)
        m_writer->Add(text);
    else
        ExportResult << text;
}

// Trimming comes first. Each CR LF, or a CR alone, is replaced once by MemoEOLString, so "a\r\nb"
// becomes "a || b"; a LF alone is kept.
QString TTXTExport::CleanValue(QString value) const {
    if (TrimData)
        value = value.trimmed();
    if (ExportMemoFields && value.contains(u'\r')) {
        // One pass: a line end that holds a CR itself must not be replaced again.
        static const QRegularExpression lineEnd(QStringLiteral("\r\n?"));
        value.replace(lineEnd, MemoEOLString);
    }
    return value;
}

// Values wider than the width are cut to width − 2 plus "..". Centring pads on the left by half
// the missing count, rounded down, and then leftJustified fills the rest on the right.
QString TTXTExport::PadValue(QString value, int width, Qt::Alignment alignment) const {
    if (FillChar.isNull())
        return value;
    if (value.size() > width)
        value = value.left(std::max(0, width - 2)) + QStringLiteral("..");
    if (alignment & Qt::AlignRight)
        return value.rightJustified(width, FillChar);
    if (alignment & Qt::AlignHCenter) {
        const qsizetype missing = width - value.size();
        value = value.rightJustified(value.size() + missing / 2, FillChar);
    }
    return value.leftJustified(width, FillChar);
}

bool TTXTExport::Execute(db::QueryDataSet& dataSet) {
    if (!dataSet.isActive())
        return false;
    Aborted = false;
    ExportProgress progress(Desktop, ShowProgressBar, OnProgressEvent, Aborted);

    ExportResult.clear();
    sys::TextEncoding encoding = sys::TextEncoding::Utf8;
    QStringList existingLines;
    // An existing file that cannot be read is ignored, and the export writes a new file in UTF-8.
    if (AppendToFile && !ExportFile.isEmpty() && QFileInfo::exists(ExportFile)) {
        QString error;
        const auto existing = sys::ReadTextFile(ExportFile, &error);
        if (existing) {
            existingLines = sys::SplitLines(existing->text);
            encoding = existing->encoding;
        }
    }
    ExportLineWriter writer(ExportResult, ExportFile, encoding);
    m_writer = &writer;
    const auto detach = qScopeGuard([this] { m_writer = nullptr; });
    for (const QString& line : std::as_const(existingLines))
        writer.Add(line);

    const unsigned flags =
        MakeFieldListFlags(false, ExportOnlyVisibleFields, true, false, false, false, ExportMemoFields);
    const QStringList FN = GetExportFieldList(dataSet, flags, ExportColumns);
    if (OnBeforeExport)
        OnBeforeExport();

    // The loop stops at the shorter of the two field lists. Titles are padded to their field's
    // width so that they line up with the data.
    if (ExportFieldName || ExportStructureOnly) {
        const QStringList titles =
            GetExportFieldList(dataSet, flags | (RealFieldNamesAsTitle ? 0u : efTitles), ExportColumns);
        QString line;
        for (qsizetype i = 0; i < FN.size() && i < titles.size(); ++i) {
            const db::Field& f = dataSet.fieldByName(FN[i]);
            if (i > 0)
                line += FieldSeparator;
            line += PadValue(CleanValue(titles[i]), f.displayWidth(), f.alignment());
        }
        ExportLine(line);
    }

    if (!ExportStructureOnly) {
        RecCount = dataSet.recordCount();
        std::vector<const db::Field*> fields;
        // Names that findField cannot resolve are skipped, so the record lines may have fewer
        // columns than the title line.
        for (const QString& name : FN) {
            if (const db::Field* f = dataSet.findField(name))
                fields.push_back(f);
        }
        const auto quoted = [this](const db::Field& f) { return ExportAllAsText || IsTextExportType(f); };
        // The line as the general way makes it: every value through QString.
        const auto qstringLine = [&] {
            QString line;
            bool first = true;
            for (const db::Field* f : fields) {
                QString value = CleanValue(f->displayText());
                if (quoted(*f)) {
                    // A quote inside is doubled, so a reader of delimited text gets the value back whole.
                    if (!TextApostrophe.isEmpty() && value.contains(TextApostrophe))
                        value.replace(TextApostrophe, TextApostrophe + TextApostrophe);
                    value = TextApostrophe + value + TextApostrophe;
                }
                if (!first)
                    line += FieldSeparator;
                first = false;
                line += PadValue(value, f->displayWidth(), f->alignment());
            }
            return line;
        };
        TextLineMaker maker(*this, dataSet);
        for (const db::Field* f : fields)
            maker.addColumn(*f, quoted(*f));
        const auto writeRecord = [&](db::QueryDataSet& ds, int recIdx, bool& stop) {
            RecIdx = recIdx;
            if (const std::string* line = maker.line(CurrentPosition(ds)))
                writer.AddUtf8(*line);
            else
                ExportLine(qstringLine());
            progress.Step(RecIdx, RecCount);
            stop = Aborted;
        };
        // On cancel, returning skips Commit, so nothing is written; the scope guard still clears
        // m_writer.
        if (!ForEachRecord(dataSet, UseDisableControl, writeRecord))
            return false;
    }

    if (OnAfterExport)
        OnAfterExport();
    bool result = true;
    QString error;
    // With no ExportFile, a successful commit leaves the lines in ExportResult, and there is no
    // progress end and no action afterwards.
    if (!writer.Commit(&error)) {
        result = false;
        sys::ShowErrorBox(strings::CannotExport(), error);
    } else if (!ExportFile.isEmpty()) {
        progress.End();
        DoActionAfter(Desktop, ExportFile, ActionAfter);
    }
    return result;
}

} // namespace tp::exporting
