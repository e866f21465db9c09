/*
 * Resolves the program directory. An override set by SetAppDir wins; otherwise the executable's
 * folder is used, and in an installed layout it is replaced by the per-user data folder, which is
 * created if needed. The result is cleaned, made absolute, lower-cased on Windows and ended with a
 * slash. The same <prefix>/bin test, through installedDirOf, also finds shared files and the
 * reader executable.
 */
#include "AppDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tp::sys {

namespace {
// Holds the SetAppDir override as a function-local static, so it exists before its first use;
// empty means no override.
QString& overrideDir() {
    static QString dir;
    return dir;
}

QString withTrailingSlash(QString dir) {
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

// Example: programDir "/usr/bin" with kind "share" gives "/usr/share/tallyport", because cleanPath
// folds the "..".
QString installedDirOf(const QString& programDir, const QString& kind) {
    return QDir::cleanPath(programDir + QStringLiteral("/../") + kind + QStringLiteral("/tallyport"));
}
} // namespace

// A data/ folder beside the program wins, so a build tree or copied folder counts as not installed
// even when a share/ tree exists too.
bool IsInstalledLayout(const QString& programDir) {
    return !programDir.isEmpty() && !QFileInfo(QDir(programDir).filePath(QStringLiteral("data"))).isDir() &&
           QFileInfo(installedDirOf(programDir, QStringLiteral("share")) + QStringLiteral("/data")).isDir();
}

QString GetAppDir() {
    QString dir = overrideDir();
    if (dir.isEmpty()) {
        dir = QCoreApplication::applicationDirPath();
        if (IsInstalledLayout(dir)) {
            // Created here because the user's data folder may not exist yet on a first run.
            dir = UserDataDir();
            QDir().mkpath(dir);
        }
    }
    // A relative override is resolved against the current directory.
    dir = QDir::cleanPath(QDir(dir).absolutePath());
#ifdef Q_OS_WIN
    dir = dir.toLower();
#endif
    return withTrailingSlash(dir);
}

void SetAppDir(const QString& dir) {
    overrideDir() = dir;
}

QString UserDataDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tallyport");
}

QString InstalledDir(const QString& kind) {
    return installedDirOf(QCoreApplication::applicationDirPath(), kind);
}

void LocateInstalledReader() {
#ifndef Q_OS_WIN
    const QString name = QStringLiteral("tallyport-reader");
    // An existing TALLYPORT_READER or a reader beside the program is left alone; only otherwise is
    // the library folder tried.
    if (!qEnvironmentVariableIsEmpty("TALLYPORT_READER") ||
        QFileInfo::exists(QDir(QCoreApplication::applicationDirPath()).filePath(name)))
        return;
    const QString installed = QDir(InstalledDir(QStringLiteral("lib"))).filePath(name);
    if (QFileInfo(installed).isExecutable())
        qputenv("TALLYPORT_READER", installed.toLocal8Bit());
#endif
}

QString GetAppBaseName() {
    const QString path = QCoreApplication::applicationFilePath();
    // An empty path falls back to the fixed name.
    if (path.isEmpty())
        return QStringLiteral("tallyport");
    return QFileInfo(path).completeBaseName();
}

} // namespace tp::sys
