#include "TXTExport.h"

#include "Field.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "TextFile.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <cmath>

namespace tp::exporting {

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

void TTXTExport::ExportLine(const QString& text) {
    if (m_writer)
        m_writer->Add(text);
    else
        ExportResult << text;
}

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
    ExportProgress progress(ShowProgressBar, OnProgressEvent, Aborted);

    ExportResult.clear();
    sys::TextEncoding encoding = sys::TextEncoding::Utf8;
    QStringList existingLines;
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
        for (const QString& name : FN)
            fields.push_back(dataSet.findField(name));
        const auto writeRecord = [&](db::QueryDataSet&, int recIdx, bool& stop) {
            RecIdx = recIdx;
            QString line;
            bool first = true;
            for (const db::Field* f : fields) {
                if (!f)
                    continue;
                QString value = CleanValue(f->displayText());
                if (ExportAllAsText || IsTextExportType(*f)) {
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
            ExportLine(line);
            progress.Step(RecIdx, RecCount);
            stop = Aborted;
        };
        if (!ForEachRecord(dataSet, UseDisableControl, writeRecord))
            return false;
    }

    if (OnAfterExport)
        OnAfterExport();
    bool result = true;
    QString error;
    if (!writer.Commit(&error)) {
        result = false;
        sys::ShowErrorBox(strings::CannotExport(), error);
    } else if (!ExportFile.isEmpty()) {
        progress.End();
        DoActionAfter(ExportFile, ActionAfter);
    }
    return result;
}

} // namespace tp::exporting
