/*
 * Decodes and encodes file text. The encoding is chosen by byte-order mark first, then by UTF-8
 * validity, then falls back to a process-wide legacy code page that starts as windows-1252 and is
 * replaced through SetLegacyCodePage. DecodeText reports the encoding it chose, so EncodeText can
 * write the text back in the same form. Lines are split at any line end and joined with CR LF.
 */
#include "TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <cstdint>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#elif defined(Q_OS_UNIX)
#include <langinfo.h>
#endif

namespace tp::sys {

namespace {

QString& legacyName() {
    // Replaced only through SetLegacyCodePage, which accepts only names that Qt can decode.
    static QString name = QStringLiteral("windows-1252");
    return name;
}

QString decodeWith(const QByteArray& bytes, const QString& codePage) {
    QStringDecoder decoder(codePage.toLatin1().constData());
    // An unknown code page falls back to Latin-1, which maps each byte to one character.
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

} // namespace

QString LegacyCodePage() {
    return legacyName();
}

QString LocaleLegacyCodePage() {
    QString name;
#ifdef Q_OS_WIN
    name = QStringLiteral("windows-%1").arg(GetACP());
#elif defined(Q_OS_UNIX)
    name = QString::fromLatin1(nl_langinfo(CODESET));
#endif
    // Folded for comparison, so UTF-8, utf8 and Utf-8 all give utf8. ANSI_X3.4-1968, the
    // plain-ASCII codeset, also gives an empty result.
    const QString folded = name.toLower().remove(u'-');
    if (folded == QLatin1String("utf8") || folded == QLatin1String("ansi_x3.41968") ||
        !QStringDecoder(name.toLatin1().constData()).isValid())
        return QString();
    return name;
}

bool SetLegacyCodePage(const QString& name) {
    if (!QStringDecoder(name.toLatin1().constData()).isValid())
        return false;
    legacyName() = name;
    return true;
}

bool IsValidUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // Plain ASCII, the bulk of most files, eight bytes at a time.
        for (std::uint64_t word; i + 8 <= n; i += 8) {
            std::memcpy(&word, p + i, sizeof word);
            if (word & 0x8080808080808080ull)
                break;
        }
        if (i >= n)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        unsigned int cp = 0;
        // C0 and C1 are excluded because they could only start overlong two-byte forms, and F5 or
        // above would go past U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            // Fails on a sequence cut off at the end or on a byte that is not a continuation byte.
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Rejects overlong three- and four-byte forms, code points past U+10FFFF and UTF-16
        // surrogates. For example, E0 80 80 gives cp 0, which is below 0x800.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

DecodedText DecodeText(const QByteArray& bytes) {
    return DecodeText(bytes, QString());
}

DecodedText DecodeText(const QByteArray& bytes, const QString& codePage) {
    // Marks are checked first and stripped from the text; a given code page applies only when
    // there is no mark.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3), TextEncoding::Utf8Bom};
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        return {d.decode(QByteArrayView(bytes).sliced(2)), TextEncoding::Utf16LE};
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
        return {d.decode(QByteArrayView(bytes).sliced(2)), TextEncoding::Utf16BE};
    }
    if (!codePage.isEmpty())
        return {decodeWith(bytes, codePage), TextEncoding::Legacy};
    // Pure ASCII is valid UTF-8, so it is reported as Utf8, not Legacy.
    if (IsValidUtf8(bytes))
        return {QString::fromUtf8(bytes), TextEncoding::Utf8};
    return {decodeWith(bytes, legacyName()), TextEncoding::Legacy};
}

QByteArray EncodeText(const QString& text, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return text.toUtf8();
    case TextEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TextEncoding::Utf16LE: {
        QStringEncoder e(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        return QByteArray("\xFF\xFE") + QByteArray(e.encode(text));
    }
    case TextEncoding::Utf16BE: {
        QStringEncoder e(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
        return QByteArray("\xFE\xFF") + QByteArray(e.encode(text));
    }
    case TextEncoding::Legacy: {
        // Uses the current legacy page, which is the one DecodeText used unless SetLegacyCodePage
        // was called in between.
        QStringEncoder e(legacyName().toLatin1().constData());
        if (!e.isValid())
            return text.toLatin1();
        return e.encode(text);
    }
    }
    // Reached only for a value outside the enum.
    return text.toUtf8();
}

QString JoinLinesCrLf(const QStringList& lines) {
    QString out;
    qsizetype size = 0;
    for (const QString& l : lines)
        size += l.size() + 2;
    out.reserve(size);
    for (const QString& l : lines) {
        out += l;
        out += QLatin1String("\r\n");
    }
    return out;
}

// "a\r\nb\n\nc" gives a, b, an empty line and c; an empty text gives no lines at all.
QStringList SplitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // A final line end has already moved start to n, so no empty last line is added.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

} // namespace tp::sys
