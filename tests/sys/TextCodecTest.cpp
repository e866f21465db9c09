/*
 * Tests the text codec. DecodeText picks an encoding from a byte-order mark, then valid UTF-8,
 * then the legacy code page, and EncodeText must reproduce the original bytes from the decoded
 * text and encoding. IsValidUtf8 is checked against malformed sequences at many offsets, and line
 * splitting and CRLF joining are covered.
 */
#include "TextCodec.h"

#include <gtest/gtest.h>

using namespace tp::sys;

namespace {

// One table row: input bytes, the encoding DecodeText should detect, and the text it should give.
struct DecodeCase {
    const char* name;
    QByteArray bytes;
    TextEncoding encoding;
    QString text;
};

TEST(TextCodec, DecodesByMarkThenUtf8ThenLegacyAndEncodesBackTheSameBytes) {
    const QString accented = QStringLiteral("caf\u00e9 \u20ac");
    // The UTF-16 rows pass an explicit length of 14 because their literals hold NUL bytes, which
    // would otherwise end the QByteArray at the first zero. The undefined legacy byte must decode
    // to the code point of the same value so that encoding gives it back, and empty input counts
    // as UTF-8.
    const DecodeCase cases[] = {
        {"utf8 bom", QByteArray("\xEF\xBB\xBF") + accented.toUtf8(), TextEncoding::Utf8Bom, accented},
        {"utf16 le",
         QByteArray("\xFF\xFE"
                    "c\0a\0f\0\xE9\0 \0\xAC\x20",
                    14),
         TextEncoding::Utf16LE, accented},
        {"utf16 be",
         QByteArray("\xFE\xFF"
                    "\0c\0a\0f\0\xE9\0 \x20\xAC",
                    14),
         TextEncoding::Utf16BE, accented},
        {"plain utf8", accented.toUtf8(), TextEncoding::Utf8, accented},
        {"ascii", QByteArray("a=b\r\n"), TextEncoding::Utf8, QStringLiteral("a=b\r\n")},
        {"windows-1252", QByteArray("caf\xE9 \x80"), TextEncoding::Legacy, accented},
        {"1252 undefined byte kept", QByteArray("x\x81y"), TextEncoding::Legacy, QStringLiteral("x\u0081y")},
        {"empty", QByteArray(), TextEncoding::Utf8, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedText d = DecodeText(c.bytes);
        EXPECT_EQ(d.encoding, c.encoding);
        EXPECT_EQ(d.text, c.text);
        // Encoding the decoded text with the detected encoding must give back the input bytes, any
        // mark included.
        EXPECT_EQ(EncodeText(d.text, d.encoding), c.bytes);
    }
}

TEST(TextCodec, RejectsMalformedUtf8) {
    const QByteArray bad[] = {
        QByteArray("\xC0\xAF"),         // overlong
        QByteArray("\xE0\x80\xAF"),     // overlong, three bytes
        QByteArray("\xED\xA0\x80"),     // surrogate
        QByteArray("\xF4\x90\x80\x80"), // beyond U+10FFFF
        QByteArray("abc\xE2\x82"),      // cut short at the end
        QByteArray("\x80"),             // lone continuation byte
    };
    for (const auto& b : bad)
        EXPECT_FALSE(IsValidUtf8(b)) << b.toHex().constData();
    EXPECT_TRUE(IsValidUtf8(QByteArray("\xF0\x9F\x98\x80 \xE2\x82\xAC")));
    // The same at every place among plain ASCII (read a word at a time), also cut off by the end.
    const QByteArray good = "\xF0\x9F\x98\x80\xE2\x82\xAC\xC3\xA9";
    // Sizes 0 to 19 on each side give 400 placements, moving each sequence across every alignment
    // of a word-sized read.
    for (int before = 0; before < 20; ++before) {
        for (int after = 0; after < 20; ++after) {
            const QByteArray ascii(before, 'a'), tail(after, 'z');
            for (const auto& b : bad)
                ASSERT_FALSE(IsValidUtf8(ascii + b + tail)) << before << " " << b.toHex().constData();
            ASSERT_TRUE(IsValidUtf8(ascii + good + tail)) << before << " " << after;
            ASSERT_TRUE(IsValidUtf8(ascii + tail));
        }
    }
}

TEST(TextCodec, LegacyCodePageIsConfigurable) {
    // A rejected name leaves the default code page in place.
    ASSERT_FALSE(SetLegacyCodePage(QStringLiteral("no-such-code-page")));
    EXPECT_EQ(LegacyCodePage(), QStringLiteral("windows-1252"));
    ASSERT_TRUE(SetLegacyCodePage(QStringLiteral("windows-1250")));
    const DecodedText d = DecodeText(QByteArray("\x9A\xE8"));
    EXPECT_EQ(d.text, QStringLiteral("\u0161\u010D"));
    EXPECT_EQ(EncodeText(d.text, d.encoding), QByteArray("\x9A\xE8"));
    // Restore the process-wide default for the tests that follow.
    SetLegacyCodePage(QStringLiteral("windows-1252"));
}

TEST(TextCodec, SplitsAtEveryKindOfLineEndAndJoinsWithCrLf) {
    EXPECT_EQ(SplitLines(QStringLiteral("a\r\nb\rc\nd")), (QStringList{"a", "b", "c", "d"}));
    // Consecutive line ends give an empty line, but a final line end adds none.
    EXPECT_EQ(SplitLines(QStringLiteral("a\r\n\r\nb\r\n")), (QStringList{"a", "", "b"}));
    EXPECT_EQ(SplitLines(QString()), QStringList());
    // Each line, the last empty one included, is followed by CRLF.
    EXPECT_EQ(JoinLinesCrLf({"[S]", "a=1", ""}), QStringLiteral("[S]\r\na=1\r\n\r\n"));
}

} // namespace
