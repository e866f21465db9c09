#pragma once
// RefreshGridData: reads the dataset behind a grid again, keeping the grid's sort and current record.

class QAbstractItemView;

namespace tp::connect {

// When the grid shows a query dataset (through a DataSetModel): reads it again (RefreshADODataSet without a
// key), keeps its sort, and with goFirst makes the first record current. The result is RefreshADODataSet's;
// false for a grid over anything else.
bool RefreshGridData(QAbstractItemView* grid, bool goFirst = true);

} // namespace tp::connect
