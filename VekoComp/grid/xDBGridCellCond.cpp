/*
 * Holds the cell-condition rules and applies them cell by cell. GetFieldCond walks the rules in
 * order, evaluate finds each rule's field and reuses or computes its result, and compare reads the
 * rule's value through comparedValue as a number, a truth value and a text, then compares by the
 * field's type. A rule's Action joins its result to the next rule's with AND or OR, and only a set
 * rule that holds changes the look. The link decides where values come from: the display row in
 * grid mode, the field's current value otherwise. Free functions turn colours into names and back,
 * and the rules are read from and written to settings lines.
 */
#include "xDBGridCellCond.h"

#include "Field.h"
#include "Messages.h"
#include "PropSaveMainIni.h"
#include "QueryDataSet.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tp::grid {

namespace {

// A fixed colour with two names: the first is a plain word and the second may hold spaces; both
// are accepted when reading.
struct FixedColor {
    TColor value;
    const char* first;
    const char* second;
};

// FixedColorNames returns the names in this order. The last entry pairs clNone with "Custom...":
// TextToColor reads that name as none, while ColorToText returns an empty text for none before it
// reaches the table.
constexpr FixedColor kFixedColors[] = {
    {0x000000, "Black", "Black"},
    {0x000080, "Maroon", "Maroon"},
    {0x008000, "Green", "Green"},
    {0x008080, "Olive", "Olive"},
    {0x800000, "Navy", "Navy"},
    {0x800080, "Purple", "Purple"},
    {0x808000, "Teal", "Teal"},
    {0x808080, "Gray", "Gray"},
    {0xC0C0C0, "Silver", "Silver"},
    {0x0000FF, "Red", "Red"},
    {0x00FF00, "Lime", "Lime"},
    {0x00FFFF, "Yellow", "Yellow"},
    {0xFF0000, "Blue", "Blue"},
    {0xFF00FF, "Fuchsia", "Fuchsia"},
    {0xFFFF00, "Aqua", "Aqua"},
    {0xFFFFFF, "White", "White"},
    {0xC0DCC0, "MoneyGreen", "Money Green"},
    {0xF0CAA6, "SkyBlue", "Sky Blue"},
    {0xF0FBFF, "Cream", "Cream"},
    {0xA4A0A0, "MedGray", "Med Gray"},
    {clNone, "Custom...", "Custom..."},
};

// A fixed value read as a date: the locale's short date (with two or four digits of the year), else ISO;
// none when unreadable.
std::optional<QDate> ReadDate(const QString& text) {
    const QLocale locale;
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    QString fullYears = shortFormat;
    // The short format is widened to four-digit years, so "dd.MM.yy" becomes "dd.MM.yyyy". When
    // the format already has "yyyy", both formats are the same and the shift below is never
    // applied.
    if (!fullYears.contains(QLatin1String("yyyy")))
        fullYears.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    for (const QString& format : {shortFormat, fullYears, QStringLiteral("yyyy-MM-dd")}) {
        const QDate date = locale.toDate(text.trimmed(), format);
        if (!date.isValid())
            continue;
        // Two digits of the year: 30-99 are 1930-1999, 00-29 are 2000-2029.
        const bool twoDigits = format == shortFormat && shortFormat != fullYears;
        // Only a date read with the two-digit short format and a year below 1930 is moved on a
        // century; for example, a year read as 1925 becomes 2025.
        return twoDigits && date.year() < 1930 ? date.addYears(100) : date;
    }
    // An ISO date with a time is the last form tried, and only its date is kept.
    const QDateTime moment = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (moment.isValid())
        return moment.date();
    return std::nullopt;
}

// A fixed value read as a number in the locale's format, else with a decimal point; 0 when unreadable.
double ReadNumber(const QString& text) {
    bool ok = false;
    // The locale is tried first, so "1,5" works in a comma locale; the plain form "1.5" is the
    // fallback.
    double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        value = text.trimmed().toDouble(&ok);
    return ok ? value : 0;
}

bool IsNumberField(const db::Field& field) {
    // Dates count as numbers so that they are compared by day count.
    return db::IsNumericType(field.dataType()) || db::IsDateType(field.dataType());
}

double NumberOf(const db::Field& field, const QVariant& value) {
    return db::IsDateType(field.dataType()) ? db::DayCountOf(value) : value.toDouble();
}

bool Truth(const QVariant& value) {
    // A text value is true only for "1" or "true" in any case; any other type goes through
    // QVariant's own conversion.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    return value.toBool();
}

bool ReadFlag(const propsave::TMemIniFileEx& ini, const QString& section, const char* key) {
    // A missing key gives an empty text and so reads as off.
    const QString text = ini.ReadString(section, QLatin1String(key), QString()).trimmed();
    return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

TColor ReadColor(const propsave::TMemIniFileEx& ini, const QString& section, const char* key) {
    bool ok = false;
    const uint value = ini.ReadString(section, QLatin1String(key), QString()).trimmed().toUInt(&ok);
    // Colours are read only as decimal numbers, the form StoreToIniContent writes; a missing or
    // unreadable key gives none.
    return ok ? TColor(value) : clNone;
}

int ReadNumberKey(const propsave::TMemIniFileEx& ini, const QString& section, const char* key, int fallback) {
    bool ok = false;
    const int value = ini.ReadString(section, QLatin1String(key), QString()).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

QStringList FixedColorNames(bool secondNames) {
    QStringList names;
    for (const FixedColor& c : kFixedColors)
        names << QLatin1String(secondNames ? c.second : c.first);
    return names;
}

QString ColorToText(TColor color, bool secondName) {
    if (color == clNone)
        return QString();
    for (const FixedColor& c : kFixedColors)
        if (c.value == color)
            return QLatin1String(secondName ? c.second : c.first);
    // A colour with no name becomes eight hexadecimal digits; for example, 0x123456 gives
    // "$00123456".
    return QStringLiteral("$%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

TColor TextToColor(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return clNone;
    for (const FixedColor& c : kFixedColors)
        if (t.compare(QLatin1String(c.first), Qt::CaseInsensitive) == 0 ||
            t.compare(QLatin1String(c.second), Qt::CaseInsensitive) == 0)
            return c.value;
    bool ok = false;
    // For example, "$FF" and "255" both give 255. A value beyond 32 bits or an unreadable text
    // gives none.
    const qulonglong value = t.startsWith(u'$') ? t.mid(1).toULongLong(&ok, 16) : t.toULongLong(&ok, 10);
    return ok && value <= 0xFFFFFFFFu ? TColor(value) : clNone;
}

const QStringList& CellCondSummaries() {
    // The order of these lists matches their enums, so an index in a list is the enum value; the
    // operator texts are in the order of TCellParamsCondOperators and the action texts in the
    // order of TCellParamsCondActions.
    static const QStringList summaries = {QStringLiteral("SUM"),      QStringLiteral("MIN"),
                                          QStringLiteral("MAX"),      QStringLiteral("AVG"),
                                          QStringLiteral("COUNTVAL"), QStringLiteral("COUNTNULL"),
                                          QStringLiteral("COUNTALL")};
    return summaries;
}

const QStringList& CondOperatorTexts() {
    static const QStringList texts = {QStringLiteral("="),        QStringLiteral("<"),
                                      QStringLiteral("<="),       QStringLiteral(">"),
                                      QStringLiteral(">="),       QStringLiteral("<>"),
                                      QStringLiteral("start by"), QStringLiteral("not start by"),
                                      QStringLiteral("contain"),  QStringLiteral("not contain"),
                                      QStringLiteral("always")};
    return texts;
}

const QStringList& CondActionTexts() {
    static const QStringList texts = {QStringLiteral(">>>"), QStringLiteral("AND"), QStringLiteral("OR")};
    return texts;
}

// The value a rule compares with: as a number, a truth value and a text.
struct TCellParamsCondList::Compared {
    double number = 0;
    bool truth = false;
    QString text;
};

void TCellParamsCondList::LinkGrid(db::QueryDataSet* dataSet, SummaryValue summaries) {
    // Relinking forgets the results kept per row, because the rows may now show other records.
    m_dataSet = dataSet;
    m_grid = true;
    m_summaries = std::move(summaries);
    ResetCond();
}

void TCellParamsCondList::LinkDataset(db::QueryDataSet* dataSet) {
    m_dataSet = dataSet;
    m_grid = false;
    // With no summary callback, a "=SUM(field)" value falls through to a field lookup.
    m_summaries = {};
    ResetCond();
}

void TCellParamsCondList::Assign(const TCellParamsCondList& other) {
    // Only the rules are copied, along with their kept results. The link, Active and OnChanged
    // stay as they are.
    m_items = other.m_items;
}

void TCellParamsCondList::ResetCond() {
    for (TCellParamsCond& rule : m_items)
        rule.LastRecNo = -1;
}

QVariant TCellParamsCondList::valueOf(const db::Field& field, int displayRow) const {
    // In grid mode the display row's value is read in place without moving the dataset; otherwise
    // the field's current value is used.
    return m_grid ? m_dataSet->valueAt(displayRow, field.index()) : field.value();
}

TCellParamsCondList::Compared TCellParamsCondList::comparedValue(const TCellParamsCond& rule,
                                                                 const db::Field& field, int displayRow) {
    Compared out;
    const QString value = rule.Value;
    // A value not starting with "=" is a fixed value. It is kept as text, read as a date for date
    // fields or as a number otherwise, and an unreadable value gives 0.
    if (!value.startsWith(u'=')) {
        out.text = value;
        if (db::IsDateType(field.dataType())) {
            const std::optional<QDate> date = ReadDate(value);
            out.number = date ? db::DayCountOf(*date) : 0;
        } else {
            out.number = ReadNumber(value);
        }
        const QString word = value.trimmed();
        // The value is true for "1" or for any non-empty start of "yes" in any case, so "Y" and
        // "ye" are true and "no" is false.
        out.truth = word == QLatin1String("1") ||
                    (!word.isEmpty() && QStringLiteral("yes").startsWith(word, Qt::CaseInsensitive));
        return out;
    }
    const QString reference = value.mid(1);
    // "=$Date" in any case compares with today, as a day count and as the locale's short date
    // text.
    if (reference.compare(QLatin1String("$Date"), Qt::CaseInsensitive) == 0) {
        const QDate today = QDate::currentDate();
        out.number = db::DayCountOf(today);
        out.text = QLocale().toString(today, QLocale::ShortFormat);
        return out;
    }
    const qsizetype open = reference.indexOf(u'(');
    const qsizetype close = open >= 0 ? reference.indexOf(u')', open + 1) : -1;
    // A summary needs a non-empty name between the parentheses. "=SUM()" falls through to a field
    // lookup.
    if (close > open + 1) {
        const QString summary = reference.left(open).trimmed().toUpper();
        const db::Field* of = m_dataSet->findField(reference.mid(open + 1, close - open - 1).trimmed());
        // The value counts as a summary only when it names a listed statistic, the field exists
        // and the callback gives a value. In any other case the whole reference is read as a field
        // name.
        if (of && CellCondSummaries().contains(summary) && m_summaries) {
            if (const std::optional<double> result = m_summaries(*of, summary)) {
                out.number = *result;
                out.truth = *result != 0;
                out.text = QLocale().toString(*result);
                return out;
            }
        }
    }
    const db::Field* other = m_dataSet->findField(reference.trimmed());
    // The exception is caught in GetFieldCond, which then switches the rule off.
    if (!other)
        throw std::runtime_error(
            QStringLiteral("Field \"%1\" not found.").arg(reference.trimmed()).toStdString());
    const QVariant otherValue = valueOf(*other, displayRow);
    // A null value in the other field gives an empty text, which compare treats like an empty
    // fixed value. Its number then stays 0.
    out.text = otherValue.isNull() ? QString() : db::Field::textOf(otherValue, other->dataType());
    if (other->dataType() == db::FieldType::Boolean)
        out.truth = Truth(otherValue);
    else if (IsNumberField(*other) && !otherValue.isNull())
        out.number = NumberOf(*other, otherValue);
    return out;
}

bool TCellParamsCondList::compare(const TCellParamsCond& rule, const db::Field& field, const QVariant& value,
                                  int displayRow) {
    const Compared v = comparedValue(rule, field, displayRow);
    const TCellParamsCondOperators op = rule.CondOperator;
    // When either side is empty, only "=" and "<>" answer. "=" holds when both are empty and "<>"
    // holds when just one is, so a rule "=" with an empty Value marks null cells. Every other
    // operator gives false.
    if (value.isNull() || v.text.isEmpty()) {
        if (op == cpoEqual)
            return v.text.isEmpty() && value.isNull();
        if (op == cpoNotEqual)
            return !v.text.isEmpty() || !value.isNull();
        return false;
    }
    if (field.dataType() == db::FieldType::Boolean)
        return (op == cpoEqual) == (Truth(value) == v.truth);
    if (IsNumberField(field)) {
        const double f = NumberOf(field, value);
        // Numbers closer than 1e-15 count as equal. For example, a date field against "=$Date"
        // compares two day counts.
        const bool equal = std::abs(f - v.number) < 1e-15;
        switch (op) {
        case cpoEqual:
            return equal;
        case cpoNotEqual:
            return !equal;
        case cpoLess:
            return !equal && f < v.number;
        case cpoLessOrEq:
            return equal || f < v.number;
        case cpoGreater:
            return !equal && f > v.number;
        case cpoGreaterOrEq:
            return equal || f > v.number;
        // The text operators give false for number and date fields.
        default:
            return false;
        }
    }
    const QString text = db::Field::textOf(value, field.dataType());
    // "=" and "<>" ignore case, the ordering operators are case-sensitive, and the start and
    // contain tests ignore case.
    switch (op) {
    case cpoEqual:
        return text.compare(v.text, Qt::CaseInsensitive) == 0;
    case cpoNotEqual:
        return text.compare(v.text, Qt::CaseInsensitive) != 0;
    case cpoLess:
        return text.compare(v.text, Qt::CaseSensitive) < 0;
    case cpoLessOrEq:
        return text.compare(v.text, Qt::CaseSensitive) <= 0;
    case cpoGreater:
        return text.compare(v.text, Qt::CaseSensitive) > 0;
    case cpoGreaterOrEq:
        return text.compare(v.text, Qt::CaseSensitive) >= 0;
    case cpoStart:
        return text.startsWith(v.text, Qt::CaseInsensitive);
    case cpoNotStart:
        return !text.startsWith(v.text, Qt::CaseInsensitive);
    case cpoContain:
        return text.contains(v.text, Qt::CaseInsensitive);
    case cpoNotContain:
        return !text.contains(v.text, Qt::CaseInsensitive);
    case cpoAllways:
        return true;
    }
    return false;
}

bool TCellParamsCondList::evaluate(TCellParamsCond& rule, int displayRow, bool refreshCond) {
    // The field is looked up before the "always" check, so a rule naming a missing field fails
    // even with that operator.
    const db::Field* field = m_dataSet->findField(rule.FieldName);
    if (!field)
        throw std::runtime_error(QStringLiteral("Field \"%1\" not found.").arg(rule.FieldName).toStdString());
    if (rule.CondOperator == cpoAllways)
        return true;
    // In grid mode a result is reused while the same display row is asked again, unless
    // refreshCond forces a new one. In dataset mode LastRecNo stays -1 and nothing is reused.
    if (m_grid && !refreshCond && rule.LastRecNo == displayRow)
        return rule.LastResult;
    rule.LastResult = compare(rule, *field, valueOf(*field, displayRow), displayRow);
    rule.LastRecNo = m_grid ? displayRow : -1;
    return rule.LastResult;
}

void TCellParamsCondList::GetFieldCond(const db::Field& field, int displayRow, TCellLook& look,
                                       bool highlight, bool refreshCond) {
    // Nothing is changed when no dataset is linked, when it is not active, or when a grid's cell
    // conditions are switched off.
    if (!m_dataSet || !m_dataSet->isActive() || (m_grid && !Active))
        return;
    // Starting with the set action means the first rule stands on its own result.
    TCellParamsCondActions previousAction = cpaSet;
    bool previousResult = true;
    for (TCellParamsCond& rule : m_items) {
        if (rule.Deactive)
            continue;
        bool result = false;
        try {
            result = evaluate(rule, displayRow, refreshCond);
        } catch (const std::exception& e) {
            // The failing rule stays off, and it is stored that way if the rules are saved, so its
            // message is shown only once. Because of the continue, the next rule is joined to the
            // result from before the failed rule.
            rule.Deactive = true;
            rule.ErrorDesc = QString::fromUtf8(e.what());
            sys::ShowErrorBox(QStringLiteral("Invalid condition for field %1. Condition will be deactivated.")
                                  .arg(rule.FieldName),
                              rule.ErrorDesc);
            continue;
        }
        // For example, if rule A has action AND and rule B after it has action set, B changes the
        // look only when both A and B hold.
        if (previousAction == cpaAND)
            result = result && previousResult;
        else if (previousAction == cpaOR)
            result = result || previousResult;
        previousAction = rule.Action;
        previousResult = result;
        // Rules with AND or OR only feed the next rule; only a set rule that holds changes the
        // look.
        if (rule.Action != cpaSet || !result)
            continue;
        if (rule.WholeRow || rule.FieldName.compare(field.fieldName(), Qt::CaseInsensitive) == 0) {
            // A highlighted cell keeps its colours, but bold and the data image still apply.
            if (!highlight && rule.FontColor != clNone)
                look.FontColor = rule.FontColor;
            if (!highlight && rule.BkColor != clNone)
                look.Background = rule.BkColor;
            if (rule.Bold)
                look.Bold = true;
            // The image is assigned for every matching rule, so a later rule replaces an earlier
            // one's image, even with an image definition that uses no image.
            look.DataImage = rule.ImageDef;
        }
        // StopIfTrue ends the walk after any set rule that holds, even when that rule did not
        // apply to this cell.
        if (rule.StopIfTrue)
            break;
    }
}

void TCellParamsCondList::LoadFromIniContent(const QStringList& iniContent, const QString& gridKey) {
    propsave::TMemIniFileEx ini;
    ini.SetStrings(iniContent);
    // A missing or zero count leaves the current rules and Active as they were. Otherwise the
    // rules are replaced and Active is turned on.
    const int count = ReadNumberKey(ini, gridKey, "CellParamsCondCount", 0);
    if (count > 0) {
        m_items.clear();
        for (int i = 0; i < count; ++i) {
            // Each rule has its own section, for example "Grid1.CellParamsCond0" for the first
            // rule under the key "Grid1".
            const QString section = gridKey + QStringLiteral(".CellParamsCond") + QString::number(i);
            TCellParamsCond rule;
            rule.FieldName = ini.ReadString(section, QStringLiteral("Field"), QString());
            rule.CondOperator =
                TCellParamsCondOperators(std::clamp(ReadNumberKey(ini, section, "Operator", 0), 0, 10));
            rule.Value = ini.ReadString(section, QStringLiteral("Value"), QString());
            rule.Action = TCellParamsCondActions(std::clamp(ReadNumberKey(ini, section, "Action", 0), 0, 2));
            rule.FontColor = ReadColor(ini, section, "FontColor");
            rule.BkColor = ReadColor(ini, section, "BkColor");
            rule.Bold = ReadFlag(ini, section, "Bold");
            rule.WholeRow = ReadFlag(ini, section, "WholeRow");
            rule.ImageDef.UseDataImage = ReadFlag(ini, section, "UseDataImage");
            rule.ImageDef.ImageIndex = ReadNumberKey(ini, section, "ImageIndex", -1);
            rule.ImageDef.ImageAlignment =
                ini.ReadString(section, QStringLiteral("ImageAlignment"), QString());
            rule.ImageDef.ShowText = ini.ReadString(section, QStringLiteral("ShowText"), QString());
            rule.StopIfTrue = ReadFlag(ini, section, "StopIfTrue");
            rule.Deactive = ReadFlag(ini, section, "Deactive");
            m_items.push_back(rule);
        }
        Active = true;
    }
    if (OnChanged)
        OnChanged();
}

void TCellParamsCondList::StoreToIniContent(QStringList& iniContent, const QString& gridKey) const {
    propsave::TMemIniFileEx ini;
    // The existing lines are loaded first, so sections of other grids and settings are written
    // back unchanged.
    ini.SetStrings(iniContent);
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    ini.WriteString(gridKey, QStringLiteral("CellParamsCondCount"), QString::number(m_items.size()));
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const TCellParamsCond& rule = m_items[i];
        const QString section = gridKey + QStringLiteral(".CellParamsCond") + QString::number(i);
        // Each section is erased before it is written, so keys from an earlier rule in the same
        // place do not remain.
        ini.EraseSection(section);
        ini.WriteString(section, QStringLiteral("Field"), rule.FieldName);
        ini.WriteString(section, QStringLiteral("Operator"), QString::number(int(rule.CondOperator)));
        ini.WriteString(section, QStringLiteral("Value"), rule.Value);
        ini.WriteString(section, QStringLiteral("Action"), QString::number(int(rule.Action)));
        // Colours are written in decimal, the form ReadColor accepts. The error text and the
        // results kept per row are not stored.
        ini.WriteString(section, QStringLiteral("FontColor"), QString::number(rule.FontColor));
        ini.WriteString(section, QStringLiteral("BkColor"), QString::number(rule.BkColor));
        ini.WriteString(section, QStringLiteral("Bold"), flag(rule.Bold));
        ini.WriteString(section, QStringLiteral("WholeRow"), flag(rule.WholeRow));
        ini.WriteString(section, QStringLiteral("UseDataImage"), flag(rule.ImageDef.UseDataImage));
        ini.WriteString(section, QStringLiteral("ImageIndex"), QString::number(rule.ImageDef.ImageIndex));
        ini.WriteString(section, QStringLiteral("ImageAlignment"), rule.ImageDef.ImageAlignment);
        ini.WriteString(section, QStringLiteral("ShowText"), rule.ImageDef.ShowText);
        ini.WriteString(section, QStringLiteral("StopIfTrue"), flag(rule.StopIfTrue));
        ini.WriteString(section, QStringLiteral("Deactive"), flag(rule.Deactive));
    }
    // The whole document, with the rules merged in, replaces the caller's lines.
    iniContent.clear();
    ini.GetStrings(iniContent);
    if (OnChanged)
        OnChanged();
}

} // namespace tp::grid
