#pragma once
// TGrid: the data viewer of the target page — a window "Data" with a read-only table of the target query.

#include <QWidget>

class QTableView;

namespace tp::db {
class DataSetModel;
class QueryDataSet;
} // namespace tp::db

namespace tp::app {

class TGrid : public QWidget {
    Q_OBJECT
public:
    explicit TGrid(db::QueryDataSet* dataSet, QWidget* parent = nullptr);
    ~TGrid() override;

    QTableView* Grid() const { return m_grid; }
    // Gives every column its default width again.
    void ResetColumnWidths();

private:
    void UpdateRecordCountHint();

    db::DataSetModel* m_model;
    QTableView* m_grid;
};

} // namespace tp::app
