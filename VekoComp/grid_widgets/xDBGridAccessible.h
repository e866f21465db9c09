#pragma once
// What assistive technology sees of a grid view: a table whose first row of children are the column titles
// and whose cells are read through the table interface (rows and columns of the model, each cell named by
// its shown text). Installed once by the first grid view made.

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace tp::grid {

class TxGridView;

class TxGridViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TxGridViewAccessible(TxGridView* view);
    ~TxGridViewAccessible() override;

    // Makes every TxGridView answer with this interface.
    static void Install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int columnCount() const override;
    int rowCount() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int) const override { return {}; }
    int selectedCellCount() const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    TxGridView* View() const;

private:
    // A title (row -1) or a cell, made once and kept while the table's interface lives.
    QAccessibleInterface* item(int row, int column) const;
    mutable QHash<QPair<int, int>, QAccessible::Id> m_items;
};

} // namespace tp::grid
