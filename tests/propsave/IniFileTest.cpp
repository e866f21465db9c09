// The settings document: line format, reading rules, duplicates, encodings and round trips.

#include "PropSaveMain.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using namespace tp::propsave;
using tp::sys::TextEncoding;

namespace {

// Builds a document from the lines and returns its text as it would be written, so that tests
// compare the normalised form.
QString textOf(const QStringList& lines) {
    TMemIniFileEx doc;
    doc.SetStrings(lines);
    return doc.Text();
}

TEST(MemIniFile, ReadingRulesNormaliseEveryLine) {
    struct Case {
        const char* input;
        const char* text;
    };
    // Traced rules: lines before the first section are dropped, and names and keys are trimmed. A
    // value is trimmed, but any inner "=" is kept. Comments and blank lines are dropped, while a
    // line without "=" is kept, trimmed. A lone CR or LF ends a line. An empty key or value is
    // kept. "[]" and "[x]y]" open sections, but "[open" stays a line. Characters below 0x20 are
    // removed while DEL stays, and every section ends with one empty line.
    const Case cases[] = {
        {"", ""},
        {"before=dropped\r\nalso dropped\r\n[S]\r\n", "[S]\r\n\r\n"},
        {"[ S1 ]\r\n  key  =  value with = sign  \r\n", "[S1]\r\nkey=value with = sign\r\n\r\n"},
        {"[S]\r\n;comment\r\n  ;indented comment\r\n\r\n   \r\nk=v", "[S]\r\nk=v\r\n\r\n"},
        {"[S]\r\n\tplain line \t\r\n", "[S]\r\nplain line\r\n\r\n"},
        {"[A]\rk1=1\nk2=2\r\n[B]\n=v\nk=\n", "[A]\r\nk1=1\r\nk2=2\r\n\r\n[B]\r\n=v\r\nk=\r\n\r\n"},
        {"[]\r\n[x]y]\r\n[open\r\n", "[]\r\n\r\n[x]y]\r\n[open\r\n\r\n"},
        {"[S]\r\n\x01\x1f k = \x02v\x7f", "[S]\r\nk=v\x7f\r\n\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textOf(tp::sys::SplitLines(QString::fromUtf8(c.input))), QString::fromUtf8(c.text))
            << c.input;
    }
}

// A single item that holds line breaks is split, just as separate items would be.
TEST(MemIniFile, ItemsWithLineBreaksReadAsSeparateLines) {
    EXPECT_EQ(textOf({QStringLiteral("[S]\r\na=1\nb=2"), QStringLiteral("c=3")}),
              QStringLiteral("[S]\r\na=1\r\nb=2\r\nc=3\r\n\r\n"));
}

TEST(MemIniFile, DuplicatesAreFoundFirstAndWrittenBack) {
    TMemIniFileEx doc;
    // "Sec" and "SEC" are the same section when looked up, because section and key lookup ignores
    // case. The duplicates stay in the text, and reads find the first match.
    doc.SetStrings({"[Sec]", "k=1", "K=1b", "[SEC]", "k=2", "[other]", "x=y"});
    EXPECT_EQ(doc.ReadString("sec", "K", "-"), "1");
    EXPECT_EQ(doc.ReadString("OTHER", "X", "-"), "y");
    EXPECT_EQ(doc.Text(), "[Sec]\r\nk=1\r\nK=1b\r\n\r\n[SEC]\r\nk=2\r\n\r\n[other]\r\nx=y\r\n\r\n");

    // The write changes only the first "k" of the first section.
    doc.WriteString("SEC", "k", "changed");
    EXPECT_EQ(doc.ReadSectionValues("sec"), QStringList({"k=changed", "K=1b"}));
    // DeleteKey removes the first match only, so the next read finds "K=1b".
    doc.DeleteKey("sec", "k");
    EXPECT_EQ(doc.ReadString("sec", "k", "-"), "1b");
    // EraseSection removes only the first section of that name, so the second one now answers.
    doc.EraseSection("sec");
    EXPECT_EQ(doc.ReadString("sec", "k", "-"), "2");
    EXPECT_EQ(doc.ReadSections(), QStringList({"SEC", "other"}));

    doc.WriteString("new", "a", "1");
    // The second write finds the key "a" regardless of case, replaces it and takes the key
    // spelling "A". The section keeps the name "new" from its first write.
    doc.WriteString("NEW", "A", "2");
    doc.WriteString("new", "b", "3");
    EXPECT_EQ(doc.ReadSections(), QStringList({"SEC", "other", "new"}));
    EXPECT_EQ(doc.ReadSectionValues("new"), QStringList({"A=2", "b=3"}));
    EXPECT_EQ(doc.ReadSection("new"), QStringList({"A", "b"}));
    EXPECT_FALSE(doc.ValueExists("new", "c"));
    EXPECT_FALSE(doc.SectionExists("missing"));
}

TEST(MemIniFile, GetStringsGivesTheLinesOfTheFile) {
    TMemIniFileEx doc;
    doc.WriteString("A", "k", "v");
    // The multi-line value is stored as two lines, "multi=one" and "two".
    doc.WriteString("B", "multi", "one\r\ntwo");
    QStringList list{"kept"};
    // GetStrings appends to the list rather than replacing it.
    doc.GetStrings(list);
    EXPECT_EQ(list, QStringList({"kept", "[A]", "k=v", "", "[B]", "multi=one", "two", ""}));
}

class MemIniFileOnDisk : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// Loading and then writing under a new name gives back the same bytes, including "_#9_" text and a
// line without "=".
TEST_F(MemIniFileOnDisk, WritesExactlyTheDocumentAndReadsItBackByteForByte) {
    const QByteArray original =
        "[Main.mSetting]\r\nItemsCount=2\r\nItem0=[Source]\r\nItem1=a_#9_b = c\r\n\r\n"
        "[Main_XY]\r\nLeft=10\r\nplain\r\n\r\n[empty]\r\n\r\n";
    tp::test::WriteAll(path("a.ini"), original);
    TMemIniFileEx doc(path("a.ini"));
    doc.LoadFromFile();
    doc.Rename(path("b.ini"));
    ASSERT_TRUE(doc.UpdateFile());
    EXPECT_EQ(tp::test::ReadAll(path("b.ini")), original);

    // A missing file loads as empty and is written as an empty file.
    TMemIniFileEx empty(path("c.ini"));
    empty.LoadFromFile();
    ASSERT_TRUE(empty.UpdateFile());
    EXPECT_EQ(tp::test::ReadAll(path("c.ini")), QByteArray());
}

// The encoding found on load is reused on write. Section "s" finds "[S]" regardless of case.
TEST_F(MemIniFileOnDisk, KeepsTheEncodingItWasReadIn) {
    const QString text = QStringLiteral("[S]\r\nk=\u00e9\u010d\u20ac\r\n\r\n");
    for (TextEncoding e :
         {TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        const QByteArray bytes = tp::sys::EncodeText(text, e);
        tp::test::WriteAll(path("e.ini"), bytes);
        TMemIniFileEx doc(path("e.ini"));
        doc.LoadFromFile();
        EXPECT_EQ(doc.Encoding(), e);
        EXPECT_EQ(doc.ReadString("s", "k", ""), QStringLiteral("\u00e9\u010d\u20ac"));
        ASSERT_TRUE(doc.UpdateFile());
        EXPECT_EQ(tp::test::ReadAll(path("e.ini")), bytes) << int(e);
    }
}

TEST_F(MemIniFileOnDisk, LegacyFilesStayLegacyUnlessTheCodePageLacksACharacter) {
    const QByteArray legacy = "[S]\r\nk=caf\xe9\r\n\r\n"; // windows-1252, not valid UTF-8
    tp::test::WriteAll(path("l.ini"), legacy);
    TMemIniFileEx doc(path("l.ini"));
    doc.LoadFromFile();
    EXPECT_EQ(doc.Encoding(), TextEncoding::Legacy);
    EXPECT_EQ(doc.ReadString("S", "k", ""), QStringLiteral("caf\u00e9"));
    ASSERT_TRUE(doc.UpdateFile());
    EXPECT_EQ(tp::test::ReadAll(path("l.ini")), legacy);

    // a character that windows-1252 lacks would turn into "?": the file is written as UTF-8 instead
    doc.WriteString("S", "name", QStringLiteral("\u010cesk\u00fd"));
    ASSERT_TRUE(doc.UpdateFile());
    EXPECT_EQ(tp::test::ReadAll(path("l.ini")), QByteArray("[S]\r\nk=caf\xc3\xa9\r\nname=\xc4\x8c"
                                                           "esk\xc3\xbd\r\n\r\n"));
    TMemIniFileEx reread(path("l.ini"));
    reread.LoadFromFile();
    EXPECT_EQ(reread.ReadString("S", "name", ""), QStringLiteral("\u010cesk\u00fd"));
}

// With no file, no encoding is set, and the first write uses UTF-8 without a byte order mark.
TEST_F(MemIniFileOnDisk, NewDocumentIsUtf8WithoutMark) {
    TMemIniFileEx doc(path("n.ini"));
    doc.LoadFromFile();
    EXPECT_FALSE(doc.Encoding().has_value());
    doc.WriteString("S", "k", QStringLiteral("\u00e9"));
    ASSERT_TRUE(doc.UpdateFile());
    EXPECT_EQ(tp::test::ReadAll(path("n.ini")), QByteArray("[S]\r\nk=\xc3\xa9\r\n\r\n"));
}

TEST_F(MemIniFileOnDisk, AnExistingFileThatCannotBeReadIsAnError) {
    // A folder with the document's name exists but cannot be read as a file, so loading throws
    // PropSaveError.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.ini"));
    TMemIniFileEx doc(path("folder.ini"));
    EXPECT_THROW(doc.LoadFromFile(), PropSaveError);
}

// Random documents of sections, keys and values with tabs, "=", brackets, non-ASCII characters and
// blanks at the ends survive a write and a read, up to the blanks at the ends of values.
class RandomDocument {
public:
    // Each seed gives the same document every time, so a failure can be replayed from its seed.
    explicit RandomDocument(unsigned seed) : m_rng(seed) {}

    QString text(const QString& alphabet, int minLength, int maxLength) {
        std::uniform_int_distribution<int> len(minLength, maxLength);
        std::uniform_int_distribution<qsizetype> pick(0, alphabet.size() - 1);
        QString s;
        for (int n = len(m_rng); n > 0; --n)
            s += alphabet.at(pick(m_rng));
        return s;
    }
    // The first and last characters exclude blank, ']' and '='. The middle may hold blank, ']' or
    // '-', and any '=' becomes '-'. As a result, names never hold '=' and never start or end with
    // a blank.
    QString name() {
        const QString first = QStringLiteral("abcXYZ09\u00e4\u010d\u20ac._");
        return text(first, 1, 1) + text(first + QStringLiteral(" ]=-"), 0, 10).replace(u'=', u'-') +
               text(first, 1, 1);
    }
    // Values of 0 to 24 characters may hold tabs, '=', brackets, ';', "_", "#", "9" and blanks at
    // either end.
    QString value() { return text(QStringLiteral("aZ09 \t=[];\u00fc\u0161\u4e2d_#9"), 0, 24); }
    int count(int max) { return std::uniform_int_distribution<int>(0, max)(m_rng); }

private:
    std::mt19937 m_rng;
};

// Tabs are stored as "_#9_", blanks at the ends are lost, and every "_#9_" reads as a tab.
QString expectedReadBack(QString value) {
    // For example, " a\t" becomes " a_#9_", then "a_#9_", then "a\t".
    value.replace(QStringLiteral("\t"), QStringLiteral("_#9_"));
    while (value.startsWith(u' '))
        value.remove(0, 1);
    while (value.endsWith(u' '))
        value.chop(1);
    return value.replace(QStringLiteral("_#9_"), QStringLiteral("\t"));
}

TEST_F(MemIniFileOnDisk, RandomDocumentsRoundTrip) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
        RandomDocument gen(seed);
        TPropSaveFile out;
        out.SetDisableAll(true);
        QList<QPair<QString, QList<QPair<QString, QString>>>> model;
        QSet<QString> sectionNames;
        for (int s = gen.count(6); s > 0; --s) {
            const QString section = gen.name();
            // The document matches names regardless of case, so a name already used in another
            // case is skipped.
            if (sectionNames.contains(section.toCaseFolded()))
                continue;
            sectionNames.insert(section.toCaseFolded());
            model.append({section, {}});
            QSet<QString> keys;
            for (int k = gen.count(8); k > 0; --k) {
                const QString key = gen.name();
                if (keys.contains(key.toCaseFolded()))
                    continue;
                keys.insert(key.toCaseFolded());
                const QString value = gen.value();
                model.back().second.append({key, value});
                out.WriteString(section, key, value);
            }
            // A section with no keys never received a write, so it is not in the file.
            if (model.back().second.isEmpty())
                model.removeLast(); // no write made the section
        }
        // A seed that writes nothing makes no file to check.
        if (model.isEmpty())
            continue;
        out.IniFile()->Rename(path("r.ini"));
        ASSERT_TRUE(out.IniFile()->UpdateFile());

        TPropSaveFile in;
        in.SetDisableAll(true);
        in.LoadFile(path("r.ini"));
        QStringList names;
        for (const auto& [section, entries] : model) {
            names.append(section);
            for (const auto& [key, value] : entries)
                ASSERT_EQ(in.ReadString(section.toUpper(), key.toLower(), "<missing>"),
                          expectedReadBack(value))
                    << "seed " << seed << " [" << qPrintable(section) << "] " << qPrintable(key);
        }
        // Sections come back in the order they were first written.
        EXPECT_EQ(in.IniFile()->ReadSections(), names) << "seed " << seed;

        // once read, a document writes and reads back byte for byte
        in.IniFile()->Rename(path("r2.ini"));
        ASSERT_TRUE(in.IniFile()->UpdateFile());
        TMemIniFileEx again(path("r2.ini"));
        again.LoadFromFile();
        again.Rename(path("r3.ini"));
        ASSERT_TRUE(again.UpdateFile());
        EXPECT_EQ(tp::test::ReadAll(path("r3.ini")), tp::test::ReadAll(path("r2.ini"))) << "seed " << seed;
    }
}

} // namespace
