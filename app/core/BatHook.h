#pragma once
// The batch files before and after the import. The one before may be waited for: a marker file
// "import.wait" is written beside it and the run waits, within a time limit, until the file deletes it.

#include <QString>
#include <functional>

namespace tp::app {

class LogPane;

struct BatHookOptions {
    QString path;         // the batch file; empty: nothing happens
    bool wait = false;    // wait for the marker to disappear (only for the file before the import)
    int waitSeconds = 60; // the limit; 0: no limit
    int pollMs = 500;     // the sleep between two looks at the marker
    QString outputFile{}; // where the file's standard output and error go; empty: the program's
};

// Runs the batch file (RunBat). isAborted is asked after each sleep; processEvents runs after each sleep
// so that windows stay alive and "Abort" can act. False, with a line in the log, when the file is missing
// or cannot be started.
bool RunBat(const BatHookOptions& options, LogPane& log, const std::function<bool()>& isAborted,
            const std::function<void()>& processEvents = {});

// The lines a batch file wrote to its output file, each marked as the file's output; the file is removed.
QStringList TakeBatOutput(const QString& batchFile, const QString& outputFile);

// The marker file beside a batch file.
QString MarkerFileFor(const QString& batchFile);

} // namespace tp::app
