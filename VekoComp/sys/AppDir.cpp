#include "AppDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tp::sys {

namespace {
QString& overrideDir() {
    static QString dir;
    return dir;
}

QString withTrailingSlash(QString dir) {
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

// An installed program (<prefix>/bin with <prefix>/share/tallyport/data) without a data folder of its own;
// a program in the build tree or in a copied program folder keeps its files beside it.
bool runsInstalled(const QString& programDir) {
    return !programDir.isEmpty() && !QFileInfo(QDir(programDir).filePath(QStringLiteral("data"))).isDir() &&
           QFileInfo(InstalledDir(QStringLiteral("share")) + QStringLiteral("/data")).isDir();
}
} // namespace

QString GetAppDir() {
    QString dir = overrideDir();
    if (dir.isEmpty()) {
        dir = QCoreApplication::applicationDirPath();
        if (runsInstalled(dir)) {
            dir = UserDataDir();
            QDir().mkpath(dir);
        }
    }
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
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../") + kind +
                           QStringLiteral("/tallyport"));
}

void LocateInstalledReader() {
#ifndef Q_OS_WIN
    const QString name = QStringLiteral("tallyport-reader");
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
    if (path.isEmpty())
        return QStringLiteral("tallyport");
    return QFileInfo(path).completeBaseName();
}

} // namespace tp::sys
