/*
 * Shared machinery for the exporters: choosing the exported columns, walking the records while
 * keeping the caller's current record, reporting progress, and writing output lines. ForEachRecord
 * drives a per-record callback and restores the current record afterwards. ExportProgress reports
 * the start when it is built and the end once, through End or its destructor. ExportLineWriter
 * keeps lines in a list when there is no file. Otherwise it buffers them, as QString or as UTF-8
 * bytes depending on the encoding, flushes them through a QSaveFile in chunks of about a megabyte,
 * and makes the file appear only at Commit.
 */
#include "xDBExport.h"

#include "Field.h"
#include "QueryDataSet.h"

#include <QDateTime>
#include <QDir>
#include <cmath>
#include <utility>

namespace tp::exporting {

namespace {
// 1,048,576 units: UTF-16 code units for the QString buffer, bytes for the UTF-8 buffer.
constexpr qsizetype kFlushSize = 1 << 20;
} // namespace

void DoActionAfter(const ExportDesktop& desktop, const QString& file, TActionAfter action) {
    // With aaNone, or when the desktop lends no handler, nothing happens, so a program without
    // windows skips showing and printing.
    if (action != aaNone && desktop.actionAfter)
        desktop.actionAfter(file, action);
}

// The abort action captures the caller's flag by reference, so that flag must live as long as the
// window can call it.
ExportProgress::ExportProgress(const ExportDesktop& desktop, bool showWindow, TProgressEvent event,
                               bool& aborted)
    : m_message(strings::Exporting() + strings::OfData()),
      m_display(showWindow ? desktop.progress : TExportProgressDisplay()), m_event(std::move(event)),
      m_abort([&aborted] { aborted = true; }) {
    if (m_display)
        m_display(m_message, -1, m_abort);
    if (m_event)
        m_event(TProgressStage::Starting, 0, m_message);
}

void ExportProgress::Step(int recIdx, int recCount) {
    // An empty record count would divide by zero, so it reports nothing.
    if (recCount == 0)
        return;
    // Rounded to the nearest percent: record 1 of 3 gives 33.3, so 33; record 2 of 3 gives 66.7,
    // so 67.
    const int percent = int(std::lround(recIdx * 100.0 / recCount));
    if (m_event)
        m_event(TProgressStage::Running, percent, m_message);
    // The event fires on every step; the window fires only on records 100, 200, 300 and so on.
    if (m_display && recIdx % 100 == 0)
        m_display(m_message, percent, m_abort);
}

void ExportProgress::End() {
    // std::exchange returns the old flag, so a second call, such as the destructor after an
    // explicit End, does nothing.
    if (std::exchange(m_ended, true))
        return;
    if (m_display)
        m_display(QString(), -1, {});
    if (m_event)
        m_event(TProgressStage::Ending, 100, m_message);
}

unsigned MakeFieldListFlags(bool titles, bool visibleOnly, bool simpleTypes, bool dataFieldsOnly,
                            bool allTypes, bool graphics, bool memos) {
    // efIndexes has no parameter here, so these flags always produce a list of names or titles.
    return (titles ? efTitles : 0u) | (visibleOnly ? efVisibleOnly : 0u) |
           (simpleTypes ? efSimpleTypes : 0u) | (dataFieldsOnly ? efDataFieldsOnly : 0u) |
           (allTypes ? efAllTypes : 0u) | (graphics ? efGraphics : 0u) | (memos ? efMemos : 0u);
}

bool IsFloatExportType(db::FieldType type) {
    using db::FieldType;
    return type == FieldType::Float || type == FieldType::Currency || type == FieldType::BCD ||
           type == FieldType::FMTBcd || type == FieldType::Extended || type == FieldType::Single;
}

bool IsDateTimeExportType(db::FieldType type) {
    using db::FieldType;
    return type == FieldType::Date || type == FieldType::Time || type == FieldType::DateTime ||
           type == FieldType::TimeStamp;
}

double DayCount(const QVariant& value) {
    return db::DayCountOf(value);
}

double ExcelSerial(double dayCount) {
    constexpr double kFirstOfMarch1900 = 61;
    // A count of 60 (28 February 1900) gives serial 59, the spreadsheet's 28 February. A count of
    // 61 (1 March) stays 61, because the spreadsheet spends 60 on its 29 February.
    return dayCount < kFirstOfMarch1900 ? dayCount - 1 : dayCount;
}

bool IsSimpleExportType(const db::Field& field) {
    return db::IsSimpleType(field.dataType());
}

bool IsTextExportType(const db::Field& field) {
    return db::IsQuotedType(field.dataType());
}

QStringList GetExportFieldList(const db::QueryDataSet& dataSet, unsigned flags, const QStringList& columns) {
    std::vector<int> order;
    if (columns.isEmpty()) {
        for (int i = 0; i < dataSet.fieldCount(); ++i)
            order.push_back(i);
    } else {
        // An explicit list already states which columns are visible, so the visibility test is
        // switched off.
        flags &= ~unsigned(efVisibleOnly);
        for (const QString& name : columns) {
            // A name given twice is listed twice.
            if (const db::Field* f = dataSet.findField(name))
                order.push_back(f->index());
        }
    }
    QStringList out;
    for (const int i : order) {
        const db::Field& f = *dataSet.field(i);
        if ((flags & efVisibleOnly) && !f.visible())
            continue;
        if ((flags & efDataFieldsOnly) && f.kind() != db::FieldKind::Data)
            continue;
        const bool memo = db::IsMemoLike(f.dataType());
        const bool graphic = !memo && db::StorageOf(f.dataType()) == db::Storage::Bytes;
        // When none of the type flags is set, no column is kept and the list is empty.
        const bool keep = (flags & efAllTypes) || ((flags & efSimpleTypes) && IsSimpleExportType(f)) ||
                          ((flags & efMemos) && memo) || ((flags & efGraphics) && graphic);
        if (!keep)
            continue;
        // efIndexes wins over efTitles; the entry is the field's index in the dataset, not its
        // place in this list.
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
        // The 1-based index is incremented before the call. After a callback sets stop, next()
        // still runs once before the loop ends.
        for (dataSet.first(); !dataSet.eof() && !stop; dataSet.next())
            callback(dataSet, ++index, stop);
    } catch (...) {
        // On an exception the views are re-enabled but the earlier current record is not restored.
        if (disableControls)
            dataSet.enableControls();
        throw;
    }
    // Back at the first record without the dataset's index of positions, which takes memory for every
    // record (a forward-only dataset's first position is the first record only in its first window).
    if (!start.isNull() && start == dataSet.bookmarkAt(0) && (!dataSet.forwardOnly() || start.row == 0))
        dataSet.first();
    else if (!start.isNull() && dataSet.bookmarkValid(start))
        dataSet.gotoBookmark(start);
    if (disableControls)
        dataSet.enableControls();
    // Returns false only when the callback set stop.
    return !stop;
}

ExportLineWriter::ExportLineWriter(QStringList& memory, const QString& file, sys::TextEncoding encoding)
    : m_memory(memory), m_encoding(encoding) {
    // Memory mode: no file is created and m_utf8 stays false, so every line ends up as a QString.
    if (file.isEmpty())
        return;
    m_utf8 = encoding == sys::TextEncoding::Utf8 || encoding == sys::TextEncoding::Utf8Bom;
    m_file = std::make_unique<QSaveFile>(file);
    // A failed open only marks the writer; lines are still taken, and Commit reports the error.
    if (!m_file->open(QIODevice::WriteOnly))
        m_failed = true;
}

ExportLineWriter::~ExportLineWriter() {
    // Commit resets m_file, so this runs only for a writer that was never committed, and its save
    // is discarded.
    if (m_file)
        m_file->cancelWriting();
}

void ExportLineWriter::Add(const QString& line) {
    if (!m_file) {
        // Lines in memory are stored without a line break.
        m_memory << line;
        return;
    }
    if (m_utf8) {
        const QByteArray utf8 = line.toUtf8();
        AddUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        return;
    }
    // CR LF is added here, so each pending line is complete before encoding.
    m_pending += line;
    m_pending += QStringLiteral("\r\n");
    if (m_pending.size() >= kFlushSize)
        Flush();
}

void ExportLineWriter::AddUtf8(std::string_view line) {
    if (!m_utf8) {
        // A non-UTF-8 writer, including memory mode, takes the line back as a QString.
        Add(QString::fromUtf8(line.data(), qsizetype(line.size())));
        return;
    }
    // Called before the first append, so the byte-order mark leads the byte buffer.
    StartBytes();
    m_bytes.append(line.data(), qsizetype(line.size()));
    m_bytes += "\r\n";
    if (m_bytes.size() >= kFlushSize)
        Flush();
}

void ExportLineWriter::AddUtf8Lines(std::string_view lines) {
    if (!m_utf8) {
        // Splits on CR LF, and a final piece without CR LF still becomes a line. For "a\r\nb", the
        // first search finds position 1 and gives "a", moving to position 3. The second search
        // finds nothing and gives "b", moving to the end.
        for (std::size_t at = 0; at < lines.size();) {
            const std::size_t end = lines.find("\r\n", at);
            AddUtf8(lines.substr(at, end - at));
            at = end == std::string_view::npos ? lines.size() : end + 2;
        }
        return;
    }
    StartBytes();
    // Appended as given, so the caller must end every line with CR LF.
    m_bytes.append(lines.data(), qsizetype(lines.size()));
    if (m_bytes.size() >= kFlushSize)
        Flush();
}

void ExportLineWriter::StartBytes() {
    // m_first turns false on the first call for either UTF-8 encoding; only Utf8Bom writes the
    // three mark bytes.
    if (std::exchange(m_first, false) && m_encoding == sys::TextEncoding::Utf8Bom)
        m_bytes += "\xEF\xBB\xBF";
}

void ExportLineWriter::Flush() {
    // After a failure nothing more is written; the buffers are left as they are.
    if (m_failed)
        return;
    if (m_utf8) {
        if (!m_bytes.isEmpty() && m_file->write(m_bytes) != m_bytes.size())
            m_failed = true;
        m_bytes.resize(0); // keeps the buffer for the next lines
        return;
    }
    if (m_pending.isEmpty())
        return;
    // Each chunk is encoded on its own, so the leading two bytes are removed from every chunk
    // after the first for the UTF-16 encodings.
    QByteArray bytes = sys::EncodeText(m_pending, m_encoding);
    if (!m_first) {
        // The byte-order mark goes only in front of the file.
        if (m_encoding == sys::TextEncoding::Utf16LE || m_encoding == sys::TextEncoding::Utf16BE)
            bytes.remove(0, 2);
    }
    m_first = false;
    m_pending.clear();
    if (m_file->write(bytes) != bytes.size())
        m_failed = true;
}

bool ExportLineWriter::Commit(QString* error) {
    if (!m_file)
        return true;
    // Only when nothing has been written or buffered yet; once UTF-8 lines have been added,
    // StartBytes has already cleared m_first.
    if (m_first && m_pending.isEmpty() && !m_failed) {
        // An export of no lines still leaves a file, with its mark.
        const QByteArray mark = sys::EncodeText(QString(), m_encoding);
        m_file->write(mark);
        m_first = false;
    }
    Flush();
    // commit() is skipped once writing has failed. The message is "path: reason", with the
    // platform's path separators.
    if (m_failed || !m_file->commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_file->fileName()),
                                                  m_file->errorString());
        m_file.reset();
        return false;
    }
    m_file.reset();
    return true;
}

} // namespace tp::exporting
