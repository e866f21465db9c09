/*
 * Tests the pieces that report a run. The import callback sorts messages by level into the pane
 * and the run state, and can return an abort. LogError writes timed error lines and may raise a
 * box. SaveLogFiles writes the run log, a dated update log and an appended history for each
 * configuration. Boxes and beeps are caught through hooks, and each test puts the previous hook
 * back afterwards.
 */
#include "RunLog.h"
#include "Messages.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace tp::app;

namespace {

TEST(RunLog, CallbackShowsMessagesByLevelAndFilter) {
    LogPane pane;
    RunState state;
    LogLevelFilter filter;
    filter.info = false;
    filter.error = false;
    int pumped = 0;
    // Info and error lines are filtered out of the pane. The last argument counts event pumps.
    ImportLogCallBack callback(pane, state, filter, [&] { ++pumped; });
    bool aborted = false;
    callback("info", 1, aborted);
    callback("42", 2, aborted);
    callback("results", 5, aborted);
    callback("#RESULT#: Total=1;", 6, aborted);
    callback("update", 7, aborted);
    callback("warn", 9, aborted);
    callback("err", 10, aborted);
    callback("other", 3, aborted);
    // Per the checks: level 2 sets progress as a percentage, 6 stores the result line and shows
    // it, 7 stores the update log only, and 10 sets wasError though it is filtered. Levels 5 and 9
    // are shown, and 3 is not.
    EXPECT_EQ(pane.lines(), (QStringList{"results", "#RESULT#: Total=1;", "warn"}));
    EXPECT_EQ(state.progress, "Importing of data...42%");
    EXPECT_EQ(state.totalResultStr, "#RESULT#: Total=1;");
    EXPECT_EQ(state.updateLog, "update");
    EXPECT_TRUE(state.wasError);
    EXPECT_FALSE(aborted);
    // Eight calls give seven pumps, because the level-7 call does not pump.
    EXPECT_EQ(pumped, 7); // level 7 returns at once

    // Once the run state says aborted, a pumping call reports it through its last argument, and a
    // level-7 call leaves that argument unchanged.
    state.wasAborted = true;
    callback("update", 7, aborted);
    EXPECT_FALSE(aborted);
    callback("info", 1, aborted);
    EXPECT_TRUE(aborted);
}

TEST(RunLog, ErrorLinesAreTimedAndBoxesOnlyOutsideUnattendedRuns) {
    LogPane pane;
    QStringList boxes;
    const auto previous =
        tp::sys::SetErrorBoxHook([&](const QString& h, const QString& m) { boxes << h + "|" + m; });
    // An empty header leaves two spaces after the fixed text. Passing true raises no box, and
    // false raises one made of header and message.
    LogError(pane, QString(), "refused", true);
    LogError(pane, "SQL Log error: X", "boom", false);
    tp::sys::SetErrorBoxHook(previous);
    ASSERT_EQ(pane.lines().size(), 2);
    EXPECT_TRUE(pane.lines()[0].endsWith(": Error: Cannot import data.  refused"));
    EXPECT_TRUE(pane.lines()[1].endsWith(": Error: Cannot import data. SQL Log error: X boom"));
    // Only the second call raised a box, joined here as header|message.
    EXPECT_EQ(boxes, (QStringList{"SQL Log error: X|boom"}));
}

TEST(RunLog, WritesTheRunLogUpdateLogAndHistory) {
    QTemporaryDir dir;
    const QDateTime when(QDate(2024, 1, 31), QTime(7, 5, 9));
    // Per the calls, the run log is always written. The first flag adds a dated update-log file,
    // and the second adds an entry to the AllHistory file.
    SaveLogFiles(dir.path(), "daily.cfg", {"a", "b"}, "u1\r\nu2", {true, true}, when);
    SaveLogFiles(dir.path(), "daily.cfg", {"c"}, "u3", {false, true}, when.addSecs(1));
    SaveLogFiles(dir.path(), QString(), {"d"}, QString(), {false, false}, when);

    const QDir d(dir.path());
    // A file name is the configuration name without .cfg, an underscore, and the run time as
    // yyyyMMdd_hh_mm_ss. Every line ends in CR LF.
    EXPECT_EQ(tp::test::ReadAll(d.filePath("daily_20240131_07_05_09.log")), QByteArray("a\r\nb\r\n"));
    EXPECT_EQ(tp::test::ReadAll(d.filePath("daily_UpdatedData_20240131_07_05_09.log")),
              QByteArray("u1\r\nu2\r\n"));
    EXPECT_FALSE(d.exists("daily_UpdatedData_20240131_07_05_10.log"));
    // Each history entry is the time stamp, the update lines and a line of '=', with later runs
    // appended below.
    EXPECT_EQ(tp::test::ReadAll(d.filePath("daily_UpdatedData_AllHistory.log")),
              QByteArray("20240131_07_05_09\r\nu1\r\nu2\r\n========================\r\n"
                         "20240131_07_05_10\r\nu3\r\n========================\r\n"));
    // An empty configuration name leaves the file name starting with the underscore.
    EXPECT_EQ(tp::test::ReadAll(d.filePath("_20240131_07_05_09.log")), QByteArray("d\r\n"));
}

TEST(RunLog, TheHistoryIsAppendedToAndLinesEndAsTheFilesHoldThem) {
    QTemporaryDir dir;
    const QDir d(dir.path());
    const QDateTime when(QDate(2024, 1, 31), QTime(7, 5, 9));
    const QByteArray entry = "20240131_07_05_09\r\na\r\nb\r\n\r\nc\r\n========================\r\n";
    const struct {
        const char* what;
        QByteArray before; // the history before the run
        QByteArray after;
    } cases[] = {
        {"UTF-8 ending with a line end", "x\r\n\xc3\xa9\r\n", "x\r\n\xc3\xa9\r\n" + entry},
        {"UTF-8 whose last line has no end", "x\r\ny", "x\r\ny\r\n" + entry},
        {"another encoding, written again", "x\r\n\xe9\n", "x\r\n\xc3\xa9\r\n" + entry},
    };
    for (const auto& c : cases) {
        const QString history = d.filePath("h_UpdatedData_AllHistory.log");
        // The history is reset before each case. An empty result list from SaveLogFiles means
        // every file was written.
        tp::test::WriteAll(history, c.before);
        // Lines of the update log may end in CR, LF or CR LF; the files end each with CR LF.
        EXPECT_TRUE(SaveLogFiles(dir.path(), "h.cfg", {}, "a\nb\r\rc", {true, true}, when).isEmpty());
        // Valid UTF-8 history keeps its bytes, and a last line without an end gets CR LF. History
        // in another encoding is rewritten as UTF-8 with CR LF ends.
        EXPECT_EQ(tp::test::ReadAll(history), c.after) << c.what;
        EXPECT_EQ(tp::test::ReadAll(d.filePath("h_UpdatedData_20240131_07_05_09.log")),
                  "a\r\nb\r\n\r\nc\r\n");
    }
}

#ifdef Q_OS_UNIX
// The file size limit stops the entry after its first megabyte: what was written of it is cut off again.
TEST(RunLog, AHistoryEntryNotWrittenWholeLeavesTheHistoryAsItWas) {
    QTemporaryDir dir;
    const QString history = QDir(dir.path()).filePath("h_UpdatedData_AllHistory.log");
    tp::test::WriteAll(history, "20240130_07_05_09\r\nold\r\n========================\r\n");
    // 40000 lines of 56 characters plus CR LF come to about 2.3 MB, well beyond the 1.5 MiB file
    // size limit set below.
    const QString updateLog =
        QStringList(40000, QStringLiteral("Record: code = K%1").arg(QString(40, u'x'))).join("\r\n");
    int beeps = 0;
    const auto previousBeep = tp::sys::SetBeepHook([&] { ++beeps; });
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1536 * 1024;
    // Ignoring SIGXFSZ makes the oversized write fail instead of ending the test process. Limit
    // and handler are restored right after the call.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const QStringList failed =
        SaveLogFiles(dir.path(), "h.cfg", {}, updateLog, {false, true}, QDateTime::currentDateTime());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    tp::sys::SetBeepHook(previousBeep);
    // Only the history is reported as failed, with one beep, and it holds exactly its old entry
    // again.
    EXPECT_EQ(failed, QStringList{history});
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(tp::test::ReadAll(history), "20240130_07_05_09\r\nold\r\n========================\r\n");
}
#endif

TEST(RunLog, AnUnwritableLogCostsABeep) {
    int beeps = 0;
    const auto previous = tp::sys::SetBeepHook([&] { ++beeps; });
    // In a missing folder all three files fail, one beep each.
    SaveLogFiles("/no/such/dir", "x.cfg", {"a"}, "u", {true, true}, QDateTime::currentDateTime());
    tp::sys::SetBeepHook(previous);
    EXPECT_EQ(beeps, 3);
}

} // namespace
