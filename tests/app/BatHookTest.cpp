/*
 * Tests RunBat, which runs the script named by its first settings value and logs to a LogPane.
 * When the second value is true, RunBat writes an import.wait marker beside the script and waits
 * until the marker is gone, the limit in the third value passes, or the abort callback returns
 * true. Each test writes scripts into a QTemporaryDir, calls RunBat directly, and checks log
 * lines, elapsed time and whether the marker remains.
 */
#include "BatHook.h"
#include "RunLog.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tp::app;

namespace {

// Sets owner-only permissions when executable; otherwise the file keeps the default permissions
// WriteAll leaves.
QString writeScript(const QTemporaryDir& dir, const QString& name, const QByteArray& body, bool executable) {
    const QString path = dir.filePath(name);
    tp::test::WriteAll(path, body);
    if (executable)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

TEST(BatHook, MissingOrEmptyPath) {
    LogPane log;
    RunBat({QString(), true, 5}, log, [] { return false; });
    EXPECT_TRUE(log.lines().isEmpty());
    // A path that does not exist logs one line that quotes the path.
    RunBat({"/no/such/file.sh", true, 5}, log, [] { return false; });
    EXPECT_EQ(log.lines(), QStringList{"File \"/no/such/file.sh\" not found."});
}

TEST(BatHook, WaitsUntilTheScriptDeletesTheMarker) {
    QTemporaryDir dir;
    // A .bat file that is not executable runs through /bin/sh; it addresses the marker by its own directory.
    const QString bat = writeScript(
        dir, "fetch.bat",
        "sleep 1\necho ran > \"$(dirname \"$0\")/ran.txt\"\nrm \"$(dirname \"$0\")/import.wait\"\n", false);
    LogPane log;
    QElapsedTimer timer;
    timer.start();
    RunBat({bat, true, 10, 100}, log, [] { return false; });
    // The script sleeps 1 s against a 10 s limit, so finishing under 8 s shows the wait ended when
    // the marker was deleted.
    EXPECT_LT(timer.elapsed(), 8000);
    EXPECT_TRUE(QFile::exists(dir.filePath("ran.txt")));
    EXPECT_FALSE(QFile::exists(dir.filePath("import.wait")));
    EXPECT_EQ(log.lines(), QStringList{"File " + bat + " was executed."});
}

TEST(BatHook, TheLimitEndsTheWaitAndTheMarkerStays) {
    QTemporaryDir dir;
    const QString sh = writeScript(dir, "never.sh", "#!/bin/sh\nexit 0\n", true);
    LogPane log;
    QElapsedTimer timer;
    timer.start();
    RunBat({sh, true, 2, 100}, log, [] { return false; });
    // With a 2 s limit, the 1900 ms bound leaves slack for timer rounding.
    EXPECT_GE(timer.elapsed(), 1900);
    EXPECT_TRUE(QFile::exists(dir.filePath("import.wait")));
}

TEST(BatHook, AbortEndsTheWaitAndAfterImportNeverWaits) {
    QTemporaryDir dir;
    const QString sh = writeScript(dir, "never.sh", "#!/bin/sh\nexit 0\n", true);
    LogPane log;
    int looks = 0;
    // A limit of 0 with an abort that turns true on the third look shows the callback is polled
    // and the wait stops at its first true.
    RunBat({sh, true, 0, 50}, log, [&] { return ++looks >= 3; });
    EXPECT_EQ(looks, 3);

    // Removes the first run's marker so the check below shows the second run, whose second value
    // is false, creates none.
    QFile::remove(dir.filePath("import.wait"));
    QElapsedTimer timer;
    timer.start();
    RunBat({sh, false, 0}, log, [] { return false; });
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(QFile::exists(dir.filePath("import.wait")));
}

TEST(BatHook, AnUnwritableMarkerIsLoggedAndTheFileRunsWithoutWaiting) {
    QTemporaryDir dir;
    const QString sh = writeScript(dir, "run.sh", "#!/bin/sh\nexit 0\n", true);
    QDir(dir.path()).mkdir("import.wait"); // a directory where the marker file should go
    LogPane log;
    RunBat({sh, true, 0}, log, [] { return false; });
    // The marker error comes first; only that line's text is checked.
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_EQ(log.lines()[0], "Error during saving file \"" + dir.filePath("import.wait") + "\".");
}

} // namespace
