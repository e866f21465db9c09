/*
 * Feeds each text to DelimitedParser in slices of several sizes and checks that the records come
 * out the same whatever the slicing. The parser reports through two callbacks that receive a state
 * pointer. Collect::field appends each field's bytes to the current record, and Collect::record
 * moves that record into the list. parse must be given every slice in order and then finish, which
 * delivers a record still open at the end.
 */
#include "DelimitedParser.h"

#include <QList>

#include <gtest/gtest.h>

using namespace tp::db::readers;

namespace {

struct Collect {
    QList<QList<QByteArray>> records;
    QList<QByteArray> current;
    static void field(void* data, size_t len, void* s) {
        static_cast<Collect*>(s)->current.append(QByteArray(static_cast<const char*>(data), qsizetype(len)));
    }
    // The int argument is not used; the record ends and a new one starts empty.
    static void record(int, void* s) {
        auto* c = static_cast<Collect*>(s);
        c->records.append(c->current);
        c->current.clear();
    }
};

// Parses the text fed in chunks of the given size (0: all at once).
QList<QList<QByteArray>> parse(const QByteArray& text, char delimiter, qsizetype chunk) {
    DelimitedParser parser(delimiter);
    Collect c;
    if (chunk == 0)
        chunk = std::max<qsizetype>(1, text.size());
    for (qsizetype pos = 0; pos < text.size(); pos += chunk)
        parser.parse(QByteArrayView(text).sliced(pos, std::min(chunk, text.size() - pos)), &c);
    // Without finish, texts with no final line break or with an unterminated quote would lose
    // their last record.
    parser.finish(&c);
    return c.records;
}

struct Case {
    const char* name;
    QByteArray text;
    char delimiter;
    QList<QList<QByteArray>> records;
};

class DelimitedParserTest : public ::testing::TestWithParam<Case> {};

TEST_P(DelimitedParserTest, SameRecordsWhateverTheChunks) {
    const Case& c = GetParam();
    // One-byte to seven-byte slices split CRLF pairs, doubled quotes and closing quotes across
    // parse calls.
    for (qsizetype chunk : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7)})
        EXPECT_EQ(parse(c.text, c.delimiter, chunk), c.records) << c.name << ", chunks of " << chunk;
}

// A lone CR ends a record, blank lines yield no record, text after a closing quote is appended,
// and a quote inside an unquoted field is kept as text.
INSTANTIATE_TEST_SUITE_P(
    Texts, DelimitedParserTest,
    ::testing::Values(
        Case{"plain", "a,b\n1,2\n", ',', {{"a", "b"}, {"1", "2"}}},
        Case{"no final line break", "a,b\n1,2", ',', {{"a", "b"}, {"1", "2"}}},
        Case{"crlf and cr", "a\r\nb\rc\n", ',', {{"a"}, {"b"}, {"c"}}},
        Case{"blank lines skipped", "\n\na\r\n\r\n\nb\n", ',', {{"a"}, {"b"}}},
        Case{"empty fields", ",a,\n,\n", ',', {{"", "a", ""}, {"", ""}}},
        Case{"spaces kept", " a , b \n", ',', {{" a ", " b "}}},
        Case{"quoted delimiter, quotes and line breaks",
             "\"x,y\",\"say \"\"hi\"\"\",\"l1\r\nl2\"\n",
             ',',
             {{"x,y", "say \"hi\"", "l1\r\nl2"}}},
        Case{"empty quoted field", "\"\",a\n", ',', {{"", "a"}}},
        Case{"quoted fields end fields and records",
             "\"a\",\"b\"\r\n\"c\",d\n\"e\"\"\"\n",
             ',',
             {{"a", "b"}, {"c", "d"}, {"e\""}}},
        Case{"quote inside unquoted field is text", "ab\"c,d\n", ',', {{"ab\"c", "d"}}},
        Case{"text after closing quote", "\"ab\"c,d\n", ',', {{"abc", "d"}}},
        Case{"unterminated quote ends with the input", "a,\"open\nstill", ',', {{"a", "open\nstill"}}},
        Case{"semicolon", "a;\"b;c\"\n", ';', {{"a", "b;c"}}},
        Case{"tab", "a\tb\t\n", '\t', {{"a", "b", ""}}}, Case{"only line breaks", "\r\n\n", ',', {}},
        Case{"quoted field at end without line break", "a,\"b\"", ',', {{"a", "b"}}}),
    [](const auto& info) {
        // Test names may contain only letters, digits and underscores, so every other character
        // becomes '_'.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

} // namespace
