#pragma once
// The values of a column's funnel list: every distinct value of the field over all records, those present
// in the filtered records checked, sorted by the field's kind. No widget: the value list window shows them.

#include <QList>
#include <QString>
#include <functional>

namespace tp::db {
class Field;
class QueryDataSet;
} // namespace tp::db

namespace tp::grid {

struct TValueListEntry {
    QString Text; // the display text; "(empty)" for null
    bool Checked = false;
};

// Told every 100 records read of more than 1,000 (records read, records to read); false stops the reading.
using TValueListProgress = std::function<bool(int done, int total)>;

// The entries (without "(select all)"): the filtered records' values checked, the others unchecked; all
// checked when the dataset is not filtered. A reading stopped by the progress keeps the values read so far.
// The dataset returns to its record and filter.
QList<TValueListEntry> LoadValueList(db::QueryDataSet& dataSet, const db::Field& field,
                                     const TValueListProgress& progress = {});

} // namespace tp::grid
