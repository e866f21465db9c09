/*
 * Finds the bundled data directory and seeds the working directories from it: data-link files,
 * demo data files, a demo SQLite database built from a schema script, and demo configurations with
 * {APPDIR} replaced by the program directory. Existing files are never overwritten, so installing
 * again keeps the operator's changes.
 */
#include "ProgramData.h"

#include "AppDir.h"
#include "Connection.h"
#include "TextFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tp::app {

// Searched in order: "data" under the program directory, then beside the executable; otherwise the
// installed share path is returned even when it does not exist.
QString ProgramDataDir() {
    const QString inHome = sys::GetAppDir() + QStringLiteral("data");
    if (QFileInfo(inHome).isDir())
        return inHome;
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/data");
    if (QFileInfo(beside).isDir())
        return beside;
    return sys::InstalledDir(QStringLiteral("share")) + QStringLiteral("/data");
}

namespace {

// Only files the target lacks are copied; a failed copy is ignored.
void copyMissing(const QString& from, const QString& to, const QStringList& filters) {
    QDir().mkpath(to);
    const QDir source(from);
    for (const QString& name : source.entryList(filters, QDir::Files)) {
        const QString target = QDir(to).filePath(name);
        if (!QFileInfo::exists(target))
            QFile::copy(source.filePath(name), target);
    }
}

void makeDemoDatabase(const QString& demoDir, const QString& schema) {
    const QString database = QDir(demoDir).filePath(QStringLiteral("demo.db"));
    const auto text = sys::ReadTextFile(schema);
    // An existing database or an unreadable schema leaves everything as it is.
    if (QFileInfo::exists(database) || !text)
        return;
    try {
        db::Connection con(QStringLiteral("Provider=SQLite;Data Source=%1").arg(database));
        con.open();
        // The schema runs piece by piece, split at semicolons; blank pieces are skipped.
        for (const QString& statement : text->text.split(u';', Qt::SkipEmptyParts)) {
            if (!statement.trimmed().isEmpty())
                con.execute(statement);
        }
    } catch (const std::exception&) {
        // A failing statement removes the partial database, so the next installation builds it
        // again.
        QFile::remove(database);
    }
}

} // namespace

void InstallProgramData(const QString& appDir, const QString& udlPath, const QString& cfgPath) {
    const QDir data(ProgramDataDir());
    if (!data.exists())
        return;
    if (data.exists(QStringLiteral("udl_import")))
        copyMissing(data.filePath(QStringLiteral("udl_import")), udlPath, {QStringLiteral("*.udl")});
    // Without a demo folder only the data-link files are installed.
    if (!data.exists(QStringLiteral("demo")))
        return;
    const QString demoSource = data.filePath(QStringLiteral("demo"));
    const QString demoDir = appDir + QStringLiteral("demo");
    copyMissing(demoSource, demoDir,
                {QStringLiteral("*.csv"), QStringLiteral("*.xlsx"), QStringLiteral("*.xls")});
    makeDemoDatabase(demoDir, QDir(demoSource).filePath(QStringLiteral("schema.sql")));
    QDir().mkpath(cfgPath);
    for (const QString& name : QDir(demoSource).entryList({QStringLiteral("*.cfg")}, QDir::Files)) {
        const QString target = QDir(cfgPath).filePath(name);
        const auto text = sys::ReadTextFile(QDir(demoSource).filePath(name));
        if (QFileInfo::exists(target) || !text)
            continue;
        QString content = text->text;
        content.replace(QStringLiteral("{APPDIR}"), appDir);
        // Written in the encoding the template was read with.
        sys::WriteTextFile(target, content, text->encoding);
    }
}

} // namespace tp::app
