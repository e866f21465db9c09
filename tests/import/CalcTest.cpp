/*
 * Checks calculation lines of the form "Field=Command(args)": TCalcList parses them against a list
 * of target fields and applies them, in line order, to a value for a given field index. Parse
 * returns row-numbered errors and a listNotEmpty flag; CalcParseReport turns that result into
 * text. Apply changes the value in place and returns a bool, even with no lines, for a field that
 * has a size limit. EnsureCalcHelpFile writes the help page once.
 */
#include "TestSupport.h"
#include "xLoadwellCalc.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tp::import;

namespace {

// The field index passed to Apply is the position in this list. N is index 0 with size 100; Short
// is index 1 with size 5; Amount is index 2 with false and 0.
const QList<CalcTargetField> kFields = {{"N", true, 100}, {"Short", true, 5}, {"Amount", false, 0}};

// Parses one line on a fresh list, expects no errors, and applies it to field 0 (N).
QString applyLine(const QString& line, const QString& value) {
    TCalcList list;
    const CalcParseResult r = list.Parse({line}, kFields);
    EXPECT_TRUE(r.errors.isEmpty()) << line.toStdString() << ": " << r.errors.join(';').toStdString();
    QString v = value;
    list.Apply(0, v);
    return v;
}

TEST(Calculations, TransformValuesLineByLine) {
    const struct {
        const char* line;
        const char* value;
        const char* result;
    } cases[] = {
        {"N = Trim()", "  abc ", "abc"},
        {"N=trim", " abc", "abc"},
        {"N=Left(3)", "ABCDEF", "ABC"},
        {"N=Left()", "ABCDEF", "ABCDEF"},
        {"N=Left(-1)", "ABCDEF", ""},
        {"N=Right(4)", "AB", "AB"},
        {"N=Right(2)", "ABCDEF", "EF"},
        {"N=Middle(4,3)", "ABC123DEF", "123"},
        {"N=Middle()", "ABCDEF", "F"},
        {"N=Middle(0,2)", "ABCDEF", "AB"},
        {"N=Part( ,1)", "John Smith", "John"},
        {"N=Part( ,2)", "John Smith", "Smith"},
        {"N=Part( ,3)", "John Smith", ""},
        {"N=Part(,1)", "John Smith", "John Smith"},
        {"N=Part(,2)", "John Smith", ""},
        {"N=Part( ,257)", "John Smith", "John"},
        {"N=Part(x,2)", "aXbxc", "b"},
        {"N=Part( ,1)", "   ", ""},
        {"N=FromTo(<,>)", "a<bc>d", "bc"},
        {"N=FromTo(<,>)", "a>b<c", ""},
        {"N=Replace(/,\\)", "a/b/c", "a\\b\\c"},
        {"N=Replace(ab,x)", "ABab", "xx"},
        {"N=Replace(a,aa)", "aba", "aabaa"},
        {"N=Replace(,x)", "abc", "abc"},
        {"N=RemoveChar(?!,#9,#105)", "Hi?!\ti", "Hii"},
        {"N=RemoveChar(?!, #9)", "a #9?!", "a"},
        {"N=RemoveChar(I)", "Hi Ii", "H "},
        {"N=Clean()", "Dvo\u0159\u00e1k_1\t", "Dvo\u0159\u00e1k1"},
        {"N=Clean(All)", "Dvo\u0159\u00e1k_1\t", "Dvok1"},
        {"N=Clean(Spec)", "a-b.c", "abc"},
        {"N=Clean(Local)", "Dvo\u0159\u00e1k", "Dvok"},
        {"N=Clean()", "\u013d\u013e", "\u013e"},
    };
    // Each case runs on its own list. A failure message names the line and the input value.
    for (const auto& c : cases)
        EXPECT_EQ(applyLine(QString::fromUtf8(c.line), QString::fromUtf8(c.value)),
                  QString::fromUtf8(c.result))
            << c.line << " on " << c.value;
}

// There are five lines: the blank row 2 is dropped and the three invalid rows are reported with
// their row numbers. "Trim " with its trailing space is an unknown command. Four items remain, and
// the lowercase "n" still resolves to field 0.
TEST(Calculations, InvalidLinesAreKeptAndReportedWithTheirRowNumbers) {
    TCalcList list;
    const CalcParseResult r =
        list.Parse({"N = Trim ()", "", "Nope=Left(2)", "N=Frobnicate(1)", "n=left(1)"}, kFields);
    EXPECT_EQ(r.errors,
              (QStringList{"Unknown command \"Trim \" in row no. 1", "Unknown field \"Nope\" in row no. 3",
                           "Unknown command \"Frobnicate\" in row no. 4"}));
    ASSERT_EQ(list.items().size(), 4u);
    EXPECT_EQ(list.items()[3].Field, 0);
    EXPECT_TRUE(r.listNotEmpty);
    QString v = "xyz";
    // Only the valid "n=left(1)" acts on the value, turning "xyz" into "x".
    EXPECT_TRUE(list.Apply(0, v));
    EXPECT_EQ(v, "x");
    // The report is a fixed header line, then a CRLF, then the errors.
    EXPECT_TRUE(CalcParseReport(r).startsWith(
        "Calculation definition contains errors. Invalid rows will be ignored.\r\nUnknown command"));

    // Reparsing the same list yields "Ok" for valid lines. An empty list yields listNotEmpty false
    // and an empty report.
    const CalcParseResult ok = list.Parse({"N=Trim"}, kFields);
    EXPECT_EQ(CalcParseReport(ok), "Ok");
    EXPECT_FALSE(list.Parse({}, kFields).listNotEmpty);
    EXPECT_TRUE(CalcParseReport(list.Parse({}, kFields)).isEmpty());
}

// Lines apply in order. "  abc" becomes "abc" after Trim and then "ab" after Left(2). Reversed,
// Left(2) gives "  " and Trim then gives "".
TEST(Calculations, OrderOfLinesAndSizeCut) {
    TCalcList list;
    list.Parse({"N=Trim", "N=Left(2)"}, kFields);
    QString v = "  abc";
    list.Apply(0, v);
    EXPECT_EQ(v, "ab");

    list.Parse({"N=Left(2)", "N=Trim"}, kFields);
    v = "  abc";
    list.Apply(0, v);
    EXPECT_EQ(v, "");

    // With no lines at all, field 1 still cuts "ABCDEFG" to its 5 characters and returns true.
    // "ABC" fits and returns false, and field 2 returns false.
    list.Parse({}, kFields);
    v = "ABCDEFG";
    EXPECT_TRUE(list.Apply(1, v));
    EXPECT_EQ(v, "ABCDE");
    v = "ABC";
    EXPECT_FALSE(list.Apply(1, v));
    v = "123456789";
    EXPECT_FALSE(list.Apply(2, v));
}

// The help page starts with a UTF-8 byte order mark. A second call returns the same path and
// leaves an existing file's content ("kept") as it is.
TEST(Calculations, HelpPageIsWrittenOnceWithAByteOrderMark) {
    QTemporaryDir dir;
    const QString path = EnsureCalcHelpFile(dir.path());
    ASSERT_FALSE(path.isEmpty());
    const QByteArray bytes = tp::test::ReadAll(path);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.contains("<title>Loadwell help</title>"));
    EXPECT_TRUE(bytes.contains("Loadwell - Calculations"));
    tp::test::WriteAll(path, "kept");
    EXPECT_EQ(EnsureCalcHelpFile(dir.path()), path);
    EXPECT_EQ(tp::test::ReadAll(path), QByteArray("kept"));
}

} // namespace
