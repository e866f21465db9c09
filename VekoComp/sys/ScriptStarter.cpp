/*
 * Chooses an interpreter by platform and by the file's executable bit, then starts the script
 * detached. Its input comes from the null device, and its output can be appended to a file.
 */
#include "ScriptStarter.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace tp::sys {

bool StartScript(const QString& path, QString* error, const QString& outputFile) {
    const QFileInfo info(path);
    // A missing file or a folder is rejected before any process starts, with a short reason.
    if (!info.exists() || info.isDir()) {
        if (error)
            *error = info.isDir() ? QStringLiteral("It is a folder") : QStringLiteral("No such file");
        return false;
    }
    QString program;
    QStringList arguments;
#ifdef Q_OS_WIN
    program = QStringLiteral("cmd.exe");
    arguments << QStringLiteral("/c") << QDir::toNativeSeparators(info.absoluteFilePath());
#else
    if (info.isExecutable()) {
        program = info.absoluteFilePath();
    } else {
        program = QStringLiteral("/bin/sh");
        arguments << info.absoluteFilePath();
    }
#endif
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // Null input, so the script cannot block on or read the program's standard input.
    process.setStandardInputFile(QProcess::nullDevice());
    if (!outputFile.isEmpty()) {
        process.setStandardOutputFile(outputFile, QIODevice::Append);
        process.setStandardErrorFile(outputFile, QIODevice::Append);
    }
    qint64 pid = 0;
    // startDetached does not wait; false means only that the process could not be launched, not
    // that the script failed later.
    if (!process.startDetached(&pid)) {
        if (error)
            *error = process.errorString();
        return false;
    }
    return true;
}

} // namespace tp::sys
