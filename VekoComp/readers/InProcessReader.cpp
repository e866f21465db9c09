/*
 * Maps a reader kind to its table source and wraps it in a SourceReader, so every kind is driven
 * through the same Reader interface.
 */
#include "InProcessReader.h"

#include "CsvSource.h"
#include "DbfSource.h"
#include "MdbSource.h"
#include "SourceReader.h"
#include "XlsSource.h"
#include "XlsxSource.h"

namespace tp::db::readers {

std::unique_ptr<Reader> CreateInProcessReader(ReaderKind kind) {
    std::unique_ptr<TableSource> source;
    switch (kind) {
    case ReaderKind::Csv:
        source = std::make_unique<CsvSource>();
        break;
    case ReaderKind::Xlsx:
        source = std::make_unique<XlsxSource>();
        break;
    case ReaderKind::Xls:
        source = std::make_unique<XlsSource>();
        break;
    case ReaderKind::Dbf:
        source = std::make_unique<DbfSource>();
        break;
    case ReaderKind::Mdb:
        source = std::make_unique<MdbSource>();
        break;
    }
    // A kind outside the switch leaves the source empty and yields null rather than a reader.
    if (!source)
        return nullptr;
    return std::make_unique<SourceReader>(std::move(source));
}

} // namespace tp::db::readers
