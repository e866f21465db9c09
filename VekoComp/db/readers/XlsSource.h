#pragma once
// Excel BIFF workbooks (.xls, BIFF2 to BIFF8) read with libfreexl: every worksheet is a system table
// "<sheet>$". Cells keep their types; freexl gives date-formatted numbers as dates in the workbook's
// date system.

#include "TableSource.h"

namespace tp::db::readers {

class XlsSource : public TableSource {
public:
    ~XlsSource() override;

    void open(const QString& path, const ReaderOptions& options) override;
    QList<TableInfo> tables() const override;
    QString resolveTable(const QString& name) const override;
    bool trimsToUsedRange(const QString& table) const override;
    void scan(const QString& table, const CellRowSink& sink) override;

private:
    const void* m_handle = nullptr;
    ReaderOptions m_options;
    QStringList m_sheets;
};

} // namespace tp::db::readers
