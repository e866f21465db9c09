#pragma once
// The sort state of a data grid and what a click on a column title makes of it: the sort field list, the
// direction list and which sort operation runs. No widget: the grid keeps one and asks it on each click.

#include <QList>
#include <QString>
#include <QStringList>

class QObject;

namespace tp::db {
class QueryDataSet;
} // namespace tp::db

namespace tp::grid {

using TSortFieldNames = QStringList;
using TSortDirections = QList<bool>; // true: descending

// A component that sorts and refreshes a grid's dataset and answers its filter-syntax questions.
class TxDBGridCustomSorter {
public:
    virtual ~TxDBGridCustomSorter() = default;
    bool GoToFirstAfterSort = false;
    bool GoToFirstAfterRefresh = false;

    // True when the dataset was sorted.
    virtual bool DoSort(QObject* sender, db::QueryDataSet& dataSet, const TSortFieldNames& names,
                        const TSortDirections& directions) = 0;
    virtual void DoRefresh(QObject* sender, db::QueryDataSet& dataSet);
    // The wildcard of filter texts; null for none.
    virtual QChar GetFilterWildCardChar() { return {}; }
    // The LIKE keyword of filter texts; empty for none.
    virtual QString GetFilterLikeOperator() { return {}; }
};

// The sort properties of a grid.
struct TGridSortState {
    QString SortFieldName;  // comma-separated
    bool SortDesc = false;  // one field without a direction list
    QString SortDirections; // comma-separated, "A" or "D" per field
};

// The names of a comma-separated list, trimmed, empty entries dropped.
TSortFieldNames SortFieldNamesArr(const QString& sortFieldName);
// The directions of a comma-separated "A"/"D" list; anything but "D" (any case) is ascending.
TSortDirections SortDirectionsArr(const QString& sortDirections, int count);
// The 1-based position of the field in the list (trimmed names, without regard to case); 0 when absent.
int PosInSortField(const QString& sortFieldName, const QString& fieldName);

// What a title click asks for: the field list with either one direction (ChangeSort) or a direction list
// (ChangeSortEx).
struct TTitleClickSort {
    bool Ex = false;
    QString FieldNames;
    QString Directions; // Ex only, normalised: one "A" or "D" per field
    bool Desc = false;  // ChangeSort only
};

// A click on the title of fieldName (shift/ctrl held); ex when a sorter or an OnChangeSortEx handler sorts.
TTitleClickSort TitleClickSort(const TGridSortState& state, const QString& fieldName, bool shift, bool ctrl,
                               bool ex);
// Whether the field is sorted descending: from the direction list when sorting goes through the sorter or
// the Ex event, else SortDesc.
bool GetSortDirection(const TGridSortState& state, const QString& fieldName, bool ex);

} // namespace tp::grid
