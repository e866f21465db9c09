// The settings file component: file-name rules, loading and saving, DisableAll and failed writes.

#include "AppDir.h"
#include "Messages.h"
#include "PropSaveMain.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tp::propsave;

namespace {

// A program directory of its own and the messages shown while a test runs.
class PropSaveFileTest : public ::testing::Test {
protected:
    // Points the program directory at the temporary directory, so bare file names resolve inside
    // it. It also routes every message text into m_messages instead of showing it.
    PropSaveFileTest() {
        tp::sys::SetAppDir(m_dir.path());
        m_oldHook = tp::sys::SetMessageHook([this](const QString& text) { m_messages.append(text); });
    }
    // Puts the previous hook back and clears the program directory, so later tests see neither
    // this fixture's directory nor its hook.
    ~PropSaveFileTest() override {
        tp::sys::SetMessageHook(m_oldHook);
        tp::sys::SetAppDir(QString());
    }
    // Joins a file name to the temporary directory. The tests compare resolved names and read
    // written files through it.
    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    QTemporaryDir m_dir;
    QStringList m_messages;
    // The hook that was active before the constructor replaced it; the destructor restores it.
    tp::sys::MessageHook m_oldHook;
};

TEST_F(PropSaveFileTest, FileNameRulesOfLoading) {
    {
        TPropSaveFile f;
        // DisableAll keeps this object from writing a file when it is destroyed, as
        // DestructionSavesUnlessDisabled checks.
        f.SetDisableAll(true);
        // With no FileName set, loading falls back to the program directory plus the program's
        // base name and ".ini", while FileName itself stays empty.
        f.Loaded();
        EXPECT_EQ(f.GetFileName(), tp::sys::GetAppDir() + tp::sys::GetAppBaseName() + ".ini");
        EXPECT_EQ(f.FileName(), QString());
    }
    tp::test::WriteAll(path("daily.cfg"), "[S]\r\nk=daily\r\n");
    TPropSaveFile f;
    f.SetDisableAll(true);
    // Before any load no file name is resolved, so GetFileName is empty.
    EXPECT_EQ(f.GetFileName(), QString());
    f.SetFileName("daily.cfg");
    // A bare name is resolved against the program directory, and the file's content becomes
    // readable.
    f.Loaded();
    EXPECT_EQ(f.GetFileName(), path("daily.cfg"));
    EXPECT_EQ(f.FileName(), "daily.cfg");
    EXPECT_EQ(f.ReadString("S", "k", ""), "daily");

    // an explicit name wins, and the current document's name comes before FileName
    tp::test::WriteAll(path("other.ini"), "[S]\r\nk=other\r\n");
    // An explicit path binds the object to it. The argument-less LoadFile that follows reloads
    // that current name instead of going back to FileName "daily.cfg".
    f.LoadFile(path("other.ini"));
    f.LoadFile();
    EXPECT_EQ(f.GetFileName(), path("other.ini"));
    EXPECT_EQ(f.ReadString("S", "k", ""), "other");
    EXPECT_EQ(f.FileName(), "daily.cfg");

    // a name with a directory part is used as it is
    TPropSaveFile g;
    g.SetDisableAll(true);
    g.SetFileName("sub/x.cfg");
    // "sub/x.cfg" has a directory part, so it is not joined with the program directory. No such
    // file is found there, so loading leaves no section S and raises no error.
    g.LoadFile();
    EXPECT_EQ(g.GetFileName(), "sub/x.cfg");
    EXPECT_FALSE(g.SectionExists("S"));
}

TEST_F(PropSaveFileTest, SavingRebindsAndWrites) {
    tp::test::WriteAll(path("a.cfg"), "[S]\r\nk=1\r\n");
    TPropSaveFile f;
    f.LoadFile(path("a.cfg"));
    f.SetFileName("b.cfg"); // re-binds without reloading
    EXPECT_EQ(f.GetFileName(), "b.cfg");
    EXPECT_EQ(f.ReadString("S", "k", ""), "1");
    // The argument-less save resolves the rebound "b.cfg" against the program directory, as the
    // next check shows.
    ASSERT_TRUE(f.SaveFile());
    EXPECT_EQ(f.GetFileName(), path("b.cfg"));
    // Output uses CRLF line ends, and each section is followed by an empty line.
    EXPECT_EQ(tp::test::ReadAll(path("b.cfg")), QByteArray("[S]\r\nk=1\r\n\r\n"));

    f.WriteString("S", "k", "2");
    // Saving under a name also rebinds FileName to it, and a.cfg keeps its first content.
    ASSERT_TRUE(f.SaveFile("c.cfg"));
    EXPECT_EQ(f.FileName(), "c.cfg");
    EXPECT_EQ(tp::test::ReadAll(path("c.cfg")), QByteArray("[S]\r\nk=2\r\n\r\n"));
    EXPECT_EQ(tp::test::ReadAll(path("a.cfg")), QByteArray("[S]\r\nk=1\r\n"));
    // Successful saves show no message.
    EXPECT_TRUE(m_messages.isEmpty());

    TPropSaveFile none;
    EXPECT_TRUE(none.SaveFile(path("never.cfg"))); // no document: nothing to write
    EXPECT_FALSE(QFile::exists(path("never.cfg")));
}

TEST_F(PropSaveFileTest, SetStringsKeepsTheFileName) {
    TPropSaveFile f;
    f.SetDisableAll(true);
    // Lines before the first section header are dropped, and spaces around key and value are
    // trimmed, as the GetStrings result below shows.
    f.SetStrings({"junk", "[Source]", " Table = T1 ", "[Target]", "x=1"});
    EXPECT_EQ(f.GetFileName(), QString());
    QStringList lines{"head"};
    // GetStrings appends to the list, so "head" stays in front.
    f.GetStrings(lines);
    EXPECT_EQ(lines, QStringList({"head", "[Source]", "Table=T1", "", "[Target]", "x=1", ""}));

    // bound.cfg does not exist; loading still binds its resolved name.
    f.LoadFile(path("bound.cfg"));
    // SetStrings replaces the content but keeps the bound name.
    f.SetStrings({"[A]", "b=c"});
    EXPECT_EQ(f.GetFileName(), path("bound.cfg"));
    // Lookups ignore case: section "a" and key "B" find "[A]" and "b".
    EXPECT_EQ(f.ReadString("a", "B", ""), "c");
}

TEST_F(PropSaveFileTest, DestructionSavesUnlessDisabled) {
    {
        TPropSaveFile f;
        f.SetFileName("kept.cfg");
        // Loading the absent file gives a document to write into. Without Loaded nothing is
        // written, as the third block shows.
        f.Loaded();
        f.WriteInteger("S", "n", 5);
    }
    // The destructor saved the document to the bound file.
    EXPECT_EQ(tp::test::ReadAll(path("kept.cfg")), QByteArray("[S]\r\nn=5\r\n\r\n"));
    {
        TPropSaveFile f;
        f.SetFileName("kept.cfg");
        f.Loaded();
        f.WriteInteger("S", "n", 6);
        // With DisableAll set, both saves report success but write nothing, and the destructor
        // does not save either. The second save still rebinds FileName.
        f.SetDisableAll(true);
        EXPECT_TRUE(f.SaveFile());
        EXPECT_TRUE(f.SaveFile("other.cfg"));
        EXPECT_EQ(f.FileName(), "other.cfg");
    }
    EXPECT_EQ(tp::test::ReadAll(path("kept.cfg")), QByteArray("[S]\r\nn=5\r\n\r\n"));
    EXPECT_FALSE(QFile::exists(path("other.cfg")));
    {
        TPropSaveFile f; // never loaded: no document, nothing written
        f.SetFileName("untouched.cfg");
    }
    EXPECT_FALSE(QFile::exists(path("untouched.cfg")));
}

TEST_F(PropSaveFileTest, FailedWritesReportAndKeepTheOldFile) {
    const QString expectedMessage = QStringLiteral("Error during saving file \"%1\".");
    TPropSaveFile f;
    f.SetDisableAll(true);
    // The value goes into memory while DisableAll is on. DisableAll is then lifted so the saves
    // below really try to write.
    f.WriteString("S", "k", "v");
    f.SetDisableAll(false);

    // The target's parent directories do not exist. The save returns false and shows exactly one
    // message with the full path.
    EXPECT_FALSE(f.SaveFile(path("missing/dir/x.cfg")));
    EXPECT_EQ(m_messages, QStringList({expectedMessage.arg(path("missing/dir/x.cfg"))}));
    // The silent save fails as well but adds no message.
    EXPECT_FALSE(f.SaveFileSilent());
    EXPECT_EQ(m_messages.size(), 1);
    // A failed save does not alter the document in memory.
    EXPECT_EQ(f.ReadString("S", "k", ""), "v"); // the document stays as it was

    const QByteArray old = "[S]\r\nk=old\r\n";
    tp::test::WriteAll(path("old.cfg"), old);
    m_messages.clear();
    // A read-only file does not stop root from writing. So as root the failure comes from using a
    // plain file as a directory; otherwise the target file itself is made read-only.
    if (::geteuid() == 0) {
        tp::test::WriteAll(path("plain"), "");
        EXPECT_FALSE(f.SaveFile(path("plain/x.cfg")));
        EXPECT_EQ(m_messages, QStringList({expectedMessage.arg(path("plain/x.cfg"))}));
    } else {
        QFile::setPermissions(path("old.cfg"), QFile::ReadOwner);
        EXPECT_FALSE(f.SaveFile(path("old.cfg")));
        EXPECT_EQ(m_messages, QStringList({expectedMessage.arg(path("old.cfg"))}));
        QFile::setPermissions(path("old.cfg"), QFile::ReadOwner | QFile::WriteOwner);
    }
    // Either way the failed save leaves old.cfg with its previous bytes.
    EXPECT_EQ(tp::test::ReadAll(path("old.cfg")), old);

    // DisableAll is set again, so the destructor makes no further write attempt.
    f.SetDisableAll(true);
}

} // namespace
