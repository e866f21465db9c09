#include "AppDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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
} // namespace

QString GetAppDir() {
    QString dir = overrideDir();
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    dir = QDir::cleanPath(QDir(dir).absolutePath());
#ifdef Q_OS_WIN
    dir = dir.toLower();
#endif
    return withTrailingSlash(dir);
}

void SetAppDir(const QString& dir) {
    overrideDir() = dir;
}

QString GetAppBaseName() {
    const QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty())
        return QStringLiteral("tallyport");
    return QFileInfo(path).completeBaseName();
}

} // namespace tp::sys
