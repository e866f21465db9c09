/*
 * Each engine message is an inline function that translates its text in the "xLoadwell" context
 * each time it is called, so the text follows the translation loaded at that moment. Callers fill
 * the %1, %2 … placeholders with QString::arg.
 */
#pragma once
// The import engine's own texts.

#include <QCoreApplication>

namespace tp::import::strings {

// The macro makes one translating function per message. It is undefined at the end of the
// namespace so that it does not leak into files that include this one.
#define TP_STR(name, text)                                                                                   \
    inline QString name() {                                                                                  \
        return QCoreApplication::translate("xLoadwell", text);                                               \
    }

// %1 is the field or command text and %2 is the number of the row in which it appears.
TP_STR(UnknownField, "Unknown field \"%1\" in row no. %2")
TP_STR(UnknownCommand, "Unknown command \"%1\" in row no. %2")
TP_STR(CalcErrors, "Calculation definition contains errors. Invalid rows will be ignored.")
TP_STR(Ok, "Ok")
TP_STR(CheckingOfData, "Checking of data")
TP_STR(ImportOfData, "Import of data")
TP_STR(Checking, "Checking")
TP_STR(Importing, "Importing")
TP_STR(OfData, " of data...")
TP_STR(RecordOf, "Record %1 of %2 (%3 errors; %4 warnings)")
TP_STR(NotFoundRecords, "Not found records (will be skipped or added during import)")
TP_STR(RecordNo, "Record ")
TP_STR(ActionAborted, "Action aborted.")
TP_STR(CheckingResult, "Checking result: ")
TP_STR(CheckTotals, "To import in total: %1, to add: %2, to edit: %3, to skip: %4")
TP_STR(ResultsOfImport, "Results of import: ")
TP_STR(RunTotals, "To import in total: %1, added: %2, edited: %3, kept unchanged: %4, skipped: %5, errors: "
                  "%6, warnings: %7")
TP_STR(ResultLine, "#RESULT#: Total=%1;Add=%2;Edit=%3;Same=%4;Skip=%5;Error=%6;Warning=%7;")
TP_STR(SelectCompareFields, "Select fields to compare for update records.")
TP_STR(CannotImport, "Error: Cannot import data.")
TP_STR(ImportedValuesCausedError, "Imported values caused error:")
TP_STR(UpdatesScanTable,
       "Table \"%1\" has no primary key: each update finds its row by all its former values, "
       "which makes the database read the whole table for every record. Add a primary key "
       "to the table to make updates fast.")
TP_STR(UpdateLogRecord, "Record: %1")
TP_STR(UpdateLogValues, "Updated values: %1")
TP_STR(SourceConnectionError, "Source connection error. Connection string: ")
TP_STR(SourceDataError, "Source data error. Table name: ")
TP_STR(SelectAndOpenTable, "Select and open table with data to import.")
TP_STR(SelectFieldsToImport, "Select fields to import.")
TP_STR(FileSaved, "File \"%1\" was saved.")

#undef TP_STR

} // namespace tp::import::strings
