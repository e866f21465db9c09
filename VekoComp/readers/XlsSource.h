#pragma once
// Excel BIFF workbooks (.xls, BIFF2 to BIFF8, in a compound file or as a bare worksheet stream): every
// worksheet is a system table "<sheet>$", every defined name of one cell range a table of that name
// ("<sheet>$<name>" when local to a sheet); the one sheet of a bare worksheet file is named after the file
// ("report.xls": "report$", also "Worksheet$"). Cells keep their types: texts, numbers, truth values, and
// dates by their cell format in the workbook's date system.

#include "TableSource.h"

#include <QByteArray>

#include <memory>

namespace tp::db::readers {

class BiffGlobals;
struct BiffSheet;

class XlsSource : public WorkbookSource {
public:
    XlsSource();
    ~XlsSource() override;

    void open(const QString& path, const ReaderOptions& options) override;
    QList<TableInfo> tables() const override;
    QString resolveTable(const QString& name) const override;
    void scan(const QString& table, const CellRowSink& sink) override;

private:
    // "<sheet>$"; a bare worksheet file's sheet is named after the file ("report.xls": "report$").
    QString tableName(const BiffSheet& sheet) const;
    void scanSheet(const BiffSheet& sheet, const std::function<bool(qint64, QList<Cell>&)>& sink);

    ReaderOptions m_options;
    QByteArray m_stream; // the workbook stream, taken out of its container
    std::unique_ptr<BiffGlobals> m_globals;
    QString m_bareSheet; // the file's base name when it is a bare worksheet
};

} // namespace tp::db::readers
