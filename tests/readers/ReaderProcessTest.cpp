/*
 * Exercises the client that runs a reader as a separate process, checking that a crash, a hang or
 * a missing program turns into an error naming the file. It also checks that each resource limit
 * stops one read with a clear message while the next read still works, and that a row callback
 * returning false stops reading early. A slow consumer must hold the reader back, and the registry
 * must map sources and extended-properties strings to reader kinds. ProgramOverride swaps the
 * program the client starts for a shell script written into a FixtureDir. It must outlive every
 * client the test creates.
 */
#include "ProcessLimits.h"
#include "ReaderTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

using namespace tp::db::readers;
using namespace tp::db::readers::test;

namespace {

// Points the client at another program for one test.
class ProgramOverride {
public:
    // The setter is static on ReaderProcessClient, so every client built while this object lives
    // starts the given program, not just one.
    explicit ProgramOverride(const QString& path) { ReaderProcessClient::setProgramPath(path); }
    // An empty path is set back when the test ends, so later tests start the normal reader. Being
    // a destructor, it also runs when an ASSERT returns early.
    ~ProgramOverride() { ReaderProcessClient::setProgramPath({}); }
};

QString script(FixtureDir& dir, const QByteArray& body) {
    // The shebang makes the file runnable by /bin/sh; the body is whatever the test wants the
    // reader to do.
    const QString path = dir.write("fake-reader", "#!/bin/sh\n" + body + "\n");
    // Without the owner-execute bit the client could not start the script. The call sets the whole
    // permission set, so only the owner can read, write or run it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

TEST(ReaderProcess, CrashOfTheReaderBecomesAnErrorNamingTheFile) {
    FixtureDir dir;
    // The shell signals itself with SIGSEGV, so the process ends by a crash instead of a normal
    // exit. The file path is never read and appears only in the message.
    ProgramOverride program(script(dir, "kill -SEGV $$"));
    ReaderProcessClient reader(ReaderKind::Csv);
    EXPECT_FALSE(reader.open("/data/orders.csv", {}));
    EXPECT_TRUE(reader.errorString().contains("/data/orders.csv")) << reader.errorString().toStdString();
    EXPECT_TRUE(reader.errorString().contains("stopped unexpectedly")) << reader.errorString().toStdString();
}

TEST(ReaderProcess, HangingReaderIsStoppedAtTheTimeLimit) {
    FixtureDir dir;
    // exec replaces the shell with sleep, so the process the client has to stop is the sleeper
    // itself rather than a shell waiting on a child.
    ProgramOverride program(script(dir, "exec sleep 30"));
    ReaderOptions options;
    // One second against a 30-second sleep. The 10 000 ms bound below leaves room for start-up and
    // shutdown, yet is still far below the sleep, so only the limit can have ended the wait.
    options.limits.timeSeconds = 1;
    ReaderProcessClient reader(ReaderKind::Csv);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(reader.open("/data/orders.csv", options));
    EXPECT_LT(timer.elapsed(), 10'000);
    EXPECT_TRUE(reader.errorString().contains("time limit")) << reader.errorString().toStdString();
}

TEST(ReaderProcess, MissingReaderProgram) {
    // Nothing exists at this path, so the process fails to start. That is reported as a different
    // message from a crash.
    ProgramOverride program("/nonexistent/tallyport-reader");
    ReaderProcessClient reader(ReaderKind::Csv);
    EXPECT_FALSE(reader.open("/data/orders.csv", {}));
    EXPECT_TRUE(reader.errorString().contains("could not be started")) << reader.errorString().toStdString();
}

// Each case names itself, sets one limit through the function pointer and gives the substring its
// error must contain.
struct LimitCase {
    const char* name;
    void (*set)(ReaderLimits&);
    const char* message;
};

class ReaderLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ReaderLimitTest, LimitGivesClearErrorAndReaderGoesOn) {
    const LimitCase& c = GetParam();
    FixtureDir dir;
    QByteArray csv = "a,b,c\n";
    for (int i = 0; i < 2000; ++i)
        csv += QByteArray::number(i) + ",x,y\n";
    // With the header counted as row 1, row 2002 holds a 3000-character value, which only the
    // cellChars case trips. The file comes to 19 901 bytes (16 896 for the header and rows 0 to
    // 1999, plus 3005), far above the 1000-byte file limit.
    csv += "1," + QByteArray(3000, 'v') + ",z\n";
    dir.write("big.csv", csv);
    ReaderOptions options;
    // Only the one limit the case sets differs from the defaults: 2001 data rows exceed 100, the
    // header's 3 fields exceed 2 columns, and so on.
    c.set(options.limits);
    const TableData t = ReadTable(ReaderKind::Csv, dir.path(), "big.csv", options);
    EXPECT_FALSE(t.ok);
    EXPECT_TRUE(t.error.contains("big.csv")) << t.error.toStdString();
    EXPECT_TRUE(t.error.contains(c.message)) << t.error.toStdString();
    // A second read with default options must succeed on the same file, so a tripped limit does
    // not carry over. The 2000 numbered rows plus the long one give 2001 rows.
    const TableData again = ReadTable(ReaderKind::Csv, dir.path(), "big.csv");
    EXPECT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(again.rows.size(), 2001);
}

// The last argument names each instance after LimitCase::name, so failures show as .../rows,
// .../columns, .../cell or .../file.
INSTANTIATE_TEST_SUITE_P(Limits, ReaderLimitTest,
                         ::testing::Values(LimitCase{"rows", [](ReaderLimits& l) { l.rows = 100; },
                                                     "more than 100 rows"},
                                           LimitCase{"columns", [](ReaderLimits& l) { l.columns = 2; },
                                                     "row 1: more than 2 columns"},
                                           LimitCase{"cell", [](ReaderLimits& l) { l.cellChars = 1000; },
                                                     "row 2002: a value is longer than 1000 characters"},
                                           LimitCase{"file", [](ReaderLimits& l) { l.fileBytes = 1000; },
                                                     "larger than 1000 bytes"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReaderProcess, MemoryLimitStopsTheReaderNotTheProgram) {
    if (!ProcessMemoryLimitAvailable())
        GTEST_SKIP() << "no address-space limit in this build (AddressSanitizer) or on this platform";
    FixtureDir dir;
    // 40 << 20 makes a single 40 MiB value, and the cellChars of 100 << 20 set below keeps the
    // cell limit from firing first. That leaves the memory limit as the only one that can stop
    // this read.
    dir.write("huge.csv", "a\n" + QByteArray(40 << 20, 'x') + "\n");
    dir.write("small.csv", "a\n1\n");
    ReaderOptions options;
    options.limits.memoryBytes = 1; // the smallest limit: what the process has mapped and 32 MB more
    options.limits.cellChars = 100 << 20;
    const TableData t = ReadTable(ReaderKind::Csv, dir.path(), "huge.csv", options);
    EXPECT_FALSE(t.ok);
    EXPECT_TRUE(t.error.contains("huge.csv")) << t.error.toStdString();
    EXPECT_TRUE(t.error.contains("memory")) << t.error.toStdString();
    // The same options with the same tiny memory limit still read a two-line file, so only the
    // process that ran out was stopped.
    const TableData small = ReadTable(ReaderKind::Csv, dir.path(), "small.csv", options);
    EXPECT_TRUE(small.ok) << small.error.toStdString();
}

TEST(ReaderProcess, StoppingEarlyAndReadingAgain) {
    FixtureDir dir;
    dir.write("t.csv", "n\n1\n2\n3\n");
    ReaderProcessClient reader(ReaderKind::Csv);
    ASSERT_TRUE(reader.open(dir.path(), {}));
    int seen = 0;
    // The callback returns true after the first row and false after the second. Reading therefore
    // stops with seen at 2, and readRows still reports success.
    EXPECT_TRUE(reader.readRows("t.csv", [&](const QVariantList&) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2);
    QList<qlonglong> values;
    // A second readRows on the same open client starts again from the first row, so all three
    // values come back, not only the one left over.
    EXPECT_TRUE(reader.readRows("t.csv", [&](const QVariantList& row) {
        values.append(row[0].toLongLong());
        return true;
    })) << reader.errorString().toStdString();
    EXPECT_EQ(values, QList<qlonglong>({1, 2, 3}));
}

// A client that takes its rows slowly holds few of them, however often its events are processed: the
// reader waits once it is a window of batches ahead. Every row still comes.
TEST(ReaderProcess, TheReaderWaitsForASlowClient) {
    FixtureDir dir;
    QByteArray csv = "id,text\n";
    constexpr int rows = 400000;
    for (int i = 0; i < rows; ++i)
        csv += QByteArray::number(i) + ",the text of row " + QByteArray::number(i) + '\n';
    dir.write("rows.csv", csv);
    // The reader's output also goes to a file: its size tells how far the reader went.
    const QString sent = dir.path() + "/sent.bin";
    // The script runs the normal reader and copies its output both to the client and to sent.bin.
    // programPath() is evaluated before the override's constructor runs, so it still names the
    // real reader.
    ProgramOverride program(script(dir, "\"" + ReaderProcessClient::programPath().toUtf8() + "\" | tee \"" +
                                            sent.toUtf8() + "\""));
    ReaderProcessClient reader(ReaderKind::Csv);
    ASSERT_TRUE(reader.open(dir.path(), {})) << reader.errorString().toStdString();
    ASSERT_TRUE(reader.beginRows("rows.csv")) << reader.errorString().toStdString();
    qint64 taken = 0;
    // The counter always returns true, so only the count passed to moreRows bounds how many rows
    // one call takes.
    const auto count = [&taken](const QVariantList&) { return ++taken > 0; };
    // beginRows starts the stream and moreRows takes at most the given number of rows, returning
    // how many it took; here exactly one.
    ASSERT_EQ(reader.moreRows(count, 1), 1);
    QElapsedTimer waited;
    waited.start();
    // For 1.5 s events are processed every 5 ms, which gives the client every chance to buffer
    // data on its own. The reader must still stop once it is a window ahead.
    while (waited.elapsed() < 1500) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    // 400 000 rows of about 30 bytes come to roughly 12 MB of text. Less than 4 MiB written by the
    // reader shows that it paused.
    EXPECT_LT(QFileInfo(sent).size(), qint64(4) << 20) << "of " << csv.size() << " bytes of text";
    // The remaining 399 999 rows arrive in one call, so holding the reader back lost none of them.
    EXPECT_EQ(reader.moreRows(count, rows), rows - 1) << reader.errorString().toStdString();
    EXPECT_EQ(taken, rows);
}

TEST(ReaderProcess, RegistryByExtensionAndExtendedProperties) {
    struct Case {
        const char* source;
        const char* properties;
        std::optional<ReaderKind> kind;
    };
    const Case cases[] = {
        {"c:\\data\\Book1.xls", "Excel 8.0;HDR=YES", ReaderKind::Xls},
        {"c:\\data\\Book1.xlsx", "\"Excel 12.0 Xml;HDR=YES;IMEX=1\"", ReaderKind::Xlsx},
        {"c:\\data\\", "text;HDR=YES;FMT=Delimited(;)", ReaderKind::Csv},
        {"c:\\data\\", "dBASE IV", ReaderKind::Dbf},
        {"c:\\data\\", "dBASE III", ReaderKind::Dbf},
        {"/srv/db.ACCDB", "", ReaderKind::Mdb},
        {"/srv/people.dbf", "", ReaderKind::Dbf},
        {"/srv/notes.doc", "", std::nullopt},
    };
    for (const Case& c : cases) {
        ReaderOptions options;
        // A directory source is settled by its properties string and a file by its extension,
        // matched without regard to case (.ACCDB). A quoted properties string is accepted, and an
        // unknown extension gives no kind.
        EXPECT_EQ(ReaderRegistry::kindFor(c.source, c.properties, &options), c.kind) << c.source;
    }
    ReaderOptions options;
    // HDR=No clears header, Delimited(;) sets the character inside the parentheses as delimiter,
    // and CharacterSet is kept as its text 65001. The returned kind is ignored here; only the
    // options are checked.
    ReaderRegistry::kindForExtendedProperties("text;HDR=No;FMT=Delimited(;);CharacterSet=65001", &options);
    EXPECT_FALSE(options.header);
    EXPECT_EQ(options.delimiter, QChar(u';'));
    EXPECT_EQ(options.codePage, "65001");
}

} // namespace
