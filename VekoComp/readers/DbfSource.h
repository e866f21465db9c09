#pragma once
// dBase and FoxPro tables read by our own decoding (DbfTable, DbfMemo): every .dbf file of a directory is
// a table ("cities.dbf", also "cities"). Memo fields come from the .dbt or .fpt beside the table; the code
// page from CharacterSet=, a .cpg file, the language-driver mark, or else the dBase data code page.

#include "TableSource.h"

#include <memory>

namespace tp::db::readers {

class DbfMemo;
class DbfTable;

class DbfSource : public FolderSource {
public:
    void open(const QString& path, const ReaderOptions& options) override;
    QString resolveTable(const QString& name) const override;
    QList<DeclaredColumn> declaredColumns(const QString& table) override;
    void scan(const QString& table, const CellRowSink& sink) override;

private:
    // The memo file beside a table; null (with a warning) when it is missing.
    std::unique_ptr<DbfMemo> openMemo(const DbfTable& t, const QString& path, const QString& base);

    ReaderOptions m_options;
};

// The code page of the text of tables without a language-driver mark when neither the connection nor a
// .cpg file names one: DataCodePage= of the connection, else $TALLYPORT_DBF_CODEPAGE, else "OEM".
QString DbfDataCodePage(const ReaderOptions& options);

} // namespace tp::db::readers
