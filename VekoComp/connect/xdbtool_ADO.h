#pragma once
// Helpers between a data grid and a query dataset: sorting the dataset when a column title is clicked and
// reading the dataset again, in both cases keeping the current record where it can.

#include <QString>

namespace tp::db {
class QueryDataSet;
} // namespace tp::db

namespace tp::connect {

// Sorts the dataset by the comma-separated field names, descending when asked. Accept is false, and the
// sort stays as it was, when the dataset is closed or being edited, when a field is missing or of a type
// that cannot be sorted (memo, binary), or when the sort fails. The current record stays current.
void SortADODataSet(db::QueryDataSet& dataSet, const QString& sortFieldName, bool sortDesc, bool& accept);

// The sort text SortADODataSet sets for the names: each name bracketed when it holds a blank (a lookup
// field stands for its key fields), " DESC" after each when descending, joined with ",". Throws DbError
// naming the field that cannot be sorted.
QString BuildSortText(const db::QueryDataSet& dataSet, const QString& sortFieldName, bool sortDesc);

// Reads the dataset again. A closed dataset is opened (false). With key fields (names separated by ";")
// the record with the former values of those fields is found again, else the first record is current.
// Without them the former current record is found again; when it no longer exists the current record is
// the last one of the natural order, the sort kept (false).
bool RefreshADODataSet(db::QueryDataSet& dataSet, const QString& keyFields = QString());

} // namespace tp::connect
