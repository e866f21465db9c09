#pragma once
// What the exporters share: the action after an export, the list of exported columns, the walk over the
// records, the progress display and the texts.

#include "FieldType.h"
#include "TextCodec.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <string_view>

namespace tp::db {
class Field;
class QueryDataSet;
} // namespace tp::db

namespace tp::exporting {

enum TActionAfter { aaNone = 0, aaShow = 1, aaPrint = 2 };

// What the program does with a written file for aaShow and aaPrint (a window program opens or prints it
// through the desktop).
using TActionAfterHandler = std::function<void(const QString& file, TActionAfter action)>;
// The shared progress window (text, percent or -1, an abort action); an empty text closes it.
using TExportProgressDisplay =
    std::function<void(const QString& text, int percent, const std::function<void()>& abort)>;

// What a program with windows lends an export: opening or printing the written file and the progress
// window. Without them nothing is done after the export and no window shows.
struct ExportDesktop {
    TActionAfterHandler actionAfter;
    TExportProgressDisplay progress;
};
void DoActionAfter(const ExportDesktop& desktop, const QString& file, TActionAfter action);

enum class TProgressStage { Starting, Running, Ending };
using TProgressEvent = std::function<void(TProgressStage stage, int percent, const QString& message)>;

// The progress of one export: the shared progress window (when asked for) and the exporter's progress event,
// "Exporting of data..." with the percent of records done; the window's cancel sets the abort flag. The
// window is closed and the ending reported once, at End or when the object goes.
class ExportProgress {
public:
    // The window is the desktop's progress window, when it has one and showWindow is on.
    ExportProgress(const ExportDesktop& desktop, bool showWindow, TProgressEvent event, bool& aborted);
    ~ExportProgress() { End(); }
    ExportProgress(const ExportProgress&) = delete;
    ExportProgress& operator=(const ExportProgress&) = delete;

    // After each record: the event every record, the window every 100th.
    void Step(int recIdx, int recCount);
    void End();

private:
    QString m_message;
    TExportProgressDisplay m_display;
    TProgressEvent m_event;
    std::function<void()> m_abort;
    bool m_ended = false;
};

// The flags of the export column list.
enum ExportFieldFlag : unsigned {
    efTitles = 1,      // the entry is the column's title, else its field name
    efIndexes = 2,     // the entry is the column's index
    efVisibleOnly = 4, // columns that are not visible are left out
    efSimpleTypes = 8, // text, numbers, truth values, dates and times
    efMemos = 16,      // memo fields
    efGraphics = 32,   // pictures
    efAllTypes = 64,   // every column
    efDataFieldsOnly = 128,
};
unsigned MakeFieldListFlags(bool titles, bool visibleOnly, bool simpleTypes, bool dataFieldsOnly,
                            bool allTypes, bool graphics, bool memos);

// The exported columns of a dataset in field order, as field names, titles or indexes by the flags. With
// columns (field names) given, those fields in that order: the list is the choice of visible columns, so
// efVisibleOnly does not apply; names of no field are passed over.
QStringList GetExportFieldList(const db::QueryDataSet& dataSet, unsigned flags,
                               const QStringList& columns = {});

// Whether a field's type is one of the simple types an export writes.
bool IsSimpleExportType(const db::Field& field);
// Whether a text export and a spreadsheet write the field's values as text (quoted).
bool IsTextExportType(const db::Field& field);

// Floating-point and exact decimal types, and the date and time types.
bool IsFloatExportType(db::FieldType type);
bool IsDateTimeExportType(db::FieldType type);
// A date, time or date-time value as its day count since 30 December 1899 (a time of day alone is below 1).
double DayCount(const QVariant& value);
// A day count as the serial number a spreadsheet's 1900 date system gives the same day: from 1 March 1900 on
// they agree; before, the spreadsheet counts a 29 February 1900 that never was and its day 1 is 1 January
// 1900, so the serial is one less. Only for day counts from 2 (1 January 1900) on: earlier days have no
// serial.
double ExcelSerial(double dayCount);

// Walks the records from the first, calling back with the 1-based index and a stop flag; the views stay
// silent when asked and the record that was current is current again afterwards. False when stopped.
bool ForEachRecord(db::QueryDataSet& dataSet, bool disableControls,
                   const std::function<void(db::QueryDataSet& dataSet, int recIdx, bool& stop)>& callback);

// The lines of an export: kept in the exporter's list when no file is given, else encoded and written to the
// file as they come (a megabyte at a time), so memory stays flat. The file appears only at Commit; a writer
// destroyed before that leaves the file as it was.
class ExportLineWriter {
public:
    ExportLineWriter(QStringList& memory, const QString& file, sys::TextEncoding encoding);
    ~ExportLineWriter();
    ExportLineWriter(const ExportLineWriter&) = delete;
    ExportLineWriter& operator=(const ExportLineWriter&) = delete;

    void Add(const QString& line);
    // Adds a line given in UTF-8 (into a UTF-8 file as it is, without a QString).
    void AddUtf8(std::string_view line);
    // Adds lines given in UTF-8, each ended by CR LF.
    void AddUtf8Lines(std::string_view lines);
    // Writes what is left and puts the file in place; false with the reason.
    bool Commit(QString* error);

private:
    void Flush();
    // The bytes of a UTF-8 file begin: its mark goes first.
    void StartBytes();

    QStringList& m_memory;
    std::unique_ptr<QSaveFile> m_file;
    sys::TextEncoding m_encoding;
    bool m_utf8 = false; // a UTF-8 file: lines are kept as bytes
    QString m_pending;
    QByteArray m_bytes;
    bool m_first = true;
    bool m_failed = false;
};

namespace strings {
inline QString Exporting() {
    return QCoreApplication::translate("xDBExport", "Exporting");
}
inline QString OfData() {
    return QCoreApplication::translate("xDBExport", " of data...");
}
inline QString CannotExport() {
    return QCoreApplication::translate("xDBExport", "Error: Cannot export data.");
}
} // namespace strings

} // namespace tp::exporting
