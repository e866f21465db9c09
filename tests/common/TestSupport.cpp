/*
 * Finds the project's source folder and the real-data fixture folder, each from an environment
 * variable with a fallback, and reads or writes whole files. Any read or write failure throws
 * std::runtime_error with the path, so the calling test stops at once.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace tp::test {

QString SourceDir() {
    const QByteArray env = qgetenv("TALLYPORT_SOURCE_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QDir::currentPath();
}

QString RealFixturesDir() {
    QString dir = QString::fromLocal8Bit(qgetenv("TALLYPORT_REAL_FIXTURES"));
    if (dir.isEmpty())
        dir = SourceDir() + QStringLiteral("/../shared/fixtures/real");
    QDir d(dir);
    // The result is the canonical path, or an empty text when the folder does not exist;
    // TP_REQUIRE_REAL_FIXTURES skips a test on that empty text.
    return d.exists() ? d.canonicalPath() : QString();
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A short write also counts as a failure, not only a failed open.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace tp::test
