/*
 * Builds the checked list of distinct values for one column's funnel filter. The dataset is read
 * position by position through valueAt, first in its current (possibly filtered) view, giving
 * checked entries, then, if a filter is on, with the filter off, so values found only outside the
 * filter are added unchecked. Controls stay disabled during the unfiltered pass, and the filter
 * and current record are restored after it. The entries are then sorted by the field's kind, with
 * "(empty)" first.
 */
#include "xDBGridValueList.h"

#include "Field.h"
#include "QueryDataSet.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>

namespace tp::grid {

namespace {

const QString kEmpty = QStringLiteral("(empty)");

// Null and invalid values share the "(empty)" entry. Memo texts are cut to 200 characters, so two
// memos that differ only after that point become one entry.
QString entryText(const QVariant& v, const db::Field& field) {
    if (!v.isValid() || v.isNull())
        return kEmpty;
    QString text = db::Field::textOf(v, field.dataType());
    if (db::IsMemoLike(field.dataType()))
        text.truncate(200);
    return text;
}

} // namespace

QList<TValueListEntry> LoadValueList(db::QueryDataSet& dataSet, const db::Field& field,
                                     const TValueListProgress& progress) {
    QList<TValueListEntry> entries;
    QHash<QString, QVariant> sortKeys;
    if (!dataSet.isActive())
        return entries;
    QHash<QString, int> seen;
    // With a filter on, the count of records still to read is unknown, so -1 is passed. The
    // progress is then asked every 100 records, whatever the size.
    const int total = dataSet.filtered() ? -1 : dataSet.recordCount();
    int done = 0;
    bool stopped = false;
    auto readView = [&](bool checked) {
        const int count = dataSet.recordCount();
        for (int pos = 0; pos < count && !stopped; ++pos) {
            if (progress && ++done % 100 == 0 && (total < 0 || total > 1000))
                stopped = !progress(done, total);
            const QVariant v = dataSet.valueAt(pos, field.index());
            const QString text = entryText(v, field);
            if (seen.contains(text))
                continue;
            // The hash stops duplicates across both passes. A value already seen in the filtered
            // pass stays checked when the unfiltered pass meets it again.
            seen.insert(text, static_cast<int>(entries.size()));
            entries.append({text, checked});
            // The first raw value met for a text is kept as its sort key, so sorting compares
            // numbers and dates rather than their display texts.
            sortKeys.insert(text, v);
        }
    };
    readView(true);
    bool anyUnchecked = false;
    // A reading stopped by the progress skips the unfiltered pass, so values outside the filter
    // are then missing.
    if (dataSet.filtered() && !stopped) {
        const db::Bookmark current = dataSet.bookmark();
        const qsizetype before = entries.size();
        dataSet.disableControls();
        try {
            dataSet.setFiltered(false);
            readView(false);
            dataSet.setFiltered(true);
            if (!current.isNull() && dataSet.bookmarkValid(current))
                dataSet.gotoBookmark(current);
        } catch (...) {
            dataSet.enableControls();
            throw;
        }
        dataSet.enableControls();
        anyUnchecked = entries.size() > before;
    }
    const bool numeric = db::IsNumericType(field.dataType()) && field.dataType() != db::FieldType::Boolean;
    const bool date = db::IsDateType(field.dataType());
    // The sort is stable, so entries with equal keys keep their reading order. Booleans are left
    // out of the numeric branch and sort by their text.
    std::stable_sort(entries.begin(), entries.end(), [&](const TValueListEntry& a, const TValueListEntry& b) {
        if (a.Text == kEmpty || b.Text == kEmpty)
            return a.Text == kEmpty && b.Text != kEmpty;
        const QVariant& x = sortKeys[a.Text];
        const QVariant& y = sortKeys[b.Text];
        if (numeric)
            return x.toDouble() < y.toDouble();
        if (date)
            return x.toDateTime() < y.toDateTime();
        return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
    });
    if (!anyUnchecked) {
        for (TValueListEntry& e : entries)
            e.Checked = true;
    }
    return entries;
}

} // namespace tp::grid
