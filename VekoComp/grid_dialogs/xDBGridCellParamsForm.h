#pragma once
// TxDBGridCellParamsForm: the dialog "Conditions for colored records" over a grid's cell conditions: the
// table of rules with its editors, moving and deleting rows, and "Ok", "Use" and "Cancel"; the "Value to
// compare" window of a rule's value. ShowCellConditions opens it.

#include "xDBGridCellCondTable.h"

#include <QDialog>
#include <functional>

class QTableWidget;

namespace tp::db {
class QueryDataSet;
} // namespace tp::db

namespace tp::grid {

class TxDBGridCellParamsForm : public QDialog {
    Q_OBJECT
public:
    // fields: the captions and names the "Field" column offers; images: the count of the grid's data images.
    TxDBGridCellParamsForm(TCellParamsCondList& list, db::QueryDataSet& dataSet,
                           const TCellCondTable::OfferedFields& fields, int images,
                           QWidget* parent = nullptr);

    TCellCondTable& Table() { return m_table; }
    // Shows the table's rows again (after the table was changed through Table()).
    void Reload();
    void OkClick();
    void UseClick();
    // Opens "Value to compare" for a row (whose field is offered); true when it ended with "Ok".
    bool EditValue(int row);
    // Runs a window of the dialog modally; tests replace it.
    std::function<int(QDialog&)> RunModal = [](QDialog& window) { return window.exec(); };

private:
    void showRows();
    void cellChanged(int row, int column);
    QStringList choicesOf(int column) const;

    TCellParamsCondList& m_list;
    db::QueryDataSet& m_dataSet;
    TCellCondTable m_table;
    int m_images;
    QTableWidget* grConditions = nullptr;
    bool m_showing = false;
};

// Opens the dialog for a grid's rules over an open dataset; true when it ended with "Ok".
bool ShowCellConditions(TCellParamsCondList& list, db::QueryDataSet* dataSet,
                        const TCellCondTable::OfferedFields& fields, int images = 0,
                        QWidget* parent = nullptr);

} // namespace tp::grid
