#pragma once
// Column statistics of a data grid: sums, extremes, averages, counts and distinct values of each column's
// field over every record (and over the selected records of a multi-select grid), and the filling of texts
// such as "Sum = %sum" with them. No widget: the title popup and the footer show what this computes.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace tp::db {
class Field;
class QueryDataSet;
} // namespace tp::db

namespace tp::grid {

struct TDistinctValues {
    QString Value;
    int Count = 0;
};

// The statistics of one column.
struct TSummaryResults {
    const db::Field* Field = nullptr;
    double Sum = 0, Min = 0, Max = 0, Avg = 0;
    int CountValues = 0, CountEmpty = 0;
    double SelSum = 0, SelMin = 0, SelMax = 0, SelAvg = 0;
    int SelCountValues = 0, SelCountEmpty = 0;
    int DistinctValueCount = 0;
    QList<TDistinctValues> DistinctValues; // the most frequent display texts, at most 25
};

// The lines of the title popup when none are set.
QStringList DefaultTitlePopupLines();

// Whether the current record is selected (multi-select grids); none for a plain grid.
using TIsRecordSelected = std::function<bool()>;

// Scans every record of the open dataset (views silent, the current record kept) and computes the
// statistics of the fields given (null entries for columns without a field), in the same order. Distinct
// display texts are counted only with countDistinct.
QList<TSummaryResults> CalculateSummaryResults(db::QueryDataSet& dataSet,
                                               const QList<const db::Field*>& fields,
                                               const TIsRecordSelected& isSelected, bool countDistinct);

// An average rounded to about six significant digits, never coarser than whole units.
double RoundSummaryAverage(double value);

// Changes the display text of one tag (OnGetSummaryResult): field, results, tag ("%SUM"), for the footer.
using TGetSummaryResult = std::function<void(const db::Field* field, const TSummaryResults& results,
                                             const QString& tag, bool forFooter, QString& displayText)>;

// Fills the tags of text with the results of a field; the display texts of the tags found, joined with "; ",
// go to valueList when given.
QString FillSummaryText(const QString& text, const TSummaryResults& results, int recNo, bool forFooter,
                        QString* valueList = nullptr, const TGetSummaryResult& onGetSummaryResult = {});

} // namespace tp::grid
