#include "BatHook.h"

#include "Messages.h"
#include "RunLog.h"
#include "ScriptStarter.h"
#include "TextFile.h"
#include "u_res.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace tp::app {

QString MarkerFileFor(const QString& batchFile) {
    return QFileInfo(batchFile).absoluteDir().filePath(QStringLiteral("import.wait"));
}

void RunBat(const BatHookOptions& options, LogPane& log, const std::function<bool()>& isAborted,
            const std::function<void()>& processEvents) {
    const QString path = options.path;
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        log.AddLog(res::FileNotFound().arg(path));
        return;
    }
    bool wait = options.wait;
    const QString marker = MarkerFileFor(path);
    if (wait && !sys::WriteFileAtomic(marker, QByteArray("wait\r\n"))) {
        log.AddLog(res::ErrorSavingFile().arg(marker));
        wait = false;
    }
    if (!sys::StartScript(path))
        sys::ShowErrorBox(QString(), res::CannotOpenFile().arg(path));
    log.AddLog(res::FileExecuted().arg(path));
    if (!wait)
        return;

    const QDeadlineTimer limit = options.waitSeconds > 0 ? QDeadlineTimer(qint64(options.waitSeconds) * 1000)
                                                         : QDeadlineTimer(QDeadlineTimer::Forever);
    do {
        QThread::msleep(options.pollMs);
        if (processEvents)
            processEvents();
    } while (!isAborted() && !limit.hasExpired() && QFileInfo::exists(marker));
}

} // namespace tp::app
