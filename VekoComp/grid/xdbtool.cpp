/*
 * Builds the text of dataset filter expressions and applies them. Operator words, wildcard,
 * boolean strings, null phrases and date format come from the global filter configuration, read at
 * each call. Typed column texts go through ColumnFilterCondition, which splits them at & and |,
 * turns each part into a condition through partCondition and BuildFieldCondition, and chains them
 * with JoinConditions. ApplyDataSetFilter installs a text, falls back to the former filter on
 * failure and keeps the current record where it can. TColumnFilterStore keeps one condition per
 * field and ANDs them. ExpandRecordTemplate fills field markers with the current record's values.
 */
#include "xdbtool.h"

#include "DbError.h"
#include "Field.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "VekoCompGlobalCfg.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

namespace tp::grid {

namespace {

const controls::TxDBFilterCfg& dialect() {
    return controls::VekoCompConfig().xDBFilterCfg;
}

QString tr(const char* text) {
    return QCoreApplication::translate("xdbtool", text);
}

// The field a condition names: a lookup field stands for its key field.
const db::Field* filterField(const db::Field* field) {
    if (field && field->kind() == db::FieldKind::Lookup && field->dataSet()) {
        if (const db::Field* key = field->dataSet()->findField(field->keyFields()))
            return key;
    }
    // When the key field is not found, the lookup field itself is returned, and
    // BuildFieldCondition then uses its own name and type.
    return field;
}

// Dates in filter texts: the configured format, else ISO, which the dataset reads without a doubt about the
// order of day and month (a locale's "01/12/2021" could be read either way).
QString dateFormat() {
    return dialect().DateFormat.isEmpty() ? QStringLiteral("yyyy-MM-dd") : dialect().DateFormat;
}

// A date typed by the operator: the configured format, else the locale's short date (four-digit years), or
// ISO.
QDate readDate(const QString& text) {
    const QString t = text.trimmed();
    QDate d;
    if (!dialect().DateFormat.isEmpty())
        d = QDate::fromString(t, dialect().DateFormat);
    if (!d.isValid()) {
        QString local = QLocale().dateFormat(QLocale::ShortFormat);
        // A short format without a four-digit year is widened: "dd/MM/yy" becomes "dd/MM/yyyy". A
        // two-digit year typed by the operator then fails this format and is tried as ISO.
        if (!local.contains(QLatin1String("yyyy")))
            local.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        d = QDate::fromString(t, local);
    }
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    return d;
}

bool readNumber(const QString& text, double& value) {
    bool ok = false;
    // The locale is tried first and the C locale second, so "1.5" is read even where the locale
    // writes "1,5".
    value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    return ok;
}

bool isWrapped(const QString& condition) {
    // Only a text that opens with "(" and holds no other "(" counts as wrapped. "(a=1)" is kept as
    // it is, while "(a=1) AND (b=2)" ends with ")" but holds a second "(", so JoinConditions wraps
    // it again.
    return condition.startsWith(u'(') && condition.endsWith(u')') && condition.indexOf(u'(', 1) < 0;
}

// afterLast is the exclusive day after the period. Without an operator the condition is first <=
// field < afterLast. With ">" or "<=" the field is compared with the period's last day, so ">2021"
// means after December 31, 2021. Any other operator compares with the first day.
QString dateCondition(const db::Field& field, const QString& op, const QDate& first, const QDate& afterLast) {
    if (op.isEmpty())
        return BuildFieldCondition(&field, FilterDateText(first), false, QStringLiteral(">=")) +
               QStringLiteral(" AND ") +
               BuildFieldCondition(&field, FilterDateText(afterLast), false, QStringLiteral("<"));
    const QDate compared =
        op == QLatin1String(">") || op == QLatin1String("<=") ? afterLast.addDays(-1) : first;
    return BuildFieldCondition(&field, FilterDateText(compared), false, op);
}

// A date period typed as a year or a month ("2021", "12/2021", "2021-3").
bool readPeriod(const QString& text, QDate& first, QDate& afterLast) {
    bool ok = false;
    const int year = text.toInt(&ok);
    if (ok) {
        first = QDate(year, 1, 1);
        afterLast = QDate(year + 1, 1, 1);
        // QDate rejects year 0, so "0" is not read as a period.
        return first.isValid();
    }
    qsizetype at = -1;
    // The last separator found splits the text. The larger number is the year and the smaller the
    // month, so "12/2021" and "2021-12" both give December 2021. A smaller number outside 1 to 12,
    // as in "0/2021", gives the whole year of the larger.
    for (const QChar c : {u'/', u'-', u'.', u','})
        at = std::max(at, text.lastIndexOf(c));
    if (at < 0)
        return false;
    bool okA = false, okB = false;
    const int a = text.left(at).trimmed().toInt(&okA);
    const int b = text.mid(at + 1).trimmed().toInt(&okB);
    if (!okA || !okB)
        return false;
    const int y = std::max(a, b);
    const int m = std::min(a, b);
    if (m < 1 || m > 12) {
        first = QDate(y, 1, 1);
        afterLast = QDate(y + 1, 1, 1);
    } else {
        first = QDate(y, m, 1);
        afterLast = first.addMonths(1);
    }
    return first.isValid();
}

// Turns one part of a typed column filter into a condition, or returns an empty text when the part
// cannot be read. A leading run of <, > and = is the operator, and "=" counts as no operator. Date
// fields take a date, or a year or month when ranges are allowed. Numeric fields without an
// operator take a number or a wildcard range. Every other case compares text, with like-wildcards
// added for quoted fields.
QString partCondition(const db::Field& field, const QString& part, const TOptionsFilters& options) {
    qsizetype n = 0;
    while (n < part.size() && QStringLiteral("<>=").contains(part.at(n)))
        ++n;
    QString op = part.left(n);
    const QString value = part.mid(n).trimmed();
    if (value.isEmpty())
        return {};
    if (op == QLatin1String("="))
        op.clear();
    if (IsDateField(field)) {
        const QDate date = readDate(value);
        if (date.isValid())
            return op.isEmpty() ? dateCondition(field, op, date, date.addDays(1))
                                : BuildFieldCondition(&field, FilterDateText(date), false, op);
        QDate first, afterLast;
        if (!options.UseDatePartAsRange || !readPeriod(value, first, afterLast))
            return {};
        return dateCondition(field, op, first, afterLast);
    }
    const bool numeric = db::IsNumericType(field.dataType());
    if (numeric && op.isEmpty()) {
        double number = 0;
        if (readNumber(value, number))
            return BuildFieldCondition(&field, FilterNumberText(number), false, QStringLiteral("="));
        const QChar wild = options.NumberPartWildChar;
        const qsizetype w = wild.isNull() ? -1 : value.indexOf(wild);
        if (!options.UseNumberPartAsRange || w <= 0)
            return {};
        // Each wildcard stands for one digit, and a decimal point just before it is kept in the
        // tail. With "*", "12*" gives 120 <= x < 130, and "1.*" gives 1 <= x < 2. A wildcard in
        // first position (w == 0) gives no condition.
        const QChar decimal = QLocale().decimalPoint().front();
        qsizetype tailStart = w;
        if (value.at(w - 1) == decimal || value.at(w - 1) == u'.')
            tailStart = w - 1;
        const QString numberPart = value.left(tailStart);
        QString tail = value.mid(tailStart);
        tail.replace(wild, u'0');
        double base = 0, low = 0, high = 0;
        if (!readNumber(numberPart, base) || !readNumber(numberPart + tail, low) ||
            !readNumber(FilterNumberText(base + 1) + tail, high))
            return {};
        return BuildFieldCondition(&field, FilterNumberText(low), false, QStringLiteral(">=")) +
               QStringLiteral(" AND ") +
               BuildFieldCondition(&field, FilterNumberText(high), false, QStringLiteral("<"));
    }
    QString text = value;
    if (op.isEmpty() && IsQuotedField(field)) {
        // The wildcard is added only to text typed without an operator. With '%' and oftStartPos,
        // "abc" becomes "abc%" compared with the like operator. oftExactValue leaves the text
        // unchanged, so the comparison stays "=".
        const QString like = options.LikeChar();
        switch (options.TextFilterType) {
        case TOptionsFilters::oftAnyPos:
            text = like + text + like;
            break;
        case TOptionsFilters::oftStartPos:
            text += like;
            break;
        case TOptionsFilters::oftAnyPosForNoLikeChar:
            if (!text.contains(like))
                text = like + text + like;
            break;
        case TOptionsFilters::oftExactValue:
            break;
        }
        if (text != value)
            op = options.LikeOperator();
    }
    return BuildFieldCondition(&field, text, false, op);
}

} // namespace

// A null own character or an empty own operator falls back to the configured dialect.
QChar TOptionsFilters::LikeChar() const {
    return TextFilterLikeChar.isNull() ? dialect().FilterWildCardChar : TextFilterLikeChar;
}

QString TOptionsFilters::LikeOperator() const {
    return TextFilterLikeOperator.isEmpty() ? dialect().FilterLikeOperator : TextFilterLikeOperator;
}

bool IsMemoLikeField(const db::Field& field) {
    return db::IsMemoLike(field.dataType());
}

bool IsFilterableField(const db::Field& field) {
    return db::IsSimpleType(field.dataType()) || IsMemoLikeField(field);
}

bool IsQuotedField(const db::Field& field) {
    return db::IsQuotedType(field.dataType());
}

bool IsDateField(const db::Field& field) {
    const db::FieldType t = field.dataType();
    return t == db::FieldType::Date || t == db::FieldType::Time || t == db::FieldType::DateTime ||
           t == db::FieldType::TimeStamp;
}

// Gives "(name op quote value quote)", e.g. (Name = 'O''Brien'), or an empty text when the field
// has no active dataset or cannot be filtered. A lookup field is replaced by its key field first.
// Booleans become the configured true or false string: "True" (translated), "true" and "1" mean
// true, and anything else means false. Numeric texts get "." as the decimal point. Apostrophes are
// doubled after these steps, and only for quoted types.
QString BuildFieldCondition(const db::Field* field, const QString& value, bool isNull, const QString& op,
                            bool isNotNull) {
    field = filterField(field);
    if (!field || !field->dataSet() || !field->dataSet()->isActive() || !IsFilterableField(*field))
        return {};
    QString quote = IsQuotedField(*field) ? QStringLiteral("'") : QString();
    QString text = value;
    if (field->dataType() == db::FieldType::Boolean) {
        const bool truth = value.compare(tr("True"), Qt::CaseInsensitive) == 0 ||
                           value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                           value == QLatin1String("1");
        text = truth ? dialect().BooleanStringTrue : dialect().BooleanStringFalse;
    } else if (db::IsNumericType(field->dataType())) {
        const QString decimal = QLocale().decimalPoint();
        if (decimal != QLatin1String("."))
            text.replace(decimal, QStringLiteral("."));
    }
    if (!quote.isEmpty())
        text.replace(u'\'', QStringLiteral("''"));
    QString oper = op.isEmpty() ? QStringLiteral("=") : op;
    // For null tests the quote becomes a space and the value NULL, so the result reads "(name
    // <null phrase>  NULL )". The configured phrase supplies the operator.
    if (isNull || isNotNull) {
        quote = QStringLiteral(" ");
        text = QStringLiteral("NULL");
        oper = isNull ? dialect().NullEqualStr : dialect().NotNullEqualStr;
    }
    return QStringLiteral("(%1 %2 %3%4%3)")
        .arg(controls::QuoteFilterFieldName(field->fieldName()), oper, quote, text);
}

// Both ends are inclusive. The quote and the values are inserted as given, without doubling
// apostrophes, e.g. (Qty>=1) AND (Qty<=5).
QString BuildRangeCondition(const QString& name, const QString& low, const QString& high,
                            const QString& quote) {
    const QString n = controls::QuoteFilterFieldName(name);
    return QStringLiteral("(%1>=%2%3%2) AND (%1<=%2%4%2)").arg(n, quote, low, high);
}

// Blank conditions are dropped and an empty list gives an empty text. {"a=1", "(b=2)"} joined with
// AND gives "(a=1) AND (b=2)".
QString JoinConditions(const QString& op, const QStringList& conditions) {
    QStringList parts;
    for (const QString& c : conditions) {
        if (c.trimmed().isEmpty())
            continue;
        parts << (isWrapped(c) ? c : QStringLiteral("(%1)").arg(c));
    }
    return parts.join(u' ' + op + u' ');
}

QString FilterNumberText(double value) {
    // Gives the shortest text that reads back as the same double, with "." as the decimal point:
    // 0.1 becomes "0.1" and 1e20 becomes "1e+20".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString FilterDateText(const QDate& date) {
    return date.toString(dateFormat());
}

// Controls are disabled while the filter changes. A non-empty text is set while filtering is off
// and then filtering is switched on. An empty text only switches filtering off, leaving the old
// text in the dataset. If a std::exception is thrown, the former text and state are put back, an
// error box is shown when showErrors is set, and false is returned.
bool ApplyDataSetFilter(db::QueryDataSet& dataSet, const QString& text, bool showErrors) {
    const QString trimmed = text.trimmed();
    const QString formerText = dataSet.filter();
    const bool formerOn = dataSet.filtered();
    const db::Bookmark current = dataSet.isActive() ? dataSet.bookmark() : db::Bookmark();
    dataSet.disableControls();
    try {
        if (!trimmed.isEmpty()) {
            dataSet.setFiltered(false);
            dataSet.setFilter(trimmed);
        }
        dataSet.setFiltered(!trimmed.isEmpty());
    } catch (const std::exception& e) {
        try {
            dataSet.setFiltered(false);
            dataSet.setFilter(formerText);
            dataSet.setFiltered(formerOn);
        } catch (const std::exception&) {
            // The former filter was in force a moment ago.
        }
        dataSet.enableControls();
        if (showErrors)
            sys::ShowErrorBox(tr("Error in expression."), QString::fromUtf8(e.what()));
        return false;
    }
    // After success the record bookmarked before is made current again if it still passes the
    // filter; otherwise the first record becomes current.
    if (dataSet.isActive() && !dataSet.isEmpty()) {
        try {
            if (!current.isNull() && dataSet.bookmarkValid(current))
                dataSet.gotoBookmark(current);
            else
                dataSet.first();
        } catch (const std::exception&) {
            // Moving is a courtesy; the filter is in force.
        }
    }
    dataSet.enableControls();
    return true;
}

// Null phrases give a null or not-null test. Any other text is split at every & and |, so a value
// cannot itself hold them. Conditions chain left to right without precedence: ">=5 & <10 | 20"
// gives "((F >= 5) AND (F < 10)) OR (F = 20)". A part that gives no condition is skipped, and the
// separator from the last part that did give one joins the next.
QString ColumnFilterCondition(const db::Field& field, const QString& typed, const TOptionsFilters& options) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    const QString lower = text.toLower();
    if (lower == QLatin1String("(null)") || lower == QLatin1String("is null") ||
        lower == QLatin1String("=null"))
        return BuildFieldCondition(&field, QString(), true);
    if (lower == QLatin1String("(not null)") || lower == QLatin1String("is not null") ||
        lower == QLatin1String("<>null"))
        return BuildFieldCondition(&field, QString(), false, QString(), true);

    QString result;
    QString rest = text;
    QChar joinWith; // the separator after the last part that gave a condition
    while (true) {
        const qsizetype amp = rest.indexOf(u'&');
        const qsizetype bar = rest.indexOf(u'|');
        qsizetype at = amp < 0 ? bar : (bar < 0 ? amp : std::min(amp, bar));
        const QString part = (at < 0 ? rest : rest.left(at)).trimmed();
        const QChar separator = at < 0 ? QChar() : rest.at(at);
        const QString condition = partCondition(field, part, options);
        if (!condition.isEmpty()) {
            result = result.isEmpty()
                         ? condition
                         : JoinConditions(joinWith == u'&' ? QStringLiteral("AND") : QStringLiteral("OR"),
                                          {result, condition});
            joinWith = separator;
        }
        if (at < 0)
            break;
        rest = rest.mid(at + 1);
    }
    return result;
}

// Filters by the value of the current record, using the key field for a lookup. Mode 1 ANDs the
// condition with the present filter, mode 2 ORs it, and any other mode replaces the filter.
// Booleans become "true" or "false", non-time date fields their date in filter format, and a null
// value a null test.
bool FilterBySelection(db::QueryDataSet& dataSet, const db::Field& selected, int mode, bool showErrors) {
    const db::Field* field = filterField(&selected);
    if (!field)
        return false;
    QString value;
    if (!field->isNull()) {
        if (field->dataType() == db::FieldType::Boolean)
            value = field->asBoolean() ? QStringLiteral("true") : QStringLiteral("false");
        else if (IsDateField(*field) && field->dataType() != db::FieldType::Time)
            value = FilterDateText(field->asDateTime().date());
        else
            value = field->asString();
    }
    const QString condition = BuildFieldCondition(field, value, field->isNull());
    if (condition.isEmpty())
        return false;
    const QString current = dataSet.filter().trimmed();
    QString filter = condition;
    if ((mode == 1 || mode == 2) && !current.isEmpty())
        filter = QStringLiteral("(%1) %2 %3")
                     .arg(current, mode == 1 ? QStringLiteral("AND") : QStringLiteral("OR"), condition);
    return ApplyDataSetFilter(dataSet, filter, showErrors);
}

QString ValueListCondition(const db::Field& field, const QStringList& checkedValues, int listCount,
                           bool& tooComplex) {
    const int limit = controls::VekoCompConfig().xDBGridCfg.FilterConditionMaxItems;
    // The list counts as too complex only when both the list and the checked values exceed the
    // configured maximum. With a maximum of 50, 60 of 200 checked is too complex, while any
    // selection from a 40-value list is not.
    tooComplex = listCount > limit && checkedValues.size() > limit;
    if (tooComplex)
        return {};
    QStringList conditions;
    for (const QString& value : checkedValues) {
        if (value == QLatin1String("(empty)")) {
            conditions << BuildFieldCondition(&field, QString(), true);
        } else if (IsDateField(field) && field.dataType() != db::FieldType::Time) {
            // A date entry is cut at its first space, dropping any time part, and read again. An
            // unreadable date is compared as the text shown.
            const QDate d =
                readDate(value.left(value.indexOf(u' ') < 0 ? value.size() : value.indexOf(u' ')));
            conditions << BuildFieldCondition(&field, d.isValid() ? FilterDateText(d) : value, false,
                                              QStringLiteral("="));
        } else {
            conditions << BuildFieldCondition(&field, value, false, QStringLiteral("="));
        }
    }
    return JoinConditions(QStringLiteral("OR"), conditions);
}

// Finds the dataset fields a filter text mentions and returns them as "Name;Price;" in field
// order, each name once. Quoted literals are removed first, including a final unclosed one, so
// values are never taken for names. A name counts only when delimiters or the text's ends surround
// it: "id" inside "paid" is not counted.
QString FilteredFieldNamesOf(const db::QueryDataSet& dataSet, const QString& filterText) {
    static const QRegularExpression literal(QStringLiteral("'[^']*'?"));
    QString text = filterText;
    text.remove(literal);
    text = text.toLower();
    static const QString delimiters = QStringLiteral("\t\n\v\f\r ()*+-/<=>[]");
    QString names;
    for (int i = 0; i < dataSet.fieldCount(); ++i) {
        const QString name = dataSet.field(i)->fieldName();
        const QString lowerName = name.toLower();
        for (qsizetype at = text.indexOf(lowerName); at >= 0; at = text.indexOf(lowerName, at + 1)) {
            const qsizetype end = at + lowerName.size();
            const bool startOk = at == 0 || delimiters.contains(text.at(at - 1));
            const bool endOk = end == text.size() || delimiters.contains(text.at(end));
            if (startOk && endOk) {
                names += name + u';';
                break;
            }
        }
    }
    return names;
}

// Names match without regard to case, and every matching item is updated. Without multiField,
// every other field's filter is cleared, so only this column stays filtered. A name with no item
// is appended.
void TColumnFilterStore::SetFieldFilter(const QString& fieldName, const QString& filterString,
                                        bool multiField) {
    bool found = false;
    for (TColumnStoredProp& item : m_items) {
        if (item.FieldName.compare(fieldName, Qt::CaseInsensitive) == 0) {
            item.FilterString = filterString.trimmed();
            found = true;
        } else if (!multiField) {
            item.FilterString.clear();
        }
    }
    if (!found)
        m_items.append({fieldName, 0, true, filterString.trimmed()});
}

// Gives the first matching item's condition, or an empty text when no item matches.
QString TColumnFilterStore::FieldFilter(const QString& fieldName) const {
    for (const TColumnStoredProp& item : m_items) {
        if (item.FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return item.FilterString;
    }
    return {};
}

void TColumnFilterStore::Clear() {
    m_items.clear();
    m_filteredFieldNames.clear();
}

// Also rebuilds the list of filtered field names, so that list reflects the items only after this
// call. Fields with an empty condition are left out, and the rest are ANDed.
QString TColumnFilterStore::GetColumnFilterString() {
    QStringList conditions;
    m_filteredFieldNames.clear();
    for (const TColumnStoredProp& item : std::as_const(m_items)) {
        if (item.FilterString.isEmpty())
            continue;
        conditions << item.FilterString;
        m_filteredFieldNames += item.FieldName + u';';
    }
    return JoinConditions(QStringLiteral("AND"), conditions);
}

namespace {

// Gives one field's display text for a reference "Name" or "Name:format", where the null text
// replaces the value of a null field. The format, read in upper case, is an optional T (truncate),
// an optional L, R or C alignment, then a width. "Name:TR10" cuts the value to 10 and
// right-justifies it. "C7" with "abc" pads 2 spaces on each side. Without T, longer values stay
// whole. A missing or non-positive width returns the value unpadded.
QString fieldReference(const QString& ref, const db::QueryDataSet& dataSet, bool keepUnknown,
                       const QString& nullText) {
    const qsizetype colon = ref.indexOf(u':');
    const QString name = colon < 0 ? ref : ref.left(colon);
    const db::Field* f = dataSet.findField(name);
    if (!f)
        return keepUnknown ? QStringLiteral("<\?\?<%1>\?\?>").arg(name) : QStringLiteral("?%1?").arg(name);
    QString value = f->isNull() && !nullText.isEmpty() ? nullText : f->displayText();
    if (colon < 0)
        return value;
    QString format = ref.mid(colon + 1).trimmed().toUpper();
    bool truncate = false;
    if (format.startsWith(u'T')) {
        truncate = true;
        format.remove(0, 1);
    }
    QChar align = u'L';
    if (!format.isEmpty() && QStringLiteral("LRC").contains(format.front())) {
        align = format.front();
        format.remove(0, 1);
    }
    const int width = format.toInt();
    if (width <= 0)
        return value;
    if (truncate && value.size() > width)
        value.truncate(width);
    if (align == u'R')
        return value.rightJustified(width, u' ');
    if (align == u'C') {
        const qsizetype missing = std::max<qsizetype>(0, width - value.size());
        return QString(missing / 2, u' ') + value + QString(missing - missing / 2, u' ');
    }
    return value.leftJustified(width, u' ');
}

} // namespace

// Gives an empty text for an inactive dataset. Each open marker with a later close marker is
// replaced by its reference's value. Supported references are a field reference, #CRLF,
// #StrPart(ref,from,count) and #n for the character with code n, e.g. #9 for a tab. An open marker
// without a close marker ends the expansion.
QString ExpandRecordTemplate(const QString& templ, const db::QueryDataSet& dataSet, const QString& openMarker,
                             const QString& closeMarker, bool keepUnknownMarkers, const QString& nullText) {
    if (!dataSet.isActive())
        return {};
    QString out = templ;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = out.indexOf(openMarker, from);
        if (open < 0)
            break;
        const qsizetype close = out.indexOf(closeMarker, open + openMarker.size());
        if (close < 0)
            break;
        const QString ref = out.mid(open + openMarker.size(), close - open - openMarker.size());
        QString value;
        if (!ref.startsWith(u'#')) {
            value = fieldReference(ref, dataSet, keepUnknownMarkers, nullText);
        } else if (ref.compare(QLatin1String("#CRLF"), Qt::CaseInsensitive) == 0) {
            value = QStringLiteral("\r\n");
        } else if (ref.startsWith(QLatin1String("#StrPart("), Qt::CaseInsensitive) && ref.endsWith(u')')) {
            // Skips "#StrPart(" (9 characters) and the closing ")". The three arguments are split
            // at commas, so they cannot contain one.
            const QStringList args = ref.mid(9, ref.size() - 10).split(u',');
            if (args.size() == 3) {
                const QString whole =
                    fieldReference(args[0].trimmed(), dataSet, keepUnknownMarkers, nullText);
                bool okFrom = false, okCount = false;
                qsizetype start = args[1].trimmed().toInt(&okFrom);
                if (!okFrom)
                    start = whole.indexOf(args[1]) + 1;
                qsizetype count = args[2].trimmed().toInt(&okCount);
                if (!okCount)
                    count = whole.indexOf(args[2], start) + 1 - start;
                value = start > 0 && count > 0 ? whole.mid(start - 1, count) : whole;
            } else {
                value = u'?' + ref + u'?';
            }
        } else {
            bool ok = false;
            const int code = ref.mid(1).toInt(&ok);
            value = ok && code > 0 ? QString(QChar(code)) : u'?' + ref + u'?';
        }
        // Every occurrence of the same marker text is replaced at once, ignoring case, so later
        // identical markers are already filled when the search reaches them.
        out.replace(openMarker + ref + closeMarker, value, Qt::CaseInsensitive);
        // A value is never expanded again, even when it holds markers.
        from = open + value.size();
    }
    if (keepUnknownMarkers) {
        out.replace(QStringLiteral("<\?\?<"), openMarker);
        out.replace(QStringLiteral(">\?\?>"), closeMarker);
    }
    return out;
}

} // namespace tp::grid
