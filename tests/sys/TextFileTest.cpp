/*
 * Tests file reading and writing and application directory lookup. ReadTextFile must detect the
 * encoding WriteTextFile used, and WriteFileAtomic and WriteLinesAtomic must leave the old file
 * intact when a write fails, including when the file-size limit is hit on Unix. AppDir must keep
 * path case and recognize an installed layout. SetAppDir and the size limit are process-wide, so
 * each test resets them at its end.
 */
#include "TextFile.h"
#include "AppDir.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tp::sys;

namespace {

TEST(TextFile, ReadsBackWhatItWroteInTheSameEncoding) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    // Each encoding rewrites the same path, so this also checks that overwriting replaces both the
    // text and its encoding.
    for (TextEncoding e : {TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::Utf16LE,
                           TextEncoding::Utf16BE, TextEncoding::Legacy}) {
        ASSERT_TRUE(WriteTextFile(path, QStringLiteral("[x]\r\nk=\u00e9\r\n"), e));
        const auto read = ReadTextFile(path);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->text, QStringLiteral("[x]\r\nk=\u00e9\r\n"));
        EXPECT_EQ(read->encoding, e);
    }
    EXPECT_FALSE(ReadTextFile(dir.filePath("missing.txt")).has_value());
}

TEST(TextFile, FailedWriteLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    QString error;
    // A missing parent directory must fail and fill the error text.
    EXPECT_FALSE(WriteFileAtomic(dir.filePath("no/such/dir/x.txt"), "x", &error));
    EXPECT_FALSE(error.isEmpty());

    const QString path = dir.filePath("old.txt");
    tp::test::WriteAll(path, "old content");
    if (::geteuid() == 0) {
        // root may write anywhere: make the directory a file so that the temporary file cannot be made
        const QString blocked = dir.filePath("blocked");
        tp::test::WriteAll(blocked, "");
        EXPECT_FALSE(WriteFileAtomic(blocked + "/x.txt", "new", &error));
    } else {
        // Without write permission on the directory no file can be created next to the target, so
        // the atomic write fails before old.txt is touched; permissions are restored afterwards so
        // QTemporaryDir can delete the directory.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_FALSE(WriteFileAtomic(path, "new", &error));
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    EXPECT_EQ(tp::test::ReadAll(path), QByteArray("old content"));
}

TEST(TextFile, LinesWrittenInPiecesAreTheLinesJoinedInUtf8) {
    QTemporaryDir dir;
    QStringList lines;
    // 40000 lines of varied length make the output large enough to be written in several pieces,
    // and the trailing empty string checks the final CRLF.
    for (int i = 0; i < 40000; ++i)
        lines << QStringLiteral("Record %1: caf\u00e9 %2").arg(i).arg(QString(i % 50, u'x'));
    lines << QString();
    ASSERT_TRUE(WriteLinesAtomic(dir.filePath("lines.log"), lines));
    EXPECT_EQ(tp::test::ReadAll(dir.filePath("lines.log")), JoinLinesCrLf(lines).toUtf8());
}

TEST(AppDir, KeepsTheCaseOfThePathAndEndsWithASeparator) {
    QTemporaryDir dir;
    const QString mixed = dir.filePath("MixedCase");
    QDir().mkpath(mixed);
    SetAppDir(mixed);
    EXPECT_EQ(GetAppDir(), QDir(mixed).absolutePath() + "/");
    // An empty path resets to the executable's directory.
    SetAppDir(QString());
    EXPECT_EQ(GetAppDir(), QCoreApplication::applicationDirPath() + "/");
}

TEST(AppDir, OnlyAProgramInstalledBesideItsSharedDataUsesTheUserDataFolder) {
    struct Layout {
        const char* name;
        QStringList folders;
        bool installed;
    };
    // Installed means the shared data folder exists beside the bin folder and bin holds no data
    // folder of its own.
    const Layout layouts[] = {
        {"installed into a prefix", {"usr/bin", "usr/share/tallyport/data"}, true},
        {"build tree with data beside", {"usr/bin/data", "usr/share/tallyport/data"}, false},
        {"copied program folder", {"usr/bin/data"}, false},
        {"no program data anywhere", {"usr/bin"}, false},
    };
    for (const Layout& layout : layouts) {
        QTemporaryDir root;
        for (const QString& folder : layout.folders)
            QDir(root.path()).mkpath(folder);
        EXPECT_EQ(tp::sys::IsInstalledLayout(root.filePath("usr/bin")), layout.installed) << layout.name;
    }
    EXPECT_TRUE(tp::sys::UserDataDir().endsWith("/tallyport"));
}

} // namespace

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>

namespace {

TEST(TextFile, AWriteCutShortByTheFileSizeLimitKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("limited.txt");
    tp::test::WriteAll(path, "old content");
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 64;
    // SIGXFSZ is ignored so that exceeding the limit makes the write fail with an error instead of
    // ending the process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    QString error;
    const bool ok = WriteFileAtomic(path, QByteArray(1000, 'x'), &error);
    // Lines written in pieces, the limit reached after the first megabyte.
    small.rlim_cur = 1536 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool linesOk = WriteLinesAtomic(path, QStringList(30000, QString(100, u'y')), &error);
    // Limit and signal are restored before the EXPECTs so that a failing check cannot leave them
    // in place.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(linesOk);
    EXPECT_EQ(tp::test::ReadAll(path), QByteArray("old content"));
}

} // namespace
#endif
