#pragma once
// Text encodings of the files the system reads and writes: byte-order marks, UTF-8, UTF-16 and the
// legacy 8-bit code page used for files that are not valid UTF-8.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tp::sys {

enum class TextEncoding {
    Utf8,    // no byte-order mark: the system's 8-bit text (UTF-8 here)
    Utf8Bom, // EF BB BF
    Utf16LE, // FF FE
    Utf16BE, // FE FF
    Legacy,  // no mark and not valid UTF-8: the configured legacy code page
};

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
};

// The 8-bit code page for text without a mark that is not valid UTF-8; "windows-1252" by default.
QString LegacyCodePage();
// The 8-bit code page of the user's locale when it is not UTF-8 ("ISO-8859-2", "windows-1250"), else empty.
QString LocaleLegacyCodePage();
// Sets the legacy code page by its name ("windows-1250", "ISO-8859-2", ...); false when unknown.
bool SetLegacyCodePage(const QString& name);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(const QByteArray& bytes);

// Decodes bytes by their byte-order mark; without one as UTF-8 when valid, else in the legacy code page.
DecodedText DecodeText(const QByteArray& bytes);
// Decodes bytes without a mark in the named code page (empty name: the rule of DecodeText).
DecodedText DecodeText(const QByteArray& bytes, const QString& codePage);

// Encodes text in the given encoding, with its byte-order mark where it has one.
QByteArray EncodeText(const QString& text, TextEncoding encoding);

// Joins lines with CR LF after every line, the last one included.
QString JoinLinesCrLf(const QStringList& lines);

// Splits text into lines at CR LF, a lone CR and a lone LF; a final line end gives no empty last line.
QStringList SplitLines(const QString& text);

} // namespace tp::sys
