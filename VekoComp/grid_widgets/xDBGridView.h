#pragma once
// TxGridView: the table view under the data grid. All rows have one height, so where a row lies is
// arithmetic and the view keeps nothing per row: a million-record dataset costs it no memory. Columns are
// the sections of a horizontal header (TxGridHeader); the first frozen columns stay in place while the
// others scroll. TxGridRowHeader is its column of row headers.

#include <QAbstractItemView>
#include <QHeaderView>

namespace tp::grid {

class TxGridView;

// The row headers left of the cells: one section per shown row, painted by paintRow.
class TxGridRowHeader : public QWidget {
    Q_OBJECT
public:
    explicit TxGridRowHeader(TxGridView* view);
    QSize sizeHint() const override;
    // Shown or hidden, the view lays its cells out again.
    void setVisible(bool visible) override;

protected:
    // Paints the header of a row (a header section); subclasses add their marks.
    virtual void paintRow(QPainter* painter, const QRect& rect, int row) const;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TxGridView* m_view;
};

// The column titles of a grid view: a header whose frozen sections stay in place (painted over the
// scrolled ones and answering the mouse there) while the others scroll.
class TxGridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TxGridHeader(TxGridView* view);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The event at the place the header's own layout has for the point (frozen titles lie elsewhere there).
    QMouseEvent Unfrozen(const QMouseEvent& event) const;
    TxGridView* m_view;
    bool m_pressFrozen = false;
};

class TxGridView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit TxGridView(QWidget* parent = nullptr);
    ~TxGridView() override;

    void setModel(QAbstractItemModel* model) override;
    TxGridHeader* horizontalHeader() const { return m_header; }
    // Takes the header (its parent becomes the view); set before the model.
    void setHorizontalHeader(TxGridHeader* header);
    TxGridRowHeader* rowHeader() const { return m_rowHeader; }
    void setRowHeader(TxGridRowHeader* rowHeader);

    // Rows.
    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int height);
    int rowCount() const;
    // The row at a y of the viewport (-1 below the last row), and the viewport y of a row's top.
    int rowAt(int y) const;
    int rowViewportPosition(int row) const;
    // The first row shown and how many rows fit the viewport whole.
    int topRow() const;
    int rowsPerPage() const;
    // Rows the scroll range adds below the last one (a footer laid over the bottom rows).
    void setBottomRowsCovered(int rows);

    // Columns, by logical index.
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    int columnAt(int x) const;
    int columnViewportPosition(int column) const;
    bool isColumnHidden(int column) const;
    void setColumnHidden(int column, bool hide);
    // The first count shown columns stay at the left edge while the others scroll beside them.
    int frozenColumns() const { return m_frozen; }
    void setFrozenColumns(int count);
    bool isColumnFrozen(int column) const;
    // The width the frozen columns take at the left of the viewport.
    int frozenWidth() const;

    // Lines between the cells.
    bool showGrid() const { return m_showGrid; }
    void setShowGrid(bool show);
    Qt::PenStyle gridStyle() const { return m_gridStyle; }
    void setGridStyle(Qt::PenStyle style);
    // Invalid: the style's colour.
    QColor gridColor() const { return m_gridColor; }
    void setGridColor(const QColor& color);
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    QModelIndexList selectedIndexes() const override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    int sizeHintForColumn(int column) const override;
    // A left press on the header of a row: makes it the current row, in the current column.
    virtual void rowHeaderPressed(int row);

private:
    friend class TxGridRowHeader;
    int firstVisibleColumn() const;
    int lastVisibleColumn() const;
    int nextVisibleColumn(int column, int step) const;
    void layoutChanged();
    // The cells of the rows in the columns (shown in that order), then the lines between them.
    void paintCells(QPainter& painter, const QList<int>& columns, int firstRow, int lastRow) const;

    TxGridHeader* m_header = nullptr;
    TxGridRowHeader* m_rowHeader = nullptr;
    int m_rowHeight = 20;
    int m_covered = 0;
    int m_frozen = 0;
    bool m_showGrid = true;
    Qt::PenStyle m_gridStyle = Qt::SolidLine;
    QColor m_gridColor;
    bool m_wordWrap = false;
    bool m_inGeometries = false;
};

} // namespace tp::grid
