/*
 * Keeps the lines of the log pane, turns the import's log messages into pane lines and run state,
 * and writes a run's log files. ImportLogCallBack is handed to the import. Each message it
 * receives may update the shared RunState and may reach the LogPane, whose signals the views
 * observe. SaveLogFiles runs after a run with the pane's lines and the update log that the
 * callback recorded. It writes the run log and the dated update log through sys::WriteLinesAtomic
 * and sys::WriteFileAtomic, appends to the history file in place, and beeps for and returns each
 * path that could not be written.
 */
#include "RunLog.h"

#include "LogTime.h"
#include "Messages.h"
#include "TextCodec.h"
#include "TextFile.h"
#include "u_res.h"
#include "xLoadwellLogLevel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tp::app {

// The line is stored before lineAdded is emitted, so an observer of the signal already finds it in
// lines().
void LogPane::AddLog(const QString& text) {
    m_lines << text;
    emit lineAdded(text);
}

QString LogPane::TimeStamp(const QDateTime& when) {
    return sys::LogTimeStamp(when);
}

// The stamp comes from sys::LogTimeStamp, so timed lines and TimeStamp always agree. For the text
// "Import started." the pane gets "<stamp>: Import started.".
void LogPane::AddLogTimed(const QString& text) {
    AddLog(TimeStamp(QDateTime::currentDateTime()) + QStringLiteral(": ") + text);
}

void LogPane::Clear() {
    m_lines.clear();
    emit cleared();
}

ImportLogCallBack::ImportLogCallBack(LogPane& pane, RunState& state, const LogLevelFilter& filter,
                                     std::function<void()> processEvents)
    : m_pane(pane), m_state(state), m_filter(filter), m_processEvents(std::move(processEvents)) {}

// Each level chooses the filter flag that decides whether the line is shown. llProgress only
// records the progress text and shows nothing. Unknown levels show nothing, but they still let
// events run and still answer the abort flag.
void ImportLogCallBack::operator()(const QString& logStr, int level, bool& aborted) {
    bool show = false;
    switch (level) {
    case import::llPassStart:
        show = m_filter.info;
        break;
    case import::llProgress:
        // For logStr "42" this gives "Importing of data...42%".
        m_state.progress = res::Importing() + res::OfData() + logStr + u'%';
        break;
    case import::llResults:
        show = m_filter.result;
        break;
    case import::llResultLine:
        show = m_filter.result;
        m_state.totalResultStr = logStr;
        break;
    case import::llUpdateLog:
        // Returns before events run and before the abort check, so an update log is only stored,
        // never shown in the pane.
        m_state.updateLog = logStr;
        return;
    case import::llNotFound:
        show = m_filter.warning;
        break;
    case import::llError:
        show = m_filter.error;
        // wasError is set whatever the error filter says, so a hidden error still marks the run as
        // failed.
        m_state.wasError = true;
        break;
    default:
        break;
    }
    if (show)
        m_pane.AddLog(logStr);
    // Pending events run before the abort flag is read, so a change made to wasAborted while they
    // run is answered to the import in this same call.
    if (m_processEvents)
        m_processEvents();
    // aborted is only ever set here, never cleared, so an abort the import already holds stays.
    if (m_state.wasAborted)
        aborted = true;
}

// The pane always gets the timed line. The message box is left out for unattended runs, where no
// one would close it.
void LogError(LogPane& pane, const QString& context, const QString& message, bool autoRun) {
    pane.AddLogTimed(res::CannotImport() + u' ' + context + u' ' + message);
    if (!autoRun)
        sys::ShowErrorBox(context, message);
}

// The fields go from largest to smallest and are zero-padded, so the stamps sort by time when
// sorted as text.
QString LogFileStamp(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyyMMdd_HH_mm_ss"));
}

namespace {

// A file that could not be written costs a beep and is listed.
void BeepUnless(bool written, const QString& path, QStringList& failed) {
    // A failed write does not stop the other files; the caller collects every failed path.
    if (!written) {
        sys::Beep();
        failed << path;
    }
}

enum class Appended { Yes, NotUtf8, Failed };

// Appends what fill puts to the history when it is held in UTF-8 (the form this program writes). An entry
// that cannot be written whole is cut off again, leaving the history as it was.
Appended AppendToHistory(const QString& path, const std::function<bool(const sys::ByteSink&)>& fill) {
    // ReadWrite creates a missing history file, so the first entry starts an empty file.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return Appended::Failed;
    // Read in pieces: a history grows every night.
    if (const std::optional<bool> utf8 = sys::ReadsAsUtf8(file); !utf8 || !*utf8)
        return utf8 ? Appended::NotUtf8 : Appended::Failed;
    // before is the length to cut back to when anything below fails.
    const qint64 before = file.size();
    const sys::ByteSink put = [&file](const QByteArray& piece) { return file.write(piece) == piece.size(); };
    bool written = file.seek(before);
    // A history that does not end in a line break first gets CR LF, so the new entry's stamp
    // starts its own line. An empty file gets no break.
    if (written && before > 0 && file.seek(before - 1)) {
        const QByteArray last = file.read(1);
        written = last == "\n" || last == "\r" || put("\r\n");
    }
    // Any failure, whether the break, a piece of the entry or the flush, cuts the file back to its
    // old size, so a partial entry never stays.
    if (!written || !fill(put) || !file.flush()) {
        file.resize(before);
        return Appended::Failed;
    }
    return Appended::Yes;
}

} // namespace

QStringList SaveLogFiles(const QString& logDir, const QString& configurationName,
                         const QStringList& paneLines, const QString& updateLog,
                         const LogFileOptions& options, const QDateTime& when) {
    // completeBaseName drops only the last extension: "demo.cfg" gives "demo". An empty
    // configurationName gives names such as "_<stamp>.log".
    const QString name = QFileInfo(configurationName).completeBaseName();
    const QString stamp = LogFileStamp(when);
    const QDir dir(logDir);
    QStringList failed;
    // The run log is "<name>_<stamp>.log" in logDir and holds the pane's lines as they stand.
    const QString runLog = dir.filePath(QStringLiteral("%1_%2.log").arg(name, stamp));
    BeepUnless(sys::WriteLinesAtomic(runLog, paneLines), runLog, failed);
    // The update log's lines each end with CR LF in the files; they are encoded a piece at a time.
    const auto updateLines = [&updateLog](const sys::ByteSink& put) {
        return sys::PutLinesCrLf(updateLog, put);
    };
    if (options.saveUpdateLog) {
        const QString path = dir.filePath(QStringLiteral("%1_UpdatedData_%2.log").arg(name, stamp));
        BeepUnless(sys::WriteFileAtomic(path, updateLines), path, failed);
    }
    if (options.appendUpdateLog) {
        const QString path = dir.filePath(QStringLiteral("%1_UpdatedData_AllHistory.log").arg(name));
        const auto entry = [&](const sys::ByteSink& put) {
            // One history entry is the stamp line, the update log's lines, and a rule of 24 "=",
            // each ended by CR LF.
            return put(stamp.toUtf8() + "\r\n") && updateLines(put) && put(QByteArray(24, '=') + "\r\n");
        };
        const Appended appended = AppendToHistory(path, entry);
        // Only a history that reads as another encoding is read in again. A failed append is not
        // retried.
        const auto old = appended == Appended::NotUtf8 ? sys::ReadTextFile(path) : std::nullopt;
        // When that read fails, old is empty and the else branch reports the path, since appended
        // is not Yes.
        if (old) {
            // A history written in another encoding is written again in UTF-8, with the entry.
            const QStringList lines = sys::SplitLines(old->text);
            const auto all = [&](const sys::ByteSink& put) {
                return sys::PutLinesCrLf(lines, put) && entry(put);
            };
            // The whole file is written again: the old lines in UTF-8 with CR LF, then the new
            // entry.
            BeepUnless(sys::WriteFileAtomic(path, all), path, failed);
        } else {
            BeepUnless(appended == Appended::Yes, path, failed);
        }
    }
    return failed;
}

} // namespace tp::app
