#pragma once
// TSLKExport: writes the records of a dataset as a SYLK spreadsheet file: number pictures, fonts, column
// widths, a title row, one row per record, an optional sum row and bold rows.

#include "xDBExport.h"

#include <QString>
#include <QStringList>

namespace tp::exporting {

enum slkCellFormat { cfBold = 1, cfItalic = 2, cfUnderline = 3 };

class TSLKExport {
public:
    // Called before the rows with the first column and row, after them with the last column and the row.
    using TOnExport = std::function<void(TSLKExport& sender, int maxX, int maxY)>;

    // Published properties with their defaults.
    QString SLKIdHeaderLine; // empty: "ID;SLKExport"
    int StartRow = 1;
    int StartCol = 1;
    QString ExportFile;
    QString SetFontName = QStringLiteral("Arial"); // "nil": no fonts and no bold rows
    QString DefaultDateFormat;                     // empty: "d/m/yyyy"
    QString DefaultTimeFormat;                     // empty: "h:mm"
    QString DefaultNumFormat;
    bool TrimData = false;
    bool ExportFieldName = true;
    bool RealFieldNamesAsTitle = false;
    bool ExportOnlyVisibleFields = true;
    QStringList ExportColumns; // field names in export order; empty: the dataset's fields
    bool ExportOnlySelectedRows = false;
    bool SetColWidth = true;
    bool MakeSumRow = false;
    TActionAfter ActionAfter = aaShow;
    TOnExport OnBeforeExport;
    TOnExport OnAfterExport;
    bool UseDisableControl = true;
    bool ShowProgressBar = false;
    // Lent by a program with windows; empty in one without.
    ExportDesktop Desktop;
    TProgressEvent OnProgressEvent;

    // Public.
    QStringList ExportResult; // the lines of an export whose file is not set
    bool ExportStructureOnly = false;

    // Writes the file; false without a file name or an open dataset, when cancelled (nothing written), or
    // when the export failed (an error box says why).
    bool Execute(db::QueryDataSet& dataSet);
    void ExportLine(const QString& text);
    // For the OnBeforeExport and OnAfterExport handlers: a text, a number or a cell format at a position.
    void ExportText(const QString& text, int x, int y);
    void ExportNum(int x, int y, double num);
    void SetCellFormat(slkCellFormat format, int x, int y);

    // A value as the file holds it: text quoted with line breaks escaped and cut at 250 characters;
    // numbers with "." as the decimal mark; ";" doubled in every value.
    static QString TextValue(QString text, bool trim);
    static QString NumberValue(double value);

private:
    void Run(db::QueryDataSet& dataSet, const QStringList& fieldNames, bool& cancelled);

    int X = 1;
    int Y = 1;
    int MaxX = 1;
    int RecIdx = 0;
    int RecCount = 0;
    bool Aborted = false;
    ExportProgress* m_progress = nullptr;
    ExportLineWriter* m_writer = nullptr;
};

} // namespace tp::exporting
