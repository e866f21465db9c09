// Typed reads and writes of the settings file and the string-list form.

#include "PropSaveMain.h"

#include <gtest/gtest.h>

using namespace tp::propsave;

namespace {

// A settings file without a file behind it, filled from lines.
class Values : public ::testing::Test {
protected:
    Values() { file_.SetDisableAll(true); }
    void set(const QStringList& lines) { file_.SetStrings(lines); }
    QStringList lines() const {
        QStringList l;
        file_.GetStrings(l);
        return l;
    }
    TPropSaveFile file_;
};

TEST_F(Values, IntegersReadDecimalAndHexadecimal) {
    struct Case {
        const char* stored;
        int expected;
    };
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
        EXPECT_EQ(file_.ReadInteger("S", "k", 99), c.expected) << c.stored;
    }
    set({"[S]", "big=9000000000", "neg=-1"});
    EXPECT_EQ(file_.ReadVariant("S", "big", qint64(0)), QVariant(qint64(9000000000)));
    EXPECT_EQ(file_.ReadVariant("S", "big", 0), QVariant(0));
    EXPECT_EQ(file_.ReadVariant("S", "neg", 7u), QVariant(7u));
    EXPECT_EQ(file_.ReadVariant("S", "missing", short(3)), QVariant(short(3)));

    file_.WriteInteger("S", "w", -42);
    file_.WriteVariant("S", "w64", qint64(-9000000000));
    EXPECT_EQ(file_.IniFile()->ReadString("S", "w", ""), "-42");
    EXPECT_EQ(file_.IniFile()->ReadString("S", "w64", ""), "-9000000000");
}

TEST_F(Values, BooleansAreStoredAsDigitsAndReadAsIntegers) {
    file_.WriteBool("S", "t", true);
    file_.WriteBool("S", "f", false);
    EXPECT_EQ(lines(), QStringList({"[S]", "t=1", "f=0", ""}));
    set({"[S]", "one=1", "zero=0", "five=5", "hex=0x0", "word=true", "no=false"});
    for (bool def : {false, true}) {
        EXPECT_TRUE(file_.ReadBool("S", "one", def));
        EXPECT_FALSE(file_.ReadBool("S", "zero", def));
        EXPECT_TRUE(file_.ReadBool("S", "five", def));
        EXPECT_FALSE(file_.ReadBool("S", "hex", def));
        EXPECT_EQ(file_.ReadBool("S", "word", def), def);
        EXPECT_EQ(file_.ReadBool("S", "no", def), def);
        EXPECT_EQ(file_.ReadBool("S", "missing", def), def);
    }
}

TEST_F(Values, FloatsAndDatesUseFixedForms) {
    file_.WriteFloat("S", "f", 0.1);
    file_.WriteFloat("S", "big", 1e20);
    file_.WriteFloat("S", "neg", -2.5);
    file_.WriteDateTime("S", "dt", QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7)));
    file_.WriteDateTime("S", "ms", QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7, 25)));
    file_.WriteDate("S", "d", QDate(1999, 12, 31));
    EXPECT_EQ(lines(), QStringList({"[S]", "f=0.1", "big=1e+20", "neg=-2.5", "dt=2024-02-29 13:45:07",
                                    "ms=2024-02-29 13:45:07.025", "d=1999-12-31", ""}));
    EXPECT_EQ(file_.ReadFloat("S", "f", 0), 0.1);
    EXPECT_EQ(file_.ReadFloat("S", "big", 0), 1e20);
    EXPECT_EQ(file_.ReadDateTime("S", "ms", {}), QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7, 25)));
    EXPECT_EQ(file_.ReadDate("S", "d", {}), QDate(1999, 12, 31));
    EXPECT_EQ(file_.ReadDate("S", "dt", {}), QDate(2024, 2, 29));
    EXPECT_EQ(file_.ReadDateTime("S", "d", {}), QDateTime(QDate(1999, 12, 31), QTime(0, 0)));

    set({"[S]", "comma=1,5", "iso=2024-02-29T08:00:00", "local=29.02.2024", "bad=2024-02-30"});
    EXPECT_EQ(file_.ReadFloat("S", "comma", 7.5), 7.5);
    EXPECT_EQ(file_.ReadDateTime("S", "iso", {}), QDateTime(QDate(2024, 2, 29), QTime(8, 0)));
    const QDate fallback(2000, 1, 1);
    EXPECT_EQ(file_.ReadDate("S", "local", fallback), fallback);
    EXPECT_EQ(file_.ReadDate("S", "bad", fallback), fallback);
}

TEST_F(Values, StringsEscapeTabsAndNullDeletes) {
    file_.WriteString("S", "tabs", "a\tb\t");
    file_.WriteString("S", "code", "x_#9_y");
    EXPECT_EQ(lines(), QStringList({"[S]", "tabs=a_#9_b_#9_", "code=x_#9_y", ""}));
    EXPECT_EQ(file_.ReadString("S", "tabs", ""), "a\tb\t");
    EXPECT_EQ(file_.ReadString("S", "code", ""), "x\ty");
    EXPECT_EQ(file_.ReadString("S", "missing", "def"), "def");
    EXPECT_EQ(file_.ReadVariant("S", "tabs", QVariant()), QVariant("a\tb\t"));

    file_.WriteVariant("S", "tabs", QVariant());
    file_.WriteVariant("S", "code", QVariant::fromValue(nullptr));
    EXPECT_FALSE(file_.IniFile()->ValueExists("S", "tabs"));
    EXPECT_FALSE(file_.IniFile()->ValueExists("S", "code"));
}

TEST_F(Values, StringListsUseItemsCountAndItems) {
    file_.WriteStrings("L", {"first", "", "with\ttab", "last"});
    EXPECT_EQ(lines(), QStringList({"[L]", "ItemsCount=4", "Item0=first", "Item1=", "Item2=with_#9_tab",
                                    "Item3=last", ""}));
    QStringList read{"old"};
    EXPECT_TRUE(file_.ReadStrings("l", read));
    EXPECT_EQ(read, QStringList({"first", "", "with\ttab", "last"}));

    file_.WriteStrings("L", {"a"});
    EXPECT_TRUE(file_.IniFile()->ValueExists("L", "Item3")); // items beyond the count stay
    file_.DeleteStrings("L");
    EXPECT_EQ(file_.IniFile()->ReadSectionValues("L"),
              QStringList({"Item1=", "Item2=with_#9_tab", "Item3=last"}));

    set({"[NoCount]", "Item0=x", "[Short]", "ItemsCount=3", "Item0=only"});
    QStringList untouched{"stays"};
    EXPECT_FALSE(file_.ReadStrings("NoCount", untouched));
    EXPECT_EQ(untouched, QStringList({"stays"}));
    EXPECT_FALSE(file_.ReadStrings("NoSection", untouched));
    EXPECT_EQ(untouched, QStringList({"stays"}));
    QStringList shortList;
    EXPECT_TRUE(file_.ReadStrings("Short", shortList));
    EXPECT_EQ(shortList, QStringList({"only", "", ""}));
}

} // namespace
