#pragma once
// TGrid: the data viewer of the target page — a window "Data" filled by a multi-select data grid over the
// target query: sort by title, funnel filters, search by typing, the record count in the title button's
// hint, statistics in the title popup, and a popup with the grid's column and look dialogs.

#include <QWidget>

class QMenu;

namespace tp::db {
class QueryDataSet;
} // namespace tp::db

namespace tp::grid {
class TxDBGrid_MS;
} // namespace tp::grid

namespace tp::app {

class TGrid : public QWidget {
    Q_OBJECT
public:
    explicit TGrid(db::QueryDataSet* dataSet, QWidget* parent = nullptr);
    ~TGrid() override;

    grid::TxDBGrid_MS* Grid() const { return m_grid; }
    // Gives every column its default width again.
    void ResetColumnWidths();

private:
    grid::TxDBGrid_MS* m_grid;
    QMenu* m_popup = nullptr;
};

} // namespace tp::app
