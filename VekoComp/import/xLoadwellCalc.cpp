/*
 * Parses rows of the form "Field = Command(Param1, Param2)" into TCalc entries and runs them on
 * import values. Parse splits each row, resolves its field against the destination list by
 * case-insensitive name and prepares the character sets of Clean and RemoveChar. Invalid rows stay
 * in the list with Field -1 and add an error line. Apply runs the entries of one field in row
 * order, then cuts text fields to their size in code points. Apply, MayChange, HasCalculation and
 * CutSize all read what the last Parse stored.
 */
#include "xLoadwellCalc.h"

#include "TextCodec.h"
#include "TextFile.h"
#include "xLoadwellSetting.h"
#include "xLoadwell_strings.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace tp::import {

namespace {

// Every code unit up to and including the space counts as blank, so control characters are trimmed
// too, not only spaces.
bool isBlank(QChar c) {
    return c.unicode() <= 32;
}

QString trimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s.at(b)))
        ++b;
    while (e > b && isBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

QString trimLeftBlanks(const QString& s) {
    qsizetype b = 0;
    while (b < s.size() && isBlank(s.at(b)))
        ++b;
    return s.mid(b);
}

// Only a-z become capitals; every other character keeps its case.
QChar upperAZ(QChar c) {
    return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
}

QString upperAZ(const QString& s) {
    QString out = s;
    for (auto& c : out)
        c = upperAZ(c);
    return out;
}

// Matches the whole name without case and without trimming, so "Left (3)" yields the command "Left
// " and ckUnknown.
int calcKind(const QString& command) {
    static const struct {
        const char* name;
        int kind;
    } kinds[] = {{"Trim", ckTrim}, {"Clean", ckClean},   {"RemoveChar", ckRemoveChar},
                 {"Left", ckLeft}, {"Right", ckRight},   {"Middle", ckMiddle},
                 {"Part", ckPart}, {"FromTo", ckFromTo}, {"Replace", ckReplace}};
    for (const auto& k : kinds) {
        if (command.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return k.kind;
    }
    return ckUnknown;
}

// The number of a parameter, or the fallback when the parameter is not a number.
int numberOr(const QString& param, int fallback) {
    bool ok = false;
    const int n = param.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

// Copy of at most len characters from the 1-based position start; a start below 1 counts as 1.
QString copyText(const QString& s, int start, int len) {
    // Example: copyText("abcdef", 3, 2) returns "cd"; a start past the end or a non-positive
    // length gives an empty text.
    if (len <= 0)
        return QString();
    if (start < 1)
        start = 1;
    if (start > s.size())
        return QString();
    return s.mid(start - 1, len);
}

// Returns the 1-based piece of value cut at separator, found without case. Example:
// partOf("a;b;c", ";", 2) moves past the first ";" to position 2, finds the next at 3 and returns
// "b". An index of 1 or less gives the first piece, and a piece past the last separator gives an
// empty text.
QString partOf(const QString& value, const QString& separator, int index) {
    if (trimBlanks(value).isEmpty())
        return QString();
    index %= 256;
    qsizetype pos = 0;
    if (index >= 2) {
        if (separator.isEmpty())
            return QString();
        for (int i = 1; i < index; ++i) {
            const qsizetype found = value.indexOf(separator, pos, Qt::CaseInsensitive);
            if (found < 0)
                return QString();
            pos = found + separator.size();
        }
    }
    const qsizetype end = separator.isEmpty() ? -1 : value.indexOf(separator, pos, Qt::CaseInsensitive);
    return end < 0 ? value.mid(pos) : value.mid(pos, end - pos);
}

// Example: "id=[42]" with From "[" and To "]" gives "42"; To is searched only after From, and an
// empty or missing marker gives an empty text.
QString fromTo(const QString& value, const QString& from, const QString& to) {
    if (from.isEmpty() || to.isEmpty())
        return QString();
    const qsizetype a = value.indexOf(from, 0, Qt::CaseInsensitive);
    if (a < 0)
        return QString();
    const qsizetype start = a + from.size();
    const qsizetype b = value.indexOf(to, start, Qt::CaseInsensitive);
    if (b < 0)
        return QString();
    return value.mid(start, b - start);
}

// A character stays when its presence in set equals keep: only members stay for Clean, and members
// are dropped for RemoveChar. Lower-case a-z are looked up as capitals.
QString keepOrRemove(const QString& value, const QString& set, bool keep) {
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (set.contains(upperAZ(c)) == keep)
            out += c;
    }
    return out;
}

// Where the first n characters end, counted as the database engines count them (a character outside the
// Basic Multilingual Plane, two UTF-16 units, is one), so that a cut never leaves half of one.
qsizetype codePointsEnd(const QString& s, int n) {
    // Example: with n 3 on "ab", a surrogate pair and "c", the steps are 1, 1 and 2, so the result
    // is 4.
    qsizetype i = 0;
    for (int count = 0; count < n && i < s.size(); ++count)
        i += s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate() ? 2 : 1;
    return i;
}

} // namespace

// A missing or non-numeric parameter falls back to the value's length, so Left() keeps the whole
// text and Middle(3) runs to the end.
QString TCalc::Apply(const QString& value) const {
    const int n1 = numberOr(Param1, int(value.size()));
    const int n2 = numberOr(Param2, int(value.size()));
    switch (CalcType) {
    case ckTrim:
        return trimBlanks(value);
    case ckClean:
        return keepOrRemove(value, AllowedChars, true);
    case ckRemoveChar:
        return keepOrRemove(value, ExcludedChars, false);
    case ckLeft:
        return copyText(value, 1, n1);
    case ckRight:
        // Example: Right(2) on "abcdef" copies from position 6 - 2 + 1 = 5 and returns "ef".
        if (n1 >= value.size())
            return value;
        return copyText(value, int(value.size()) - n1 + 1, n1);
    case ckMiddle:
        return copyText(value, n1, n2);
    case ckPart:
        return partOf(value, Param1, n2);
    case ckFromTo:
        return fromTo(value, Param1, Param2);
    case ckReplace:
        if (Param1.isEmpty())
            return value;
        return QString(value).replace(Param1, Param2, Qt::CaseInsensitive);
    default:
        return value;
    }
}

void TCalcList::clear() {
    m_items.clear();
    m_fields.clear();
}

// Every non-blank row is pushed, valid or not, so row order is kept. Error row numbers are 1-based
// and count blank rows too. memoHasLines is true for any given line, even when all lines are
// blank.
CalcParseResult TCalcList::Parse(const QStringList& lines, const QList<CalcTargetField>& fields) {
    clear();
    m_fields = fields;
    CalcParseResult result;
    result.memoHasLines = !lines.isEmpty();
    const TxLoadwell_Setting& setting = LoadwellSetting();

    for (qsizetype row = 0; row < lines.size(); ++row) {
        const QString line = trimBlanks(lines.at(row));
        if (line.isEmpty())
            continue;
        TCalc calc;
        const qsizetype eq = line.indexOf(u'=');
        // A row without "=" is all field name with an empty command, which is reported as unknown.
        calc.FieldName = trimBlanks(eq < 0 ? line : line.left(eq));
        QString rest = eq < 0 ? QString() : trimBlanks(line.mid(eq + 1));
        const qsizetype paren = rest.indexOf(u'(');
        const QString command = paren < 0 ? rest : rest.left(paren);
        rest = paren < 0 ? QString() : rest.mid(paren + 1);
        if (rest.endsWith(u')'))
            rest.chop(1);
        calc.Params = rest;
        // Parameters are split at every comma and not trimmed, so a Part separator keeps its
        // spaces; only one closing parenthesis is dropped.
        const QStringList parts = rest.split(u',');
        calc.Param1 = parts.value(0);
        calc.Param2 = parts.value(1);
        calc.CalcType = calcKind(command);

        // StandardChars are always allowed. All drops both LocalChars and SpecialChars, Local
        // drops LocalChars, Spec drops SpecialChars, and any other parameter keeps all three sets.
        if (calc.CalcType == ckClean) {
            const bool all = calc.Param1.compare(QLatin1String("All"), Qt::CaseInsensitive) == 0;
            const bool local = calc.Param1.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0;
            const bool spec = calc.Param1.compare(QLatin1String("Spec"), Qt::CaseInsensitive) == 0;
            QString allowed = setting.StandardChars;
            if (!all && !local)
                allowed += setting.LocalChars;
            if (!all && !spec)
                allowed += setting.SpecialChars;
            calc.AllowedChars = upperAZ(allowed);
        } else if (calc.CalcType == ckRemoveChar) {
            // Plain items exclude each of their characters. An item starting with # is read as a
            // numeric code after leading blanks, and a code of 0, above 0x10FFFF or not a number
            // is ignored.
            for (const QString& item : calc.Params.split(u',')) {
                if (!item.startsWith(u'#')) {
                    calc.ExcludedChars += item;
                    continue;
                }
                bool ok = false;
                const uint code = trimLeftBlanks(item.mid(1, 255)).toUInt(&ok);
                if (ok && code > 0 && code <= 0x10FFFF)
                    calc.ExcludedChars += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
            }
        }

        const int rowNo = int(row) + 1;
        // Only a known command looks up its field. The first name matching without case wins, and
        // with no match Field stays -1, so the row never applies.
        if (calc.CalcType != ckUnknown) {
            for (qsizetype f = 0; f < fields.size(); ++f) {
                if (fields.at(f).name.compare(calc.FieldName, Qt::CaseInsensitive) == 0) {
                    calc.Field = int(f);
                    break;
                }
            }
            if (calc.Field < 0)
                result.errors << strings::UnknownField().arg(calc.FieldName).arg(rowNo);
        } else {
            result.errors << strings::UnknownCommand().arg(command).arg(rowNo);
        }
        m_items.push_back(std::move(calc));
    }
    result.listNotEmpty = !m_items.empty();
    return result;
}

// Entries run in row order, each on the previous result. After that, a text field with a positive
// size is cut to that many code points; the UTF-16 length test only skips values that are surely
// short enough. Returns true when an entry ran or a cut happened.
bool TCalcList::Apply(int field, QString& value) const {
    bool applied = false;
    for (const TCalc& calc : m_items) {
        if (calc.Field != field || field < 0)
            continue;
        value = calc.Apply(value);
        applied = true;
    }
    if (field >= 0 && field < m_fields.size()) {
        const CalcTargetField& f = m_fields.at(field);
        if (f.isText && f.size > 0 && f.size < value.size()) {
            const qsizetype end = codePointsEnd(value, f.size);
            if (end < value.size()) {
                value.truncate(end);
                applied = true;
            }
        }
    }
    return applied;
}

bool TCalcList::HasCalculation(int field) const {
    return field >= 0 &&
           std::any_of(m_items.begin(), m_items.end(), [field](const TCalc& c) { return c.Field == field; });
}

// A negative size comes back as 0.
int TCalcList::CutSize(int field) const {
    if (field < 0 || field >= m_fields.size() || !m_fields.at(field).isText)
        return 0;
    return std::max(0, m_fields.at(field).size);
}

// True under the conditions in which Apply can change a value: an entry exists for the field, or
// it is a text field with a positive size.
bool TCalcList::MayChange(int field) const {
    if (field < 0)
        return false;
    if (std::any_of(m_items.begin(), m_items.end(), [field](const TCalc& c) { return c.Field == field; }))
        return true;
    if (field >= m_fields.size())
        return false;
    const CalcTargetField& f = m_fields.at(field);
    return f.isText && f.size > 0;
}

// Errors come first, each on its own CRLF-ended line after the heading. Without errors the result
// is "Ok" when lines were given, and empty otherwise.
QString CalcParseReport(const CalcParseResult& result) {
    if (!result.errors.isEmpty()) {
        QString text = strings::CalcErrors() + QStringLiteral("\r\n");
        for (const QString& e : result.errors)
            text += e + QStringLiteral("\r\n");
        return text;
    }
    return result.memoHasLines ? strings::Ok() : QString();
}

QString CalcHelpHtml() {
    return QStringLiteral(
        "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>Loadwell help</title>\r\n"
        "</head>\r\n<body>\r\n<h1>Loadwell - Calculations</h1>\r\n"
        "<p>Each row is one edit of the named destination field. Rows for one field run in the given "
        "order.</p>\r\n"
        "<p>Syntax of a row: <code>FieldName = CalculationName(Parameter1, Parameter2, ...)</code></p>\r\n"
        "<ul>\r\n"
        "<li><b>Trim</b> - removes spaces at the beginning and at the end.</li>\r\n"
        "<li><b>Clean(Type)</b> - without a parameter only unprintable characters are removed; <i>Spec</i> "
        "removes special characters too, <i>Local</i> local characters too, <i>All</i> both, so that only "
        "numbers and letters a..z remain.</li>\r\n"
        "<li><b>RemoveChar(list)</b> - removes the listed characters, given directly or as a numeric code "
        "beginning with # (for example <code>RemoveChar(?,!,#9)</code>).</li>\r\n"
        "<li><b>Left(Len)</b> - the first Len characters.</li>\r\n"
        "<li><b>Right(Len)</b> - the last Len characters.</li>\r\n"
        "<li><b>Middle(Start, Len)</b> - Len characters from position Start.</li>\r\n"
        "<li><b>Part(Separator, PartIndex)</b> - the part number PartIndex of the text cut at every "
        "Separator.</li>\r\n"
        "<li><b>FromTo(From, To)</b> - the text between From and To.</li>\r\n"
        "<li><b>Replace(Search, Replacement)</b> - replaces every Search text by Replacement.</li>\r\n"
        "</ul>\r\n</body>\r\n</html>\r\n");
}

QString EnsureCalcHelpFile(const QString& directory) {
    const QString path = QDir(directory).filePath(QStringLiteral("Import_calc_help.html"));
    // An existing file is left as it is. Only a missing file is written, and a failed write gives
    // an empty path.
    if (!QFileInfo::exists(path) && !sys::WriteTextFile(path, CalcHelpHtml(), sys::TextEncoding::Utf8Bom))
        return QString();
    return path;
}

} // namespace tp::import
