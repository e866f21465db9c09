#pragma once
// Office Open XML workbooks (.xlsx, .xlsm) read with libzip, expat for the large parts (worksheets, shared
// strings) and QXmlStreamReader for the others: every worksheet is a
// table "<sheet>$", every defined name of one cell range a table of that name. Cells keep their
// types: shared and inline strings, numbers, booleans, and dates by their number format.

#include "TableSource.h"

#include <QHash>

#include <memory>

namespace tp::db::readers {

class ZipPackage;

class XlsxSource : public WorkbookSource {
public:
    XlsxSource();
    ~XlsxSource() override;

    void open(const QString& path, const ReaderOptions& options) override;
    QList<TableInfo> tables() const override;
    bool rereadIsCostly() const override { return true; }
    void scan(const QString& table, const CellRowSink& sink) override;
    // A worksheet of some megabytes is unpacked whole and its rows read in two parts at once.
    qint64 scanSplit(const QString& table, const CellRowSink& head, const CellRowSink& tail) override;

private:
    class SheetRows;
    struct Sheet {
        QString name;
        QString part; // path of the worksheet inside the package
    };
    struct Range {
        QString name;
        int sheet = -1;
        int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0; // 0-based, inclusive
    };

    void readWorkbook();
    void readSharedStrings(const QString& part);
    void readStyles(const QString& part);
    void scanSheet(const Sheet& sheet, const std::function<bool(qint64, QList<Cell>&)>& sink);
    // The worksheet a table name ("<sheet>$") stands for; none for other names.
    const Sheet* sheetOf(const QString& table) const;
    struct CellText {
        QString value;
        bool hasValue = false;
        QString inlineText;
    };
    // The value of a cell of a type ("t") and style ("s") from its text; throws ReaderError naming the row.
    Cell cellValue(const QString& type, int style, const CellText& text, qint64 rowIndex) const;
    // A number cell of a style: a date-time where the style's number format is a date.
    Cell numberCell(double d, int style) const;

    ReaderOptions m_options;
    std::unique_ptr<ZipPackage> m_zip;
    bool m_date1904 = false;
    QList<Sheet> m_sheets;
    QList<Range> m_ranges;
    QStringList m_sharedStrings;
    QList<bool> m_dateStyles; // by cell style index
};

} // namespace tp::db::readers
