#pragma once
// TTXTExport: writes the records of a dataset as lines of delimited or column-aligned text, into
// ExportResult and, when ExportFile is set, into that file.

#include "xDBExport.h"

#include <QChar>
#include <QString>
#include <QStringList>

namespace tp::exporting {

class TTXTExport {
public:
    // Published properties with their defaults.
    QString ExportFile;
    QString TextApostrophe;
    QString FieldSeparator = QStringLiteral(" ");
    QChar FillChar = u' '; // character 0 switches column alignment off
    bool TrimData = false;
    bool ExportFieldName = true;
    bool RealFieldNamesAsTitle = false;
    bool ExportMemoFields = false;
    bool ExportOnlyVisibleFields = true;
    QStringList ExportColumns; // field names in export order; empty: the dataset's fields
    bool ExportOnlySelectedRows = false;
    bool AppendToFile = false;
    TActionAfter ActionAfter = aaShow;
    std::function<void()> OnBeforeExport;
    std::function<void()> OnAfterExport;
    bool UseDisableControl = true;
    bool ShowProgressBar = false;
    // Lent by a program with windows; empty in one without.
    ExportDesktop Desktop;
    TProgressEvent OnProgressEvent;

    // Public.
    QStringList ExportResult;         // the lines of an export without a file
    bool ExportStructureOnly = false; // the title line only
    bool ExportAllAsText = false;     // every value quoted
    QString MemoEOLString = QStringLiteral(" || ");

    // Exports the dataset; false when it is not open, when the export was cancelled (nothing written) or
    // when the file could not be saved (an error box says why).
    bool Execute(db::QueryDataSet& dataSet);
    // Adds a line: to the file being written, or to ExportResult when there is no file.
    void ExportLine(const QString& text);

    // The separator of the export dialog's combo box text: "#9   (tab)" is a tab, "; (semicolon)" a
    // semicolon, a text of 1 to 8 characters is used whole, an empty text gives none.
    static QString SeparatorFromText(const QString& text);

private:
    QString CleanValue(QString value) const;
    QString PadValue(QString value, int width, Qt::Alignment alignment) const;

    ExportLineWriter* m_writer = nullptr;
    int RecIdx = 0;
    int RecCount = 0;
    bool Aborted = false;
};

} // namespace tp::exporting
