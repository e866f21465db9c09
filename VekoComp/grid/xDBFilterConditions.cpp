/*
 * Builds the text of filter conditions from a field, a comparison and typed values, for the free
 * filter dialog and a column's condition dialog. A sign pairs a caption with an operator, and the
 * captions kContain, kStartWith and kBetween pick special handling, so they must match wherever
 * signs are made. ColumnDialogCondition maps a page's comparison index to a sign and hands it to
 * FreeFilterCondition. That function turns typed values into filter notation and calls
 * BuildFieldCondition or BuildRangeCondition. InsertFilterCondition joins the result into the
 * existing filter text.
 */
#include "xDBFilterConditions.h"

#include "Field.h"
#include "VekoCompGlobalCfg.h"

#include <QLocale>

namespace tp::grid {

namespace {

const QString kContain = QStringLiteral("contain");
const QString kStartWith = QStringLiteral("start with");
const QString kBetween = QStringLiteral("is between");

// A value typed in the locale's format as a filter text: numbers with ".", dates in the filter format.
QString FilterValueText(const db::Field& field, const QString& value) {
    // The locale's short format is tried first, then yyyy-MM-dd; when neither parses, the trimmed
    // text is passed on unchanged.
    if (IsDateField(field)) {
        const QLocale locale;
        for (const QString& format :
             {locale.dateFormat(QLocale::ShortFormat), QStringLiteral("yyyy-MM-dd")}) {
            const QDate date = locale.toDate(value.trimmed(), format);
            if (date.isValid())
                return FilterDateText(date);
        }
        return value.trimmed();
    }
    if (db::IsNumericType(field.dataType())) {
        bool ok = false;
        // Parsed by the locale, so in a comma-decimal locale "1,5" reads as 1.5 before
        // FilterNumberText writes it; text that does not parse is kept trimmed.
        const double number = QLocale().toDouble(value.trimmed(), &ok);
        return ok ? FilterNumberText(number) : value.trimmed();
    }
    // Other fields keep the value as typed, spaces included.
    return value;
}

} // namespace

QList<TFilterSign> FilterSignsFor(const db::Field& field) {
    const QList<TFilterSign> comparisons = {
        {QStringLiteral("is equal"), QStringLiteral("=")},
        {QStringLiteral("is not equal"), QStringLiteral("<>")},
        {QStringLiteral("is greater"), QStringLiteral(">")},
        {QStringLiteral("is greater or equal"), QStringLiteral(">=")},
        {QStringLiteral("is smaller"), QStringLiteral("<")},
        {QStringLiteral("is smaller or equal"), QStringLiteral("<=")},
    };
    if (field.dataType() == db::FieldType::Boolean)
        return comparisons.mid(0, 2);
    if (db::IsNumericType(field.dataType()) || IsDateField(field))
        return comparisons + QList<TFilterSign>{{kBetween, QStringLiteral(" - ")}};
    // Both LIKE entries share one operator and are told apart only by their captions.
    return QList<TFilterSign>{{kContain, QStringLiteral("LIKE")}, {kStartWith, QStringLiteral("LIKE")}} +
           comparisons;
}

QString FreeFilterCondition(const db::Field& field, const TFilterSign& sign, const QString& value,
                            const QString& valueTo, const TOptionsFilters& options) {
    // An empty result is ignored by InsertFilterCondition.
    if (!IsFilterableField(field))
        return QString();
    if (sign.Caption == kBetween) {
        // Only date bounds are quoted; number bounds stay bare.
        const QString quote = IsDateField(field) ? QStringLiteral("'") : QString();
        return BuildRangeCondition(field.fieldName(), FilterValueText(field, value),
                                   FilterValueText(field, valueTo), quote);
    }
    if (field.dataType() == db::FieldType::Boolean) {
        // Only "Yes" or "true" in any case, or "1", mean true; any other value gives false.
        const bool yes = value.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0 ||
                         value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == u"1";
        return BuildFieldCondition(&field, yes ? QStringLiteral("true") : QStringLiteral("false"), false,
                                   sign.Operator);
    }
    const QString like = options.LikeChar();
    QString text = FilterValueText(field, value);
    QString op = sign.Operator;
    if (sign.Caption == kContain || sign.Caption == kStartWith) {
        // "contain" puts LikeChar on both sides of the text; "start with" only appends it.
        text = (sign.Caption == kContain ? like : QString()) + text + like;
        op = options.LikeOperator();
    }
    const bool memo = IsMemoLikeField(field);
    const bool notEqual = memo && op == QLatin1String("<>");
    // On memo-like fields "=" and "<>" become the like operator; "<>" then gets NOT after the
    // opening parenthesis, and only when the condition starts with one.
    if (memo && (op == QLatin1String("=") || notEqual))
        op = options.LikeOperator();
    QString condition = BuildFieldCondition(&field, text, false, op);
    if (notEqual && condition.startsWith(u'('))
        condition.insert(1, QStringLiteral(" NOT "));
    return condition;
}

TConditionPage ConditionPageFor(const db::Field& field) {
    if (IsDateField(field))
        return TConditionPage::Dates;
    return db::IsNumericType(field.dataType()) ? TConditionPage::Numbers : TConditionPage::Text;
}

QStringList ConditionComparisons(TConditionPage page) {
    switch (page) {
    case TConditionPage::Numbers:
        return {QStringLiteral("is equal"),
                QStringLiteral("is not equal"),
                QStringLiteral("is greater"),
                QStringLiteral("is greater or equal"),
                QStringLiteral("is smaller"),
                QStringLiteral("is smaller or equal"),
                kBetween};
    case TConditionPage::Text:
        return {QStringLiteral("is equal"), QStringLiteral("is not equal"), QStringLiteral("begin"),
                QStringLiteral("contain")};
    case TConditionPage::Dates:
        return {QStringLiteral("is equal"), QStringLiteral("before"), QStringLiteral("after"),
                QStringLiteral("period")};
    }
    return {};
}

QString ColumnDialogCondition(const db::Field& field, int comparison, const QString& value,
                              const QString& valueTo, const TOptionsFilters& options) {
    const TConditionPage page = ConditionPageFor(field);
    const QStringList comparisons = ConditionComparisons(page);
    // An index outside the page's list or a blank value gives an empty condition.
    if (comparison < 0 || comparison >= comparisons.size() || value.trimmed().isEmpty())
        return QString();
    // Index 6 is the numbers page's "is between" and 3 the dates page's "period"; both need an
    // upper value.
    const bool range = (page == TConditionPage::Numbers && comparison == 6) ||
                       (page == TConditionPage::Dates && comparison == 3);
    if (range && valueTo.trimmed().isEmpty())
        return QString();
    switch (page) {
    case TConditionPage::Numbers: {
        // Indexed by the comparison, matching the first six captions of the numbers page.
        static const char* operators[] = {"=", "<>", ">", ">=", "<", "<="};
        if (range)
            return FreeFilterCondition(field, {kBetween, QStringLiteral(" - ")}, value, valueTo, options);
        return FreeFilterCondition(field, {comparisons[comparison], QLatin1String(operators[comparison])},
                                   value, QString(), options);
    }
    case TConditionPage::Dates: {
        // "is equal", "before" and "after" map to =, < and >.
        static const char* operators[] = {"=", "<", ">"};
        if (range)
            return FreeFilterCondition(field, {kBetween, QStringLiteral(" - ")}, value, valueTo, options);
        return FreeFilterCondition(field, {comparisons[comparison], QLatin1String(operators[comparison])},
                                   value, QString(), options);
    }
    case TConditionPage::Text: {
        // In the page's order: "begin" maps to kStartWith, so FreeFilterCondition appends the like
        // character.
        const TFilterSign signs[] = {{QStringLiteral("is equal"), QStringLiteral("=")},
                                     {QStringLiteral("is not equal"), QStringLiteral("<>")},
                                     {kStartWith, QStringLiteral("LIKE")},
                                     {kContain, QStringLiteral("LIKE")}};
        return FreeFilterCondition(field, signs[comparison], value, QString(), options);
    }
    }
    return QString();
}

QString InsertFilterCondition(const QString& text, int* cursor, const QString& condition,
                              const QString& logicalOperator) {
    if (condition.isEmpty())
        return text;
    // Example: text "A=1", cursor 3, condition "B=2" with AND gives "A=1 AND B=2" and moves the
    // cursor to 11.
    const QString inserted =
        text.trimmed().isEmpty() ? condition : QStringLiteral(" %1 ").arg(logicalOperator) + condition;
    // A cursor outside the text is clamped into it before inserting.
    const int at = std::clamp(*cursor, 0, int(text.size()));
    *cursor = at + int(inserted.size());
    return text.left(at) + inserted + text.mid(at);
}

} // namespace tp::grid
