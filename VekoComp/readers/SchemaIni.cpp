/*
 * Parses schema.ini text line by line into one SchemaSection per bracketed section, keyed by the
 * section name trimmed and lower-cased. Blank lines, lines starting with ';' and key=value lines
 * before the first section header are skipped. Keys match in any case and fill the current
 * section; ColN= values are split into a name and an optional type word by parseColumn and
 * schemaType.
 */
#include "SchemaIni.h"

#include "TextCodec.h"

namespace tp::db::readers {

namespace {

// Matches the type word in any case; an unknown word yields nullopt, so the column is typed from
// its values.
std::optional<ColumnType> schemaType(const QString& word) {
    const QString t = word.toLower();
    if (t == u"text" || t == u"char" || t == u"memo" || t == u"longchar")
        return ColumnType::Text;
    if (t == u"integer" || t == u"short" || t == u"long" || t == u"byte")
        return ColumnType::Integer;
    if (t == u"float" || t == u"double" || t == u"single" || t == u"currency" || t == u"decimal")
        return ColumnType::Float;
    if (t == u"date")
        return ColumnType::Date;
    if (t == u"datetime")
        return ColumnType::DateTime;
    if (t == u"bit" || t == u"boolean")
        return ColumnType::Boolean;
    return std::nullopt;
}

// Col1="Name with blanks" Integer Width 10, or Col1=Name Text
SchemaColumn parseColumn(const QString& value) {
    SchemaColumn c;
    QString rest = value.trimmed();
    // A quoted name runs to the next quote and may hold blanks, e.g. "\"My Col\" Integer Width 10"
    // gives the name My Col and the rest "Integer Width 10"; without a closing quote everything
    // after the opening quote is the name and no type follows.
    if (rest.startsWith(u'"')) {
        const qsizetype end = rest.indexOf(u'"', 1);
        c.name = rest.mid(1, end < 0 ? -1 : end - 1);
        rest = end < 0 ? QString() : rest.mid(end + 1).trimmed();
    } else {
        const qsizetype space = rest.indexOf(u' ');
        c.name = space < 0 ? rest : rest.left(space);
        rest = space < 0 ? QString() : rest.mid(space + 1).trimmed();
    }
    if (!rest.isEmpty())
        c.type = schemaType(rest.section(u' ', 0, 0));
    return c;
}

// Only true or yes (any case) and 1 count as true; any other value, an empty one included, is
// false.
bool truth(const QString& v) {
    return v.compare(u"true", Qt::CaseInsensitive) == 0 || v == u"1" ||
           v.compare(u"yes", Qt::CaseInsensitive) == 0;
}

} // namespace

QHash<QString, SchemaSection> ParseSchemaIni(const QString& text) {
    QHash<QString, SchemaSection> result;
    SchemaSection* current = nullptr;
    for (const QString& raw : tp::sys::SplitLines(text)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // A repeated section header returns the existing entry, so its later keys add to or
            // overwrite the earlier ones.
            current = &result[line.mid(1, line.size() - 2).trimmed().toLower()];
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!current || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == u"format") {
            const QString f = value.toLower();
            if (f == u"csvdelimited")
                current->delimiter = u',';
            else if (f == u"tabdelimited")
                current->delimiter = u'\t';
            else if (f == u"fixedlength")
                current->fixedLength = true;
            else if (f.startsWith(u"delimited(") && value.endsWith(u')') && value.size() == 12)
                current->delimiter = value.at(10);
        } else if (key == u"colnameheader") {
            current->header = truth(value);
        } else if (key == u"characterset") {
            current->characterSet = value;
        } else if (key == u"decimalsymbol" && value.size() == 1) {
            current->decimal = value.at(0);
        } else if (key == u"datetimeformat") {
            current->dateTimeFormat = value;
        } else if (key == u"currencysymbol") {
            current->currency = value;
        } else if (key == u"currencydecimalsymbol" && value.size() == 1) {
            current->currencyDecimal = value.at(0);
        } else if (key == u"currencythousandsymbol" && value.size() == 1) {
            current->currencyThousands = value.at(0);
        } else if (key.startsWith(u"col")) {
            bool ok = false;
            // The number after "col" is a 1-based position, and gaps are filled with empty columns
            // so that index n - 1 exists: a lone Col3= yields three entries, the first two without
            // a name or type. The upper bound caps how far the list can grow.
            const int n = key.mid(3).toInt(&ok);
            if (ok && n >= 1 && n <= 16384) {
                while (current->columns.size() < n)
                    current->columns.append(SchemaColumn());
                current->columns[n - 1] = parseColumn(value);
            }
        }
    }
    return result;
}

} // namespace tp::db::readers
