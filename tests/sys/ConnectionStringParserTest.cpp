/*
 * Tests how connection strings are parsed and rewritten. Key lookup ignores case and the spaces
 * around keys. Quoted and braced values are read back unescaped. A strict parse throws
 * ConnectionStringError naming the faulty part, while parseLenient still recovers the parts it
 * can. The rewrite helpers change only the targeted value and keep every other character as
 * written. kWritten is shared by the first and third tests, so a change to it moves the expected
 * strings of both.
 */
#include "ConnectionStringParser.h"

#include <gtest/gtest.h>

using tp::sys::ConnectionString;
using tp::sys::ConnectionStringError;

namespace {

// Values with braces, quotes, ";" and "=" inside, as they are written and as they read.
const char* const kWritten = " Provider = SQLite ; Data Source=\"C:\\a;b=c\\x.db\";Password='it''s;=x';"
                             "Driver={SQLite3};PWD={se;cret}}=};Empty=;Mode=a=b";

// " Provider " is found as "provider", and doubled quotes collapse ('it''s;=x' reads it's;=x). A
// braced value keeps its braces with "}}" read as "}". An empty value still counts as present, and
// only the first "=" splits key from value (Mode reads "a=b"), which gives the seven parts.
TEST(ConnectionStringParser, ReadsQuotedBracedAndPlainValues) {
    const auto cs = ConnectionString::parse(QString::fromLatin1(kWritten));
    EXPECT_EQ(cs.value("provider"), "SQLite");
    EXPECT_EQ(cs.value("DATA SOURCE"), "C:\\a;b=c\\x.db");
    EXPECT_EQ(cs.value("Password"), "it's;=x");
    EXPECT_EQ(cs.value("Driver"), "{SQLite3}");
    EXPECT_EQ(cs.value("PWD"), "{se;cret}=}");
    EXPECT_TRUE(cs.contains("Empty"));
    EXPECT_EQ(cs.value("Mode"), "a=b");
    EXPECT_FALSE(cs.contains("Missing"));
    EXPECT_EQ(cs.parts().size(), 7);
}

// named is the text the strict error must contain. lenientPassword is the inner text parseLenient
// yields for Password. An unclosed quote or brace runs to the end of the text, and junk after a
// closing quote leaves the raw text "\"a\"b".
TEST(ConnectionStringParser, MalformedStringsNameTheFaultyPartAndReadLeniently) {
    const struct {
        const char* text;
        const char* named;
        const char* lenientPassword;
    } cases[] = {
        {"Provider=SQLite;garbage;Password=x", "garbage", "x"},
        {"Provider=SQLite;Password=\"abc;def", "Password", "abc;def"},
        {"Provider=SQLite;=x;Password=y", "position 17", "y"},
        {"Provider=SQLite;Password=\"a\"b;c=1", "Password", "\"a\"b"},
        {"Password={open;x=1", "Password", "open;x=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ConnectionString::parse(QString::fromLatin1(c.text));
            ADD_FAILURE() << "no error";
        } catch (const ConnectionStringError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(c.named))) << e.what();
        }
        const auto lenient = ConnectionString::parseLenient(QString::fromLatin1(c.text));
        QString password = QStringLiteral("<none>");
        for (const auto& part : lenient.parts()) {
            // This comparison is case-sensitive, unlike value().
            if (part.key == "Password")
                password = part.inner;
        }
        EXPECT_EQ(password.toStdString(), c.lenientPassword);
    }
}

// The callback gets the inner text as written, still escaped ('<it''s;=x>', '<se;cret}}=>'), and
// its result goes back inside the original delimiters.
TEST(ConnectionStringParser, RewritesOneValueAndKeepsTheRestAsWritten) {
    const QString text = QString::fromLatin1(kWritten);
    const auto isPassword = [](const QString& key) {
        return key.compare("Password", Qt::CaseInsensitive) == 0 ||
               key.compare("PWD", Qt::CaseInsensitive) == 0;
    };
    const auto mark = [](const QString&, const QString& inner) { return "<" + inner + ">"; };
    EXPECT_EQ(ConnectionString::RewriteValues(text, isPassword, mark).toStdString(),
              " Provider = SQLite ; Data Source=\"C:\\a;b=c\\x.db\";Password='<it''s;=x>';"
              "Driver={SQLite3};PWD={<se;cret}}=>};Empty=;Mode=a=b");
    // A plain value that needs quotes gets them; one that does not stays plain.
    const auto semicolon = [](const QString&, const QString&) { return QStringLiteral("a;\"b"); };
    // "a;\"b" holds ";" and a quote, so it is wrapped in double quotes with the inner quote
    // doubled. The parse below reads it back unchanged.
    EXPECT_EQ(ConnectionString::RewriteValues("Server=h;Password=x", isPassword, semicolon),
              "Server=h;Password=\"a;\"\"b\"");
    EXPECT_EQ(ConnectionString::parse(ConnectionString::RewriteValues("Password=x", isPassword, semicolon))
                  .value("Password"),
              "a;\"b");

    // The key match ignores case, and the part goes together with its ";", so no empty part is
    // left behind.
    EXPECT_EQ(ConnectionString::RemoveKey(text, "pwd"),
              " Provider = SQLite ; Data Source=\"C:\\a;b=c\\x.db\";Password='it''s;=x';"
              "Driver={SQLite3};Empty=;Mode=a=b");
    EXPECT_EQ(ConnectionString::RemoveKey("A=1;DefaultDir=\"x;y\";B=2", "defaultdir"), "A=1;B=2");
    // The new value holds "=" but no ";", so it is written plain and the old quotes are dropped.
    EXPECT_EQ(ConnectionString::SetValue("Data Source=\"old;x\";HDR=1", "data source", "/n/p=q.xlsx"),
              "Data Source=/n/p=q.xlsx;HDR=1");
    // A missing key is appended after a ";" and ends with ";". Its value is quoted here because it
    // contains ";".
    EXPECT_EQ(ConnectionString::SetValue("Provider=SQLite", "Data Source", "a;b.db"),
              "Provider=SQLite;Data Source=\"a;b.db\";");
}

} // namespace
