#pragma once
// Names of 8-bit code pages as the text decoder knows them, from the ways files and connection
// strings give them: Windows code-page numbers, "ANSI"/"OEM"/"UNICODE", or a decoder name.

#include <QString>

namespace tp::db::readers {

// The decoder name of a character set given as text ("1252", "ANSI", "OEM", "65001", "UTF-8", ...);
// "UTF-8", "UTF-16LE" and "UTF-16BE" for the Unicode forms; empty when the text is empty.
QString CodePageName(const QString& charset);
// The decoder name of a Windows code-page number.
QString CodePageName(int codePage);

} // namespace tp::db::readers
