/*
 * Maps the ways files and connection strings name a character set to names the text decoder
 * accepts. Text that is a number goes through the code-page table, and every number without a name
 * of its own falls back to the system's legacy code page.
 */
#include "CodePages.h"

#include "TextCodec.h"

namespace tp::db::readers {

QString CodePageName(int codePage) {
    switch (codePage) {
    case 65001:
        return QStringLiteral("UTF-8");
    case 1200:
        return QStringLiteral("UTF-16LE");
    case 1201:
        return QStringLiteral("UTF-16BE");
    case 10000:
        return QStringLiteral("macintosh");
    case 10006:
        return QStringLiteral("x-mac-greek");
    case 10007:
        return QStringLiteral("x-mac-cyrillic");
    case 10029:
        return QStringLiteral("x-mac-centraleurroman");
    case 20866:
        return QStringLiteral("KOI8-R");
    case 28591:
        return QStringLiteral("ISO-8859-1");
    case 28592:
        return QStringLiteral("ISO-8859-2");
    case 932:
        return QStringLiteral("Shift_JIS");
    case 936:
        return QStringLiteral("GBK");
    case 949:
        return QStringLiteral("EUC-KR");
    case 950:
        return QStringLiteral("Big5");
    default:
        break;
    }
    // Windows code pages 1250 to 1258 map to windows-1250 to windows-1258.
    if (codePage >= 1250 && codePage <= 1258)
        return QStringLiteral("windows-%1").arg(codePage);
    if (codePage == 874)
        return QStringLiteral("windows-874");
    // Any other number below 1000 is taken as an IBM code page, zero-padded to three digits: 437
    // gives "IBM437", 50 gives "IBM050"; 874 is caught before this.
    if (codePage > 0 && codePage < 1000)
        return QStringLiteral("IBM%1").arg(codePage, 3, 10, QLatin1Char('0'));
    // Zero, negative and unknown numbers.
    return tp::sys::LegacyCodePage();
}

QString CodePageName(const QString& charset) {
    const QString c = charset.trimmed();
    if (c.isEmpty())
        return {};
    bool number = false;
    const int n = c.toInt(&number);
    // "1252" takes the numeric path and gives "windows-1252".
    if (number)
        return CodePageName(n);
    if (c.compare(u"ANSI", Qt::CaseInsensitive) == 0)
        return tp::sys::LegacyCodePage();
    if (c.compare(u"OEM", Qt::CaseInsensitive) == 0)
        return QStringLiteral("IBM850");
    if (c.compare(u"UNICODE", Qt::CaseInsensitive) == 0 || c.compare(u"UTF-16", Qt::CaseInsensitive) == 0)
        return QStringLiteral("UTF-16LE");
    if (c.compare(u"UTF8", Qt::CaseInsensitive) == 0 || c.compare(u"UTF-8", Qt::CaseInsensitive) == 0)
        return QStringLiteral("UTF-8");
    // Any other text is handed on trimmed as a decoder name, unchecked.
    return c;
}

} // namespace tp::db::readers
