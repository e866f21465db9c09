/*
 * Re-reads the query dataset behind a grid's DataSetModel and moves the grid's current cell back
 * to the dataset's current record.
 */
#include "xdbtool_ADO_grid.h"

#include "DataSetModel.h"
#include "QueryDataSet.h"
#include "xdbtool_ADO.h"

#include <QAbstractItemView>
#include <QApplication>

namespace tp::connect {

bool RefreshGridData(QAbstractItemView* grid, bool goFirst) {
    auto* model = grid ? qobject_cast<db::DataSetModel*>(grid->model()) : nullptr;
    db::QueryDataSet* ds = model ? model->dataSet() : nullptr;
    if (!ds)
        return false;
    // The wait cursor is restored on both the normal and the exception path, and the exception is
    // passed on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool found = false;
    try {
        found = RefreshADODataSet(*ds);
        if (goFirst)
            ds->first();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // recNo counts from 1, so record 1 is row 0; a column below 0 (no current index) becomes
    // column 0.
    const int row = ds->recNo() - 1;
    if (row >= 0)
        grid->setCurrentIndex(model->index(row, std::max(0, grid->currentIndex().column())));
    return found;
}

} // namespace tp::connect
