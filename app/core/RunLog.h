#pragma once
// The run log: the lines of the log pane, timed lines, error lines, the filter that the import's log
// callback passes its messages through, and the run state that the callback fills.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace tp::app {

// The lines of the log pane; views and the runner observe lineAdded.
class LogPane : public QObject {
    Q_OBJECT
public:
    void AddLog(const QString& text);
    // The current date and time in the user's short date and long time format, ": ", the text.
    void AddLogTimed(const QString& text);
    void Clear();
    const QStringList& lines() const { return m_lines; }

    // The time stamp that AddLogTimed puts in front of a line.
    static QString TimeStamp(const QDateTime& when);

signals:
    void lineAdded(const QString& line);
    void cleared();

private:
    QStringList m_lines;
};

// Which import messages enter the pane ("Content of TXT log:").
struct LogLevelFilter {
    bool info = true;
    bool result = true;
    bool warning = true;
    bool error = true;
};

// What a run learns from the import's messages.
struct RunState {
    bool wasAborted = false;
    bool wasError = false;
    QString totalResultStr; // the last result line (level 6)
    QString updateLog;      // the last update log (level 7)
    QString progress;       // "Importing of data...42%" (level 2)
};

// The import's log callback: shows the message by its level and the filter, records the result line,
// update log, progress and errors, lets pending events run, and answers with the abort flag.
class ImportLogCallBack {
public:
    ImportLogCallBack(LogPane& pane, RunState& state, const LogLevelFilter& filter,
                      std::function<void()> processEvents = {});
    void operator()(const QString& logStr, int level, bool& aborted);

private:
    LogPane& m_pane;
    RunState& m_state;
    const LogLevelFilter& m_filter;
    std::function<void()> m_processEvents;
};

// Logs "Error: Cannot import data. <context> <message>" timed; outside unattended runs also shows the error
// box (context as heading).
void LogError(LogPane& pane, const QString& context, const QString& message, bool autoRun);

// The log files of a run, written into logDir: the run log, the update log and its history.
struct LogFileOptions {
    bool saveUpdateLog = true;    // "Save log"
    bool appendUpdateLog = false; // "Append to file"
};

// The stamp of the log file names: yyyyMMdd_HH_mm_ss.
QString LogFileStamp(const QDateTime& when);

// Writes the files (in UTF-8; the update log's history is appended to); a file that cannot be written
// costs a beep (tp::sys::Beep) and is returned. configurationName is the name with its extension (empty
// when none is loaded).
QStringList SaveLogFiles(const QString& logDir, const QString& configurationName,
                         const QStringList& paneLines, const QString& updateLog,
                         const LogFileOptions& options, const QDateTime& when);

} // namespace tp::app
