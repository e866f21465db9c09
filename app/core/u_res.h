/*
 * Defines the batch driver's user-visible texts as inline functions. Each returns its English text
 * through QCoreApplication::translate in the "u_res" context, so the translation that is loaded at
 * the time of each call applies. Texts such as ConfigurationLoaded hold %1 as the place for a
 * value. Importing and OfData are joined with a percentage to make the progress text.
 */
#pragma once
// The batch driver's own texts.

#include <QCoreApplication>

namespace tp::app::res {

// Each use defines a function named by the first argument. The macro is undefined at the end of
// the namespace, so it cannot reach other files.
#define TP_RES(name, text)                                                                                   \
    inline QString name() {                                                                                  \
        return QCoreApplication::translate("u_res", text);                                                   \
    }

// The literal text is also the lookup key of the translation, so changing it here drops the
// translations that were made for it.
TP_RES(ImportStarted, "Import started.")
TP_RES(ImportFinished, "Import finished.")
TP_RES(CheckStarted, "Checking before import started.")
TP_RES(CheckFinished, "Checking finished.")
TP_RES(AutoStartPlanned, "Automatic start planned.")
TP_RES(AutoStartAborted, "Automatic start aborted.")
TP_RES(CannotImport, "Error: Cannot import data.")
TP_RES(ConfigurationLoaded, "Configuration \"%1\" loaded.")
TP_RES(ConfigurationNotFound, "Configuration \"%1\" not found!")
TP_RES(ConfigurationExists, "Configuration \"%1\" already exists.")
TP_RES(SqlLogError, "SQL Log error: ")
TP_RES(SqlCommandsFinished, "SQL commands finished.")
TP_RES(FileNotFound, "File \"%1\" not found.")
TP_RES(ErrorSavingFile, "Error during saving file \"%1\".")
TP_RES(FileExecuted, "File %1 was executed.")
TP_RES(CannotOpenFile, "Cannot open file \"%1\".")
TP_RES(BatchFileOutput, "Output of %1: %2")
TP_RES(PasswordKeptAsStored, "A password is kept as it was stored: %1")
TP_RES(LogSent, "Log sent to address \"%1\".")
TP_RES(LogSendError, "Error during sending of log.")
TP_RES(Importing, "Importing")
TP_RES(OfData, " of data...")
TP_RES(Loading, "Loading")
TP_RES(ConnectingToDatabase, "Connecting to database...")
TP_RES(Connected, "Ok. Connected.")
TP_RES(DatabaseNotConnected, "Database not connected.")
TP_RES(DataLoaded, "Ok. Data loaded.")
TP_RES(SelectedRecords, "Selected %1 records.")
TP_RES(TestSubjectPrefix, "TEST ")
TP_RES(AddDataOnly, "Add data only")
TP_RES(EditAllData, "Edit all data")
TP_RES(EditSelectedData, "Edit selected data")
TP_RES(SampleResultLine, "#RESULT#: Total=150;Add=50;Edit=40;Same=10;Skip=30;Error=20;Warning=10;")

#undef TP_RES

} // namespace tp::app::res
