/*
 * Computes summary values per column over a whole dataset and fills them into texts holding
 * %-tags. CalculateSummaryResults walks the dataset once from first to end. It accumulates sum,
 * minimum, maximum and counts of values and empty values for every record, and separately for
 * records isSelected marks. It can also count distinct display texts, and it returns to the saved
 * bookmark afterwards. Dates and times are summed as day numbers with the time of day as a
 * fraction, and are turned back into dates only for display. FillSummaryText replaces each tag it
 * finds, without regard to case, by text formatted after the field's display format, which a
 * callback may alter.
 */
#include "xDBGridSummary.h"

#include "Field.h"
#include "QueryDataSet.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace tp::grid {

namespace {

// Dates count as days since 30 December 1899 with the time of day as a fraction.
const QDate kDayZero(1899, 12, 30);

// Example: 31 December 1899 at 12:00 gives 1.5; a bare time gives only the fraction, so 06:00
// gives 0.25.
double dateNumber(const QVariant& v) {
    if (v.typeId() == QMetaType::QDate)
        return static_cast<double>(kDayZero.daysTo(v.toDate()));
    if (v.typeId() == QMetaType::QTime)
        return v.toTime().msecsSinceStartOfDay() / 86400000.0;
    const QDateTime dt = v.toDateTime();
    return static_cast<double>(kDayZero.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime dateOfNumber(double number) {
    // floor keeps the fraction non-negative for dates before day zero: -0.25 gives 29 December
    // 1899 at 18:00.
    const double days = std::floor(number);
    const auto ms = static_cast<int>(std::llround((number - days) * 86400000.0));
    return QDateTime(kDayZero.addDays(static_cast<qint64>(days)), QTime(0, 0).addMSecs(ms), Qt::UTC);
}

bool isNumeric(const db::Field& f) {
    // Truth fields are handled on their own even if IsNumericType counts them.
    return db::IsNumericType(f.dataType()) && f.dataType() != db::FieldType::Boolean;
}

bool isDate(const db::Field& f) {
    return db::IsDateType(f.dataType());
}

struct Accumulator {
    double sum = 0, min = 0, max = 0;
    int values = 0, empty = 0;
    // add does not count the value; the caller increments values afterwards, so the first value
    // seen (values == 0) sets both min and max.
    void add(double v) {
        if (values == 0 || v < min)
            min = v;
        if (values == 0 || v > max)
            max = v;
        sum += v;
    }
};

QString generalNumber(double v) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Up to 15 significant digits, without a group separator.
    return locale.toString(v, 'g', 15);
}

// A number as the field shows its values.
QString numberText(const db::Field& f, double v) {
    const QString format = f.displayFormat();
    if (format.isEmpty())
        return generalNumber(v);
    // The decimals are the '0' and '#' characters right after the first '.', and grouping is on
    // only when the format holds ','. "#,##0.00" gives 2 grouped decimals; "0.###" gives 3 fixed
    // decimals.
    const int point = static_cast<int>(format.indexOf(u'.'));
    int decimals = 0;
    if (point >= 0) {
        for (qsizetype i = point + 1; i < format.size() && (format[i] == u'0' || format[i] == u'#'); ++i)
            ++decimals;
    }
    QLocale locale;
    if (!format.contains(u','))
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(v, 'f', decimals);
}

QString dateText(const db::Field& f, double v) {
    const QDateTime dt = dateOfNumber(v);
    const QString format = f.displayFormat();
    QLocale locale;
    switch (f.dataType()) {
    case db::FieldType::Date:
        return format.isEmpty() ? locale.toString(dt.date(), QLocale::ShortFormat)
                                : dt.date().toString(db::Field::qtDateTimeFormat(format));
    case db::FieldType::Time:
        return format.isEmpty() ? locale.toString(dt.time(), QLocale::ShortFormat)
                                : dt.time().toString(db::Field::qtDateTimeFormat(format));
    default:
        return format.isEmpty() ? locale.toString(dt, QLocale::ShortFormat)
                                : dt.toString(db::Field::qtDateTimeFormat(format));
    }
}

enum class TagKind { RecNo, Count, Value, SumValue, Distinct };

struct Tag {
    const char* name;
    TagKind kind;
};

// The tags in the order in which they are filled.
const Tag kTags[] = {
    {"%RECNO", TagKind::RecNo},       {"%SUM", TagKind::SumValue},
    {"%MIN", TagKind::Value},         {"%MAX", TagKind::Value},
    {"%AVG", TagKind::Value},         {"%COUNTVAL", TagKind::Count},
    {"%COUNTNULL", TagKind::Count},   {"%COUNTALL", TagKind::Count},
    {"%SELSUM", TagKind::SumValue},   {"%SELMIN", TagKind::Value},
    {"%SELMAX", TagKind::Value},      {"%SELAVG", TagKind::Value},
    {"%SELCOUNTVAL", TagKind::Count}, {"%SELCOUNTNULL", TagKind::Count},
    {"%SELCOUNTALL", TagKind::Count}, {"%DISTINCTVALUES", TagKind::Distinct},
};

double tagNumber(const TSummaryResults& r, const QString& tag) {
    static const QHash<QString, double TSummaryResults::*> values = {
        {QStringLiteral("%SUM"), &TSummaryResults::Sum},
        {QStringLiteral("%MIN"), &TSummaryResults::Min},
        {QStringLiteral("%MAX"), &TSummaryResults::Max},
        {QStringLiteral("%AVG"), &TSummaryResults::Avg},
        {QStringLiteral("%SELSUM"), &TSummaryResults::SelSum},
        {QStringLiteral("%SELMIN"), &TSummaryResults::SelMin},
        {QStringLiteral("%SELMAX"), &TSummaryResults::SelMax},
        {QStringLiteral("%SELAVG"), &TSummaryResults::SelAvg},
    };
    // Counts and the distinct count are looked up by name; the value tags go through the
    // member-pointer table.
    if (tag == QLatin1String("%COUNTVAL"))
        return r.CountValues;
    if (tag == QLatin1String("%COUNTNULL"))
        return r.CountEmpty;
    if (tag == QLatin1String("%COUNTALL"))
        return r.CountValues + r.CountEmpty;
    if (tag == QLatin1String("%SELCOUNTVAL"))
        return r.SelCountValues;
    if (tag == QLatin1String("%SELCOUNTNULL"))
        return r.SelCountEmpty;
    if (tag == QLatin1String("%SELCOUNTALL"))
        return r.SelCountValues + r.SelCountEmpty;
    if (tag == QLatin1String("%DISTINCTVALUES"))
        return r.DistinctValueCount;
    return r.*values.value(tag);
}

QString tagText(const TSummaryResults& r, const Tag& tag, int recNo) {
    const QString name = QString::fromLatin1(tag.name);
    switch (tag.kind) {
    case TagKind::RecNo:
        // %RECNO shows the recNo argument, not a computed value.
        return QString::number(recNo);
    case TagKind::Count:
    case TagKind::Distinct:
        return QString::number(static_cast<qint64>(tagNumber(r, name)));
    case TagKind::Value:
    case TagKind::SumValue:
        break;
    }
    // Value tags need a field to be formatted; without one they are empty.
    if (!r.Field)
        return {};
    const double v = tagNumber(r, name);
    const db::Field& f = *r.Field;
    if (isNumeric(f))
        return numberText(f, v);
    if (isDate(f))
        return tag.kind == TagKind::SumValue ? generalNumber(v) : dateText(f, v);
    if (f.dataType() == db::FieldType::Boolean) {
        // For truth fields, sums and zero values show as integers and other values with 3
        // decimals. For example, 2 true of 3 values averages to 0.666667 and shows as "0.667".
        if (tag.kind == TagKind::SumValue || v == 0)
            return QString::number(static_cast<qint64>(std::llround(v)));
        return QLocale().toString(v, 'f', 3);
    }
    // Text fields give empty value texts.
    return {};
}

} // namespace

QStringList DefaultTitlePopupLines() {
    // Tags in lower or mixed case work because FillSummaryText matches them without regard to
    // case.
    return {QStringLiteral("Sum = %sum"),
            QStringLiteral("Min = %min"),
            QStringLiteral("Max = %max"),
            QStringLiteral("Avg = %avg"),
            QStringLiteral("-"),
            QStringLiteral("Count of values = %CountVal"),
            QStringLiteral("Count of empty = %CountNull"),
            QStringLiteral("Count of all = %CountAll"),
            QStringLiteral("Distinct values = %DistinctValues")};
}

double RoundSummaryAverage(double value) {
    if (value == 0 || !std::isfinite(value))
        return value;
    // Keeps about six significant digits: d is the decimal exponent minus 5, clamped to -15..0.
    // For 1234.56789, floor(log10) is 3 and d is -2, giving 123457 / 100 = 1234.57. Values of 1e5
    // and above round to integers.
    const int d = std::clamp(static_cast<int>(std::floor(std::log10(std::fabs(value)))) - 5, -15, 0);
    const double step = std::pow(10.0, d);
    return d < 0 ? std::round(value / step) / std::pow(10.0, -d) : std::round(value);
}

QList<TSummaryResults> CalculateSummaryResults(db::QueryDataSet& dataSet,
                                               const QList<const db::Field*>& fields,
                                               const TIsRecordSelected& isSelected, bool countDistinct) {
    // Results are sized and given their fields before the activity check, so an inactive dataset
    // yields zero values that can still be formatted.
    QList<TSummaryResults> results(fields.size());
    for (qsizetype i = 0; i < fields.size(); ++i)
        results[i].Field = fields[i];
    if (!dataSet.isActive())
        return results;
    std::vector<Accumulator> all(fields.size()), selected(fields.size());
    std::vector<QHash<QString, int>> distinct(countDistinct ? fields.size() : 0);
    // The current bookmark is saved so the walk can return to it; disableControls is paired with
    // enableControls on both the normal path and the exception path.
    const db::Bookmark current = dataSet.bookmark();
    dataSet.disableControls();
    try {
        for (dataSet.first(); !dataSet.eof(); dataSet.next()) {
            // Selection is asked of the current record; without a callback no record is selected.
            const bool sel = isSelected && isSelected();
            for (qsizetype i = 0; i < fields.size(); ++i) {
                const db::Field* f = fields[i];
                if (!f)
                    continue;
                Accumulator& a = all[i];
                Accumulator& s = selected[i];
                // Empty values count only as empty: they add nothing to sums, minimum, maximum,
                // value counts or distinct values.
                if (f->isNull()) {
                    ++a.empty;
                    if (sel)
                        ++s.empty;
                    continue;
                }
                double number = 0;
                bool counted = false;
                if (isNumeric(*f)) {
                    number = f->asFloat();
                    counted = true;
                } else if (isDate(*f)) {
                    number = dateNumber(f->value());
                    counted = true;
                }
                if (counted) {
                    a.add(number);
                    if (sel)
                        s.add(number);
                } else if (f->dataType() == db::FieldType::Boolean && f->asBoolean()) {
                    a.sum += 1;
                    if (sel)
                        s.sum += 1;
                }
                // Text fields and false truth values count as values without changing sums, so
                // their minimum and maximum stay 0.
                ++a.values;
                if (sel)
                    ++s.values;
                if (countDistinct)
                    ++distinct[i][f->displayText()];
            }
        }
    } catch (...) {
        dataSet.enableControls();
        throw;
    }
    // Returns only to a bookmark the dataset still accepts.
    if (!current.isNull() && dataSet.bookmarkValid(current))
        dataSet.gotoBookmark(current);
    dataSet.enableControls();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        TSummaryResults& r = results[i];
        const Accumulator& a = all[i];
        const Accumulator& s = selected[i];
        r.Sum = a.sum;
        r.Min = a.min;
        r.Max = a.max;
        r.CountValues = a.values;
        r.CountEmpty = a.empty;
        r.Avg = a.values ? RoundSummaryAverage(a.sum / a.values) : 0;
        r.SelSum = s.sum;
        r.SelMin = s.min;
        r.SelMax = s.max;
        r.SelCountValues = s.values;
        r.SelCountEmpty = s.empty;
        r.SelAvg = s.values ? RoundSummaryAverage(s.sum / s.values) : 0;
        if (!countDistinct)
            continue;
        r.DistinctValueCount = static_cast<int>(distinct[i].size());
        QList<TDistinctValues> list;
        list.reserve(distinct[i].size());
        for (auto it = distinct[i].cbegin(); it != distinct[i].cend(); ++it)
            list.append({it.key(), it.value()});
        // Most frequent first, with ties ordered by text without regard to case; only the first 25
        // are kept, while DistinctValueCount counts all of them.
        std::sort(list.begin(), list.end(), [](const TDistinctValues& x, const TDistinctValues& y) {
            if (x.Count != y.Count)
                return x.Count > y.Count;
            return x.Value.compare(y.Value, Qt::CaseInsensitive) < 0;
        });
        r.DistinctValues = list.mid(0, 25);
    }
    return results;
}

QString FillSummaryText(const QString& text, const TSummaryResults& results, int recNo, bool forFooter,
                        QString* valueList, const TGetSummaryResult& onGetSummaryResult) {
    QString out = text;
    QStringList values;
    for (const Tag& tag : kTags) {
        const QString name = QString::fromLatin1(tag.name);
        // Tags absent from the text are skipped, so the callback runs only for tags that appear.
        if (!out.contains(name, Qt::CaseInsensitive))
            continue;
        QString display = tagText(results, tag, recNo);
        if (onGetSummaryResult)
            onGetSummaryResult(results.Field, results, name, forFooter, display);
        out.replace(name, display, Qt::CaseInsensitive);
        // valueList gets the displays in kTags order, not in the order the tags appear in the
        // text.
        values << display;
    }
    if (valueList)
        *valueList = values.join(QStringLiteral("; "));
    return out;
}

} // namespace tp::grid
