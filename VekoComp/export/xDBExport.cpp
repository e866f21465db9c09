#include "xDBExport.h"

#include "Field.h"
#include "QueryDataSet.h"

namespace tp::exporting {

namespace {

TActionAfterHandler& actionAfterHandler() {
    static TActionAfterHandler handler;
    return handler;
}

TExportProgressDisplay& progressDisplay() {
    static TExportProgressDisplay display;
    return display;
}

} // namespace

void SetActionAfterHandler(TActionAfterHandler handler) {
    actionAfterHandler() = std::move(handler);
}

void DoActionAfter(const QString& file, TActionAfter action) {
    if (action != aaNone && actionAfterHandler())
        actionAfterHandler()(file, action);
}

void SetExportProgressDisplay(TExportProgressDisplay display) {
    progressDisplay() = std::move(display);
}

TExportProgressDisplay ExportProgressDisplay() {
    return progressDisplay();
}

unsigned MakeFieldListFlags(bool titles, bool visibleOnly, bool simpleTypes, bool dataFieldsOnly,
                            bool allTypes, bool graphics, bool memos) {
    return (titles ? efTitles : 0u) | (visibleOnly ? efVisibleOnly : 0u) |
           (simpleTypes ? efSimpleTypes : 0u) | (dataFieldsOnly ? efDataFieldsOnly : 0u) |
           (allTypes ? efAllTypes : 0u) | (graphics ? efGraphics : 0u) | (memos ? efMemos : 0u);
}

bool IsSimpleExportType(const db::Field& field) {
    using db::FieldType;
    switch (field.dataType()) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::FixedWideChar:
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::Boolean:
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
    case FieldType::AutoInc:
    case FieldType::WideString:
    case FieldType::LargeInt:
    case FieldType::Guid:
    case FieldType::TimeStamp:
    case FieldType::FMTBcd:
    case FieldType::LongWord:
    case FieldType::ShortInt:
    case FieldType::Byte:
    case FieldType::Extended:
    case FieldType::Single:
        return true;
    default:
        return false;
    }
}

bool IsTextExportType(const db::Field& field) {
    using db::FieldType;
    switch (field.dataType()) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::FixedWideChar:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
    case FieldType::Blob:
    case FieldType::Memo:
    case FieldType::WideString:
    case FieldType::Guid:
    case FieldType::TimeStamp:
    case FieldType::WideMemo:
        return true;
    default:
        return false;
    }
}

QStringList GetExportFieldList(const db::QueryDataSet& dataSet, unsigned flags) {
    QStringList out;
    for (int i = 0; i < dataSet.fieldCount(); ++i) {
        const db::Field& f = *dataSet.field(i);
        if ((flags & efVisibleOnly) && !f.visible())
            continue;
        if ((flags & efDataFieldsOnly) && f.kind() != db::FieldKind::Data)
            continue;
        const bool memo = db::IsMemoLike(f.dataType());
        const bool graphic = !memo && db::StorageOf(f.dataType()) == db::Storage::Bytes;
        const bool keep = (flags & efAllTypes) || ((flags & efSimpleTypes) && IsSimpleExportType(f)) ||
                          ((flags & efMemos) && memo) || ((flags & efGraphics) && graphic);
        if (!keep)
            continue;
        if (flags & efIndexes)
            out << QString::number(i);
        else if (flags & efTitles)
            out << f.displayLabel();
        else
            out << f.fieldName();
    }
    return out;
}

bool ForEachRecord(db::QueryDataSet& dataSet, bool disableControls,
                   const std::function<void(db::QueryDataSet& dataSet, int recIdx, bool& stop)>& callback) {
    const db::Bookmark start = dataSet.bookmark();
    if (disableControls)
        dataSet.disableControls();
    bool stop = false;
    try {
        int index = 0;
        for (dataSet.first(); !dataSet.eof() && !stop; dataSet.next())
            callback(dataSet, ++index, stop);
    } catch (...) {
        if (disableControls)
            dataSet.enableControls();
        throw;
    }
    if (!start.isNull() && dataSet.bookmarkValid(start))
        dataSet.gotoBookmark(start);
    if (disableControls)
        dataSet.enableControls();
    return !stop;
}

} // namespace tp::exporting
