/*
 * Converts between a rule's compare value text and the choices of the value window. A text
 * starting with "=" names today's date ("=$Date") or another field, optionally inside a summary
 * name such as SUM(...); any other text is a fixed value. CompareValueOf writes those same forms.
 * FixedCompareValues offers the distinct values of one field, read over every record.
 */
#include "xDBGridCompareValue.h"

#include "Field.h"
#include "QueryDataSet.h"
#include "xDBGridCellCond.h"

#include <QLocale>
#include <QSet>
#include <algorithm>

namespace tp::grid {

TCompareValueChoice PreselectCompareValue(const QString& value) {
    TCompareValueChoice choice;
    if (!value.startsWith(u'=')) {
        choice.fixedText = value;
        return choice;
    }
    const QString reference = value.mid(1);
    if (reference.compare(QLatin1String("$Date"), Qt::CaseInsensitive) == 0) {
        choice.kind = TCompareValueChoice::DateValue;
        choice.alwaysToday = true;
        choice.date = QDate::currentDate();
        return choice;
    }
    choice.kind = TCompareValueChoice::OtherField;
    const qsizetype open = reference.indexOf(u'(');
    const qsizetype close = open >= 0 ? reference.indexOf(u')', open + 1) : -1;
    // A summary needs a name before "(" and some text before ")": "=sum(Price)" gives SUM and
    // Price. "=Price", or "=xyz(Price)" with xyz not among CellCondSummaries(), takes the whole
    // trimmed reference as the field name.
    const QString summary = open > 0 ? reference.left(open).trimmed().toUpper() : QString();
    if (close > open + 1 && CellCondSummaries().contains(summary)) {
        choice.summary = summary;
        choice.fieldName = reference.mid(open + 1, close - open - 1).trimmed();
    } else {
        choice.fieldName = reference.trimmed();
    }
    return choice;
}

QString CompareValueOf(const TCompareValueChoice& choice) {
    switch (choice.kind) {
    case TCompareValueChoice::FixedValue:
        return choice.fixedText;
    case TCompareValueChoice::DateValue:
        // A chosen date is written without "=" in the locale's short format, so
        // PreselectCompareValue reads it back as a fixed value.
        return choice.alwaysToday ? QStringLiteral("=$Date")
                                  : QLocale().toString(choice.date, QLocale::ShortFormat);
    case TCompareValueChoice::OtherField:
        if (choice.fieldName.isEmpty())
            return QString();
        return choice.summary.isEmpty() ? QStringLiteral("=") + choice.fieldName
                                        : QStringLiteral("=%1(%2)").arg(choice.summary, choice.fieldName);
    }
    return QString();
}

QStringList FixedCompareValues(db::QueryDataSet& dataSet, const db::Field& field) {
    if (field.dataType() == db::FieldType::Boolean)
        return {QStringLiteral("Yes"), QStringLiteral("No")};
    struct Entry {
        QVariant value;
        QString text;
    };
    std::vector<Entry> entries;
    QSet<QString> seen;
    for (int position = 0; position < dataSet.recordCount(); ++position) {
        const QVariant value = dataSet.valueAt(position, field.index());
        if (value.isNull())
            continue;
        const QString text = db::Field::textOf(value, field.dataType());
        // Duplicates are found by case-folded text; the text and value of the first record are
        // kept.
        if (!seen.contains(text.toCaseFolded())) {
            seen.insert(text.toCaseFolded());
            entries.push_back({value, text});
        }
    }
    const bool dated = db::IsDateType(field.dataType());
    const bool numeric = db::IsNumericType(field.dataType());
    // Date fields compare by day count, numeric fields by number and others by locale-aware text;
    // the stable sort keeps record order among equal keys.
    const auto before = [&](const Entry& a, const Entry& b) {
        if (dated)
            return db::DayCountOf(a.value) < db::DayCountOf(b.value);
        if (numeric)
            return a.value.toDouble() < b.value.toDouble();
        return a.text.localeAwareCompare(b.text) < 0;
    };
    std::stable_sort(entries.begin(), entries.end(), before);
    QStringList out;
    for (const Entry& e : entries)
        out << e.text;
    return out;
}

} // namespace tp::grid
