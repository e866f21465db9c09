#pragma once
// TxXLSExport: writes the records of a dataset into a new .xlsx workbook: typed values, number, date and time
// formats, bold titles, borders, a sum row of formulas, column widths fitted to the values, frozen titles and
// an auto-filter, from a chosen start row and column on a named sheet.

#include "xDBExport.h"

#include <QString>

namespace tp::exporting {

enum TXLSExportOption : unsigned {
    xleExportTitles = 1u << 0,
    xleRealFieldNamesAsTitle = 1u << 1,
    xleBoldTitles = 1u << 2,
    xleAddSumRow = 1u << 3,
    xleStringFieldAsText = 1u << 4,
    xleSetCellFormat = 1u << 5,
    xleSetCellBorders = 1u << 6,
    xleWrapMemoField = 1u << 7,
    xleSetColumnWidth = 1u << 8,
    xleSetRowHeight = 1u << 9,
    xleFreezeTitles = 1u << 10,
    xleSetAutoFilter = 1u << 11,
    xleSetPageSetup = 1u << 12,
    xleOnlyVisibleFields = 1u << 13,
    xleOnlySelectedRows = 1u << 14,
    xleExportPictures = 1u << 15,
    xleAddAsNewSheet = 1u << 16,
    xleAddToExistingRows = 1u << 17,
    xleTrimData = 1u << 18,
    xleNumericFieldAsFloat = 1u << 19,
};

class TxXLSExport {
public:
    // Published properties with their defaults.
    int StartRow = 1;
    int StartCol = 1;
    QString ExportFile; // empty: a new workbook in the temporary folder, shown afterwards
    QString SetFontName;
    int SetFontSize = 0;
    QString DefaultDateFormat;
    QString DefaultTimeFormat;
    QString DefaultNumFormat;
    int MaxColWidth = 100; // character widths; 0: unbounded
    unsigned Options = xleExportTitles | xleBoldTitles | xleAddSumRow | xleSetCellFormat | xleSetColumnWidth |
                       xleSetRowHeight | xleOnlyVisibleFields;
    QStringList ExportColumns; // field names in export order; empty: the dataset's fields
    TActionAfter ActionAfter = aaShow;
    std::function<void()> OnBeforeExport;
    std::function<void()> OnAfterExport;
    bool UseDisableControl = true;
    bool ShowProgressBar = false;
    // Lent by a program with windows; empty in one without.
    ExportDesktop Desktop;
    TProgressEvent OnProgressEvent;

    // Public.
    bool ExportStructureOnly = false;
    // The file the last export wrote.
    QString WrittenFile() const { return m_written; }

    // Writes the workbook with the block on the sheet (the first sheet when no name is given). False when the
    // dataset is not open, when cancelled (nothing written) or when writing failed (an error box says why).
    // Appending to an existing workbook is refused with a message: a workbook is always written anew.
    bool ExportDBTable(db::QueryDataSet& dataSet, bool autoCloseApp = true,
                       const QString& exportToSheetName = {});

    // The date format of a display format in the workbook's notation ("n" for minutes becomes "m"); an empty
    // format gives the regional short date, always day, month and year.
    static QString ConvertDateFormat(const QString& fieldDateFormat);
    static QString ConvertTimeFormat(const QString& fieldTimeFormat);
    static QString GetShortDateFormat();

private:
    bool has(TXLSExportOption option) const { return (Options & option) != 0; }
    QString m_written;
    bool Aborted = false;
};

} // namespace tp::exporting
