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
#include <QStringDecoder>
#include <algorithm>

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
        m_state.updateLog << logStr.toUtf8();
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

// A file that could not be written costs a beep and is listed.
void BeepUnless(bool written, const QString& path, QStringList& failed) {
    if (!written) {
        sys::Beep();
        failed << path;
    }
}

void writeOrBeep(const QString& path, const QList<QByteArray>& pieces, QStringList& failed) {
    BeepUnless(sys::WriteFileAtomic(path, pieces), path, failed);
}

// The UTF-8 text as the log files hold it: every line ended by CR LF (a lone CR or LF ends a line too).
QByteArray CrLfLines(const QByteArray& text) {
    const auto isCrLf = [&text](qsizetype i) {
        return text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    };
    bool asHeld = text.isEmpty() || text.endsWith('\n');
    for (qsizetype i = 0; asHeld && i < text.size(); ++i) {
        if (text[i] == '\r')
            asHeld = isCrLf(i++);
        else if (text[i] == '\n')
            asHeld = false;
    }
    if (asHeld)
        return text;
    QByteArray out;
    out.reserve(text.size() + text.size() / 16 + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (isCrLf(i))
                ++i;
        } else {
            out += c;
        }
    }
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += "\r\n";
    return out;
}

enum class Appended { Yes, NotUtf8, Failed };

// Whether the file reads as UTF-8, read in pieces: a history grows every night.
Appended ReadsAsUtf8(QFile& file) {
    QStringDecoder decoder(QStringConverter::Utf8);
    while (!file.atEnd()) {
        const QByteArray piece = file.read(qint64(1) << 20);
        if (piece.isEmpty())
            return Appended::Failed;
        const QString decoded = decoder(piece);
        if (decoder.hasError())
            return Appended::NotUtf8;
    }
    return Appended::Yes;
}

// Appends the run's entry to the history when it is held in UTF-8 (the form this program writes). An entry
// that cannot be written whole leaves the history as it was.
Appended AppendToHistory(const QString& path, const QList<QByteArray>& entry) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return Appended::Failed;
    if (const Appended readable = ReadsAsUtf8(file); readable != Appended::Yes)
        return readable;
    const qint64 before = file.size();
    QByteArray lead;
    if (before > 0 && file.seek(before - 1)) {
        const QByteArray last = file.read(1);
        if (last != "\n" && last != "\r")
            lead = "\r\n";
    }
    const auto written = [&file](const QByteArray& piece) { return file.write(piece) == piece.size(); };
    if (!file.seek(before) || !written(lead) || !std::all_of(entry.begin(), entry.end(), written) ||
        !file.flush()) {
        file.resize(before);
        return Appended::Failed;
    }
    return Appended::Yes;
}

} // namespace

QStringList SaveLogFiles(const QString& logDir, const QString& configurationName,
                         const QStringList& paneLines, const QList<QByteArray>& updateLog,
                         const LogFileOptions& options, const QDateTime& when) {
    const QString name = QFileInfo(configurationName).completeBaseName();
    const QString stamp = LogFileStamp(when);
    const QDir dir(logDir);
    QStringList failed;
    const QString runLog = dir.filePath(QStringLiteral("%1_%2.log").arg(name, stamp));
    BeepUnless(sys::WriteLinesAtomic(runLog, paneLines), runLog, failed);
    QList<QByteArray> updateLines;
    for (const QByteArray& part : updateLog)
        updateLines << CrLfLines(part);
    if (options.saveUpdateLog)
        writeOrBeep(dir.filePath(QStringLiteral("%1_UpdatedData_%2.log").arg(name, stamp)), updateLines,
                    failed);
    if (options.appendUpdateLog) {
        const QString path = dir.filePath(QStringLiteral("%1_UpdatedData_AllHistory.log").arg(name));
        const QList<QByteArray> entry = QList<QByteArray>{stamp.toUtf8() + "\r\n"} + updateLines +
                                        QList<QByteArray>{QByteArray(24, '=') + "\r\n"};
        const Appended appended = AppendToHistory(path, entry);
        if (appended != Appended::NotUtf8) {
            BeepUnless(appended == Appended::Yes, path, failed);
        } else {
            // A history written in another encoding is written again in UTF-8, with the entry.
            QStringList lines;
            if (const auto old = sys::ReadTextFile(path))
                lines = sys::SplitLines(old->text);
            writeOrBeep(path, QList<QByteArray>{sys::JoinLinesCrLf(lines).toUtf8()} + entry, failed);
        }
    }
    return failed;
}

} // namespace tp::app
