#include "RunLog.h"

#include "LogTime.h"
#include "Messages.h"
#include "TextCodec.h"
#include "TextFile.h"
#include "u_res.h"
#include "xLoadwellLogLevel.h"

#include <QDir>
#include <QFileInfo>

namespace tp::app {

void LogPane::AddLog(const QString& text) {
    m_lines << text;
    emit lineAdded(text);
}

QString LogPane::TimeStamp(const QDateTime& when) {
    return sys::LogTimeStamp(when);
}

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

void ImportLogCallBack::operator()(const QString& logStr, int level, bool& aborted) {
    bool show = false;
    switch (level) {
    case import::llPassStart:
        show = m_filter.info;
        break;
    case import::llProgress:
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
        m_state.updateLog = logStr;
        return;
    case import::llNotFound:
        show = m_filter.warning;
        break;
    case import::llError:
        show = m_filter.error;
        m_state.wasError = true;
        break;
    default:
        break;
    }
    if (show)
        m_pane.AddLog(logStr);
    if (m_processEvents)
        m_processEvents();
    if (m_state.wasAborted)
        aborted = true;
}

void LogError(LogPane& pane, const QString& context, const QString& message, bool autoRun) {
    pane.AddLogTimed(res::CannotImport() + u' ' + context + u' ' + message);
    if (!autoRun)
        sys::ShowErrorBox(context, message);
}

QString LogFileStamp(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyyMMdd_HH_mm_ss"));
}

namespace {
void writeOrBeep(const QString& path, const QStringList& lines, QStringList& failed) {
    if (!sys::WriteTextFile(path, sys::JoinLinesCrLf(lines), sys::TextEncoding::Utf8)) {
        sys::Beep();
        failed << path;
    }
}
} // namespace

QStringList SaveLogFiles(const QString& logDir, const QString& configurationName,
                         const QStringList& paneLines, const QString& updateLog,
                         const LogFileOptions& options, const QDateTime& when) {
    const QString name = QFileInfo(configurationName).completeBaseName();
    const QString stamp = LogFileStamp(when);
    const QDir dir(logDir);
    QStringList failed;
    writeOrBeep(dir.filePath(QStringLiteral("%1_%2.log").arg(name, stamp)), paneLines, failed);
    const QStringList updateLines = sys::SplitLines(updateLog);
    if (options.saveUpdateLog)
        writeOrBeep(dir.filePath(QStringLiteral("%1_UpdatedData_%2.log").arg(name, stamp)), updateLines,
                    failed);
    if (options.appendUpdateLog) {
        const QString path = dir.filePath(QStringLiteral("%1_UpdatedData_AllHistory.log").arg(name));
        QStringList lines;
        if (const auto old = sys::ReadTextFile(path))
            lines = sys::SplitLines(old->text);
        lines << stamp << updateLines << QString(24, u'=');
        writeOrBeep(path, lines, failed);
    }
    return failed;
}

} // namespace tp::app
