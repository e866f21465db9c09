#pragma once
// Which reader reads which file: by the file's extension and by the Jet/ACE "Extended Properties" of a
// connection string ("Excel 8.0", "Excel 12.0 Xml", "text;HDR=YES;FMT=Delimited(;)", "dBASE IV").

#include "Reader.h"

#include <memory>
#include <optional>

namespace tp::db::readers {

enum class ReaderKind : quint8 { Csv = 1, Xls, Xlsx, Dbf, Mdb };

QString ReaderKindName(ReaderKind kind);

class ReaderRegistry {
public:
    // The reader of a file by its extension (.csv/.txt/.tsv, .xls, .xlsx/.xlsm, .dbf, .mdb/.accdb).
    static std::optional<ReaderKind> kindForFile(const QString& path);
    // The reader named by Extended Properties text; its keys (HDR, FMT, CharacterSet) go into options.
    static std::optional<ReaderKind> kindForExtendedProperties(const QString& properties,
                                                               ReaderOptions* options);
    // The reader of a data source: the Extended Properties when they name one, else the extension.
    static std::optional<ReaderKind> kindFor(const QString& dataSource, const QString& properties,
                                             ReaderOptions* options);
};

} // namespace tp::db::readers
