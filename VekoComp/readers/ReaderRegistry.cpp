/*
 * Maps a data source to a reader kind. kindFor tries the Extended Properties text first and falls
 * back to the file's extension. The properties are split into parts at semicolons outside
 * parentheses. A bare word picks the format, and key=value pairs set the matching fields of the
 * given ReaderOptions, which may be null.
 */
#include "ReaderRegistry.h"

#include <QFileInfo>

namespace tp::db::readers {

QString ReaderKindName(ReaderKind kind) {
    switch (kind) {
    case ReaderKind::Csv:
        return QStringLiteral("text");
    case ReaderKind::Xls:
        return QStringLiteral("xls");
    case ReaderKind::Xlsx:
        return QStringLiteral("xlsx");
    case ReaderKind::Dbf:
        return QStringLiteral("dbf");
    case ReaderKind::Mdb:
        return QStringLiteral("mdb");
    }
    // Reached only for a value outside the enum; gives an empty name.
    return {};
}

std::optional<ReaderKind> ReaderRegistry::kindForFile(const QString& path) {
    // QFileInfo::suffix is the text after the last dot, lowered here, so "a.tar.CSV" gives "csv".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"csv" || suffix == u"txt" || suffix == u"tsv")
        return ReaderKind::Csv;
    if (suffix == u"xls")
        return ReaderKind::Xls;
    if (suffix == u"xlsx" || suffix == u"xlsm")
        return ReaderKind::Xlsx;
    if (suffix == u"dbf")
        return ReaderKind::Dbf;
    if (suffix == u"mdb" || suffix == u"accdb")
        return ReaderKind::Mdb;
    return std::nullopt;
}

std::optional<ReaderKind> ReaderRegistry::kindForExtendedProperties(const QString& properties,
                                                                    ReaderOptions* options) {
    QString text = properties.trimmed();
    // Strips one matching pair of double or single quotes around the whole text.
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
        text = text.mid(1, text.size() - 2);
    // Split at ";" outside parentheses: FMT=Delimited(;) is one part.
    QStringList parts;
    QString part;
    int depth = 0;
    // "text;FMT=Delimited(;);HDR=NO" splits into three parts. A stray ")" does not push the depth
    // below 0.
    for (QChar c : text) {
        if (c == u'(')
            ++depth;
        else if (c == u')' && depth > 0)
            --depth;
        if (c == u';' && depth == 0) {
            parts.append(part);
            part.clear();
        } else {
            part.append(c);
        }
    }
    parts.append(part);
    std::optional<ReaderKind> kind;
    // A later format word overrides an earlier one, since kind is simply reassigned.
    for (const QString& rawPart : parts) {
        const QString part = rawPart.trimmed();
        const qsizetype eq = part.indexOf(u'=');
        if (eq < 0) {
            const QString word = part.toLower();
            // The 12.0, 14.0 and 16.0 versions must be tested before the general "excel " prefix,
            // which would otherwise catch them as Xls.
            if (word.startsWith(u"excel 12.0") || word.startsWith(u"excel 14.0") ||
                word.startsWith(u"excel 16.0"))
                kind = ReaderKind::Xlsx;
            else if (word.startsWith(u"excel "))
                kind = ReaderKind::Xls;
            else if (word == u"text")
                kind = ReaderKind::Csv;
            else if (word.startsWith(u"dbase"))
                kind = ReaderKind::Dbf;
            continue;
        }
        // With null options, only the format words are read and every key=value part is skipped.
        if (!options)
            continue;
        const QString key = part.left(eq).trimmed().toLower();
        const QString value = part.mid(eq + 1).trimmed();
        if (key == u"hdr") {
            // Any value other than "no", in any case, keeps the header on; so do an empty value
            // and "0".
            options->header = value.compare(u"no", Qt::CaseInsensitive) != 0;
        } else if (key == u"fmt") {
            const QString v = value.toLower();
            if (v == u"tabdelimited")
                options->delimiter = u'\t';
            else if (v == u"csvdelimited")
                options->delimiter = u',';
            else if (v.startsWith(u"delimited(") && v.endsWith(u')') && v.size() == 12)
                options->delimiter = value.at(10);
        } else if (key == u"characterset") {
            options->codePage = value;
        } else if (key == u"datacodepage") {
            options->dataCodePage = value;
        }
    }
    return kind;
}

std::optional<ReaderKind> ReaderRegistry::kindFor(const QString& dataSource, const QString& properties,
                                                  ReaderOptions* options) {
    // Options are filled from the properties even when they name no format and the extension
    // decides.
    if (const auto kind = kindForExtendedProperties(properties, options))
        return kind;
    return kindForFile(dataSource);
}

} // namespace tp::db::readers
