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
};

// Runs the batch file (RunBat). isAborted is asked after each sleep; processEvents runs after each sleep
// so that windows stay alive and "Abort" can act.
void RunBat(const BatHookOptions& options, LogPane& log, const std::function<bool()>& isAborted,
            const std::function<void()>& processEvents = {});

// The marker file beside a batch file.
QString MarkerFileFor(const QString& batchFile);

} // namespace tp::app
