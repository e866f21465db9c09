/*
 * Runs the batch files around an import and collects what they print. RunBat starts the file
 * through StartScript. When asked to wait, it first writes the marker from MarkerFileFor and then
 * polls until the marker is gone, the time limit passes or the run is aborted. TakeBatOutput turns
 * the output file into log lines that name the batch file, and removes the file.
 */
#include "BatHook.h"

#include "Messages.h"
#include "RunLog.h"
#include "ScriptStarter.h"
#include "TextFile.h"
#include "u_res.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace tp::app {

QString MarkerFileFor(const QString& batchFile) {
    // The marker lies in the batch file's own directory, so batch files in one directory share one
    // marker.
    return QFileInfo(batchFile).absoluteDir().filePath(QStringLiteral("import.wait"));
}

QStringList TakeBatOutput(const QString& batchFile, const QString& outputFile) {
    QStringList lines;
    if (const auto text = sys::ReadTextFile(outputFile)) {
        const QString name = QFileInfo(batchFile).fileName();
        for (const QString& line : sys::SplitLines(text->text))
            lines << res::BatchFileOutput().arg(name, line);
    }
    // The output file is removed even when it could not be read.
    QFile::remove(outputFile);
    return lines;
}

bool RunBat(const BatHookOptions& options, LogPane& log, const std::function<bool()>& isAborted,
            const std::function<void()>& processEvents) {
    const QString path = options.path;
    if (path.isEmpty())
        return true;
    if (!QFileInfo::exists(path)) {
        log.AddLog(res::FileNotFound().arg(path));
        return false;
    }
    bool wait = options.wait;
    const QString marker = MarkerFileFor(path);
    // The marker is written before the start, so the script can find it. When it cannot be
    // written, the run goes on without waiting.
    if (wait && !sys::WriteFileAtomic(marker, QByteArray("wait\r\n"))) {
        log.AddLog(res::ErrorSavingFile().arg(marker));
        wait = false;
    }
    QString error;
    if (!sys::StartScript(path, &error, options.outputFile)) {
        log.AddLogTimed(res::CannotOpenFile().arg(path) + u' ' + error);
        // No marker is left behind when the script never started.
        if (wait)
            QFile::remove(marker);
        return false;
    }
    log.AddLog(res::FileExecuted().arg(path));
    if (!wait)
        return true;

    // waitSeconds 60 gives a deadline of 60000 ms. 0 or less gives no deadline.
    const QDeadlineTimer limit = options.waitSeconds > 0 ? QDeadlineTimer(qint64(options.waitSeconds) * 1000)
                                                         : QDeadlineTimer(QDeadlineTimer::Forever);
    // A do-while loop sleeps once before the first look. The result is true whether the marker
    // went away, the limit passed or the run was aborted.
    do {
        QThread::msleep(options.pollMs);
        if (processEvents)
            processEvents();
    } while (!isAborted() && !limit.hasExpired() && QFileInfo::exists(marker));
    return true;
}

} // namespace tp::app
