/*
 * Presents a grid view to assistive technology as a table. A factory, registered once, answers for
 * TxGridView widgets with a table interface. Its children are the widget's own controls, then one
 * title per column, then the cells row by row. Titles and cells are small objects made on first
 * request by item(), registered with QAccessible and cached by (row, column) until the table
 * interface is destroyed. Each cell reads its text, place and state from the view's model and
 * selection model when asked, so nothing is updated as the data changes.
 */
#include "xDBGridAccessible.h"

#include "xDBGridView.h"

#include <QHeaderView>
#include <QItemSelectionModel>

namespace tp::grid {

namespace {

// One title (row -1) or data cell of a grid view; its text and place are read when asked.
class TxGridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    TxGridCellAccessible(TxGridView* view, int row, int column)
        : m_view(view), m_row(row), m_column(column) {}

    // Valid only while the view and its model exist and the row and column lie below the model's
    // counts. A title (row -1) passes the row test even on an empty model, since -1 < 0.
    bool isValid() const override {
        const QAbstractItemModel* model = m_view ? m_view->model() : nullptr;
        return model && m_row < model->rowCount(m_view->rootIndex()) &&
               m_column < model->columnCount(m_view->rootIndex());
    }
    // Cells have no QObject of their own; the view is reached through parent().
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override {
        return m_row < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    // Name and Value give the same string: header data for a title, display-role data for a cell.
    QString text(QAccessible::Text t) const override {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value))
            return {};
        if (m_row < 0)
            return m_view->model()->headerData(m_column, Qt::Horizontal).toString();
        return modelIndex().data(Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        // A title's rectangle is its section's place in the header viewport at the header's full
        // height. Like a cell's, it is mapped to screen coordinates.
        if (m_row < 0) {
            const QHeaderView* header = m_view->horizontalHeader();
            const QRect r(header->sectionViewportPosition(m_column), 0, header->sectionSize(m_column),
                          header->height());
            return QRect(header->viewport()->mapToGlobal(r.topLeft()), r.size());
        }
        const QRect r = m_view->visualRect(modelIndex());
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid())
            return st;
        // Titles report an empty state. A cell is invisible when its visual rectangle is empty or
        // lies outside the viewport, for example after scrolling.
        if (m_row >= 0) {
            const QRect shown = m_view->visualRect(modelIndex());
            st.invisible = shown.isEmpty() || !m_view->viewport()->rect().intersects(shown);
            st.selectable = true;
            st.focusable = true;
            st.selected = isSelected();
            st.focused = m_view->hasFocus() && m_view->currentIndex() == modelIndex();
        }
        return st;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this)
                                                       : nullptr;
    }

    bool isSelected() const override {
        return m_row >= 0 && m_view->selectionModel() && m_view->selectionModel()->isSelected(modelIndex());
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        auto* table = static_cast<TxGridViewAccessible*>(parent());
        return {table->child(m_column)};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    // Used only for data rows; a title's row -1 would give an invalid index.
    QModelIndex modelIndex() const { return m_view->model()->index(m_row, m_column, m_view->rootIndex()); }

    // A QPointer, so a cell outliving its view reports itself invalid instead of touching a
    // deleted widget.
    QPointer<TxGridView> m_view;
    int m_row;
    int m_column;
};

// Compares the class name exactly; returning null leaves the object to other factories.
QAccessibleInterface* GridViewFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(TxGridView::staticMetaObject.className()) && object->isWidgetType())
        return new TxGridViewAccessible(static_cast<TxGridView*>(object));
    return nullptr;
}

} // namespace

TxGridViewAccessible::TxGridViewAccessible(TxGridView* view) : QAccessibleWidget(view, QAccessible::Table) {}

// Deletes every cell and title interface that item() registered, so none outlives the table.
TxGridViewAccessible::~TxGridViewAccessible() {
    for (QAccessible::Id id : std::as_const(m_items))
        QAccessible::deleteAccessibleInterface(id);
}

void TxGridViewAccessible::Install() {
    // The static local's initializer runs only on the first call, so the factory is installed once
    // however often Install is called.
    static const bool installed = [] {
        QAccessible::installFactory(GridViewFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

TxGridView* TxGridViewAccessible::View() const {
    return static_cast<TxGridView*>(widget());
}

void* TxGridViewAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

int TxGridViewAccessible::columnCount() const {
    const QAbstractItemModel* model = View()->model();
    return model ? model->columnCount(View()->rootIndex()) : 0;
}

int TxGridViewAccessible::rowCount() const {
    const QAbstractItemModel* model = View()->model();
    return model ? model->rowCount(View()->rootIndex()) : 0;
}

QString TxGridViewAccessible::columnDescription(int column) const {
    const QAbstractItemModel* model = View()->model();
    return model ? model->headerData(column, Qt::Horizontal).toString() : QString();
}

// Accepts rows -1 (titles) to rowCount-1. A cached id is resolved back through QAccessible.
// Otherwise a new interface is registered and its id kept for the destructor.
QAccessibleInterface* TxGridViewAccessible::item(int row, int column) const {
    if (column < 0 || column >= columnCount() || row < -1 || row >= rowCount())
        return nullptr;
    const auto key = qMakePair(row, column);
    if (const auto it = m_items.constFind(key); it != m_items.constEnd())
        return QAccessible::accessibleInterface(*it);
    QAccessibleInterface* made = new TxGridCellAccessible(View(), row, column);
    m_items.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

// The table interface counts rows from 0, so titles are not reachable here.
QAccessibleInterface* TxGridViewAccessible::cellAt(int row, int column) const {
    return row < 0 ? nullptr : item(row, column);
}

// The children: first the grid's own controls (titles' funnels and filter boxes, buttons, scroll bars), then
// the titles, then the cells row by row.
int TxGridViewAccessible::childCount() const {
    // For example, 3 controls, 4 columns and 10 rows give 3 + 4 * 11 = 47 children.
    return QAccessibleWidget::childCount() + columnCount() * (rowCount() + 1);
}

QAccessibleInterface* TxGridViewAccessible::child(int index) const {
    const int controls = QAccessibleWidget::childCount();
    if (index < controls)
        return index < 0 ? nullptr : QAccessibleWidget::child(index);
    const int columns = columnCount();
    index -= controls;
    // With 3 controls and 4 columns, index 3 becomes 0 and maps to item(-1, 0), the first title.
    // Index 7 becomes 4 and maps to item(0, 0). With no columns the result is null, so nothing is
    // divided by zero.
    return columns == 0 ? nullptr : item(index / columns - 1, index % columns);
}

int TxGridViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* cell = child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
    if (!cell)
        return QAccessibleWidget::indexOfChild(child);
    // The inverse of child(): with 3 controls and 4 columns, cell (0, 0) gives 3 + 1 * 4 + 0 = 7.
    // Children without a table-cell interface are left to the widget.
    return QAccessibleWidget::childCount() + (cell->rowIndex() + 1) * columnCount() + cell->columnIndex();
}

QAccessibleInterface* TxGridViewAccessible::childAt(int x, int y) const {
    // Maps the screen point into the viewport; only data cells are found, not titles or controls.
    const QPoint inView = View()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = View()->indexAt(inView);
    return index.isValid() ? item(index.row(), index.column()) : nullptr;
}

// Counts each selected index. Row and column selection queries always report none.
int TxGridViewAccessible::selectedCellCount() const {
    return View()->selectionModel() ? int(View()->selectionModel()->selectedIndexes().size()) : 0;
}

QList<QAccessibleInterface*> TxGridViewAccessible::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    if (!View()->selectionModel())
        return cells;
    for (const QModelIndex& index : View()->selectionModel()->selectedIndexes())
        cells.append(item(index.row(), index.column()));
    return cells;
}

} // namespace tp::grid
