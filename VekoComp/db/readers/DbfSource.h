#pragma once
// dBase and FoxPro tables read with shapelib's DBF functions: every .dbf file of a directory is a
// table ("cities.dbf", also "cities"). Memo fields come from the .dbt or .fpt beside the table; the code
// page from the language-driver byte or a .cpg file.

#include "TableSource.h"

namespace tp::db::readers {

class DbfSource : public FolderSource {
public:
    void open(const QString& path, const ReaderOptions& options) override;
    QString resolveTable(const QString& name) const override;
    QList<DeclaredColumn> declaredColumns(const QString& table) override;
    void scan(const QString& table, const CellRowSink& sink) override;

private:
    ReaderOptions m_options;
};

// Decodes 8-bit text of a dBase file in the code page its language-driver byte or .cpg names
// ("LDID/201", "1251", "UTF-8", ...); empty: UTF-8 when valid, else the legacy code page.
QString DecodeDbfText(const QByteArray& bytes, const QString& codePage);

} // namespace tp::db::readers
