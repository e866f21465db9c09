// Typed reads and writes of the settings file and the string-list form.

#include "PropSaveMain.h"

#include <gtest/gtest.h>

using namespace tp::propsave;

namespace {

// A settings file without a file behind it, filled from lines.
class Values : public ::testing::Test {
protected:
    // DisableAll keeps the destructor from writing a file.
    Values() { m_file.SetDisableAll(true); }
    // Replaces the whole document with these lines.
    void set(const QStringList& lines) { m_file.SetStrings(lines); }
    QStringList lines() const {
        QStringList l;
        m_file.GetStrings(l);
        return l;
    }
    TPropSaveFile m_file;
};

TEST_F(Values, IntegersReadDecimalAndHexadecimal) {
    struct Case {
        const char* stored;
        int expected;
    };
    // Decimal numbers take a sign. Hex takes "0x", "0X" or "$", and "-$10" gives -16. "$FFFFFFFF"
    // fills 32 bits and reads as -1, while "$100000000" and decimal values outside int give the
    // default 99. Words, fractions, empty text and trailing junk give 99 as well.
    const Case cases[] = {
        {"16", 16},         {"-5", -5},
        {"+7", 7},          {"0x10", 16},
        {"0X1f", 31},       {"$10", 16},
        {"-$10", -16},      {"$FFFFFFFF", -1},
        {"0x", 99},         {"$", 99},
        {"true", 99},       {"1.5", 99},
        {"", 99},           {"12abc", 99},
        {"0x1G", 99},       {"2147483647", 2147483647},
        {"2147483648", 99}, {"-2147483648", -2147483647 - 1},
        {"$100000000", 99},
    };
    for (const Case& c : cases) {
        set({"[S]", QStringLiteral("k=") + c.stored});
        EXPECT_EQ(m_file.ReadInteger("S", "k", 99), c.expected) << c.stored;
    }
    set({"[S]", "big=9000000000", "neg=-1"});
    // The variant read converts to the default's type. A qint64 default holds 9000000000, but an
    // int default cannot, so it returns 0. An unsigned default rejects -1 and returns 7u. A
    // missing key returns the default.
    EXPECT_EQ(m_file.ReadVariant("S", "big", qint64(0)), QVariant(qint64(9000000000)));
    EXPECT_EQ(m_file.ReadVariant("S", "big", 0), QVariant(0));
    EXPECT_EQ(m_file.ReadVariant("S", "neg", 7u), QVariant(7u));
    EXPECT_EQ(m_file.ReadVariant("S", "missing", short(3)), QVariant(short(3)));

    m_file.WriteInteger("S", "w", -42);
    m_file.WriteVariant("S", "w64", qint64(-9000000000));
    EXPECT_EQ(m_file.IniFile()->ReadString("S", "w", ""), "-42");
    EXPECT_EQ(m_file.IniFile()->ReadString("S", "w64", ""), "-9000000000");
}

TEST_F(Values, BooleansAreStoredAsDigitsAndReadAsIntegers) {
    m_file.WriteBool("S", "t", true);
    m_file.WriteBool("S", "f", false);
    // Booleans are written as 1 and 0.
    EXPECT_EQ(lines(), QStringList({"[S]", "t=1", "f=0", ""}));
    set({"[S]", "one=1", "zero=0", "five=5", "hex=0x0", "word=true", "no=false"});
    // Any nonzero integer, such as 5, reads as true, and zero, even "0x0", as false. "true",
    // "false" and missing keys give the default.
    for (bool def : {false, true}) {
        EXPECT_TRUE(m_file.ReadBool("S", "one", def));
        EXPECT_FALSE(m_file.ReadBool("S", "zero", def));
        EXPECT_TRUE(m_file.ReadBool("S", "five", def));
        EXPECT_FALSE(m_file.ReadBool("S", "hex", def));
        EXPECT_EQ(m_file.ReadBool("S", "word", def), def);
        EXPECT_EQ(m_file.ReadBool("S", "no", def), def);
        EXPECT_EQ(m_file.ReadBool("S", "missing", def), def);
    }
}

TEST_F(Values, FloatsAndDatesUseFixedForms) {
    m_file.WriteFloat("S", "f", 0.1);
    m_file.WriteFloat("S", "big", 1e20);
    m_file.WriteFloat("S", "neg", -2.5);
    m_file.WriteDateTime("S", "dt", QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7)));
    m_file.WriteDateTime("S", "ms", QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7, 25)));
    m_file.WriteDate("S", "d", QDate(1999, 12, 31));
    // A time without milliseconds omits them. 1e20 is written in exponent form.
    EXPECT_EQ(lines(), QStringList({"[S]", "f=0.1", "big=1e+20", "neg=-2.5", "dt=2024-02-29 13:45:07",
                                    "ms=2024-02-29 13:45:07.025", "d=1999-12-31", ""}));
    EXPECT_EQ(m_file.ReadFloat("S", "f", 0), 0.1);
    EXPECT_EQ(m_file.ReadFloat("S", "big", 0), 1e20);
    EXPECT_EQ(m_file.ReadDateTime("S", "ms", {}), QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7, 25)));
    EXPECT_EQ(m_file.ReadDate("S", "d", {}), QDate(1999, 12, 31));
    // A date read from a date-time drops the time, and a date-time read from a date gets midnight.
    EXPECT_EQ(m_file.ReadDate("S", "dt", {}), QDate(2024, 2, 29));
    EXPECT_EQ(m_file.ReadDateTime("S", "d", {}), QDateTime(QDate(1999, 12, 31), QTime(0, 0)));

    set({"[S]", "comma=1,5", "iso=2024-02-29T08:00:00", "local=29.02.2024", "bad=2024-02-30"});
    // "1,5" is not a number here, so the default 7.5 comes back.
    EXPECT_EQ(m_file.ReadFloat("S", "comma", 7.5), 7.5);
    // The ISO form with "T" is accepted.
    EXPECT_EQ(m_file.ReadDateTime("S", "iso", {}), QDateTime(QDate(2024, 2, 29), QTime(8, 0)));
    const QDate fallback(2000, 1, 1);
    // "29.02.2024" and the impossible 2024-02-30 both give the fallback.
    EXPECT_EQ(m_file.ReadDate("S", "local", fallback), fallback);
    EXPECT_EQ(m_file.ReadDate("S", "bad", fallback), fallback);
}

TEST_F(Values, StringsEscapeTabsAndNullDeletes) {
    // Tabs are written as "_#9_". A literal "_#9_" is written unchanged, so it reads back as a tab
    // ("x\ty").
    m_file.WriteString("S", "tabs", "a\tb\t");
    m_file.WriteString("S", "code", "x_#9_y");
    EXPECT_EQ(lines(), QStringList({"[S]", "tabs=a_#9_b_#9_", "code=x_#9_y", ""}));
    EXPECT_EQ(m_file.ReadString("S", "tabs", ""), "a\tb\t");
    EXPECT_EQ(m_file.ReadString("S", "code", ""), "x\ty");
    EXPECT_EQ(m_file.ReadString("S", "missing", "def"), "def");
    EXPECT_EQ(m_file.ReadVariant("S", "tabs", QVariant()), QVariant("a\tb\t"));

    // A null variant, or one holding nullptr, deletes the key instead of writing it.
    m_file.WriteVariant("S", "tabs", QVariant());
    m_file.WriteVariant("S", "code", QVariant::fromValue(nullptr));
    EXPECT_FALSE(m_file.IniFile()->ValueExists("S", "tabs"));
    EXPECT_FALSE(m_file.IniFile()->ValueExists("S", "code"));
}

TEST_F(Values, StringListsUseItemsCountAndItems) {
    // A list is stored as ItemsCount plus one ItemN key per entry. Empty entries keep their key,
    // and tabs are escaped.
    m_file.WriteStrings("L", {"first", "", "with\ttab", "last"});
    EXPECT_EQ(lines(), QStringList({"[L]", "ItemsCount=4", "Item0=first", "Item1=", "Item2=with_#9_tab",
                                    "Item3=last", ""}));
    QStringList read{"old"};
    // The section name matches regardless of case, and the read replaces the list's old content.
    EXPECT_TRUE(m_file.ReadStrings("l", read));
    EXPECT_EQ(read, QStringList({"first", "", "with\ttab", "last"}));

    // Writing a shorter list updates the count and Item0 but leaves the higher items in place.
    m_file.WriteStrings("L", {"a"});
    EXPECT_TRUE(m_file.IniFile()->ValueExists("L", "Item3")); // items beyond the count stay
    // Deleting removes ItemsCount and only the items below the current count of 1. Item1 to Item3
    // stay.
    m_file.DeleteStrings("L");
    EXPECT_EQ(m_file.IniFile()->ReadSectionValues("L"),
              QStringList({"Item1=", "Item2=with_#9_tab", "Item3=last"}));

    set({"[NoCount]", "Item0=x", "[Short]", "ItemsCount=3", "Item0=only"});
    QStringList untouched{"stays"};
    // Without ItemsCount or without the section, the read fails and leaves the list as it was.
    EXPECT_FALSE(m_file.ReadStrings("NoCount", untouched));
    EXPECT_EQ(untouched, QStringList({"stays"}));
    EXPECT_FALSE(m_file.ReadStrings("NoSection", untouched));
    EXPECT_EQ(untouched, QStringList({"stays"}));
    QStringList shortList;
    // Items below the count that are missing read as empty strings, so the list has 3 entries.
    EXPECT_TRUE(m_file.ReadStrings("Short", shortList));
    EXPECT_EQ(shortList, QStringList({"only", "", ""}));
}

} // namespace
