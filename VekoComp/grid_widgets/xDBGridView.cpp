/*
 * A table view that keeps no data per row: a row's place comes from one row height and the
 * vertical scroll bar, whose value is the top row, and a column's place comes from the sections of
 * the horizontal header. The first frozen shown columns are laid at their unscrolled header
 * positions, so painting, hit tests and the header's mouse handling each shift them by the scroll
 * offset. updateGeometries sets the margins, the two headers' places and both scroll ranges, and
 * every model row change reaches it through layoutChanged. paintEvent paints the scrolling columns
 * clipped right of the frozen strip, then the frozen ones over them.
 */
#include "xDBGridView.h"

#include "xDBGridAccessible.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <algorithm>

namespace tp::grid {

// ------------------------------------------------------------------------------------------ row headers

TxGridRowHeader::TxGridRowHeader(TxGridView* view) : QWidget(view), m_view(view) {
    setObjectName(QStringLiteral("RowHeaders"));
    setAccessibleName(tr("Row headers"));
}

// Only the width counts: updateGeometries gives the row header the viewport's height and takes
// this width (14) as the left margin.
QSize TxGridRowHeader::sizeHint() const {
    return QSize(14, 0);
}

// updateGeometries reads isHidden() for the left margin, so it runs after the base call: hidden
// gives margin 0, shown gives 14.
void TxGridRowHeader::setVisible(bool visible) {
    QWidget::setVisible(visible);
    m_view->updateGeometries();
}

void TxGridRowHeader::paintRow(QPainter* painter, const QRect& rect, int row) const {
    QStyleOptionHeader opt;
    opt.initFrom(this);
    opt.orientation = Qt::Vertical;
    opt.rect = rect;
    opt.section = row;
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
}

// Rows start at the top row at y 0, one row height apart, until the last row or the widget's
// bottom. Example: height 20, widget 50 high: rows top, top+1 and top+2 at y 0, 20 and 40, the
// last one cut.
void TxGridRowHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int height = m_view->rowHeight();
    const int rows = m_view->rowCount();
    for (int row = m_view->topRow(), y = 0; row < rows && y < this->height(); ++row, y += height)
        paintRow(&painter, QRect(0, y, width(), height), row);
}

void TxGridRowHeader::mousePressEvent(QMouseEvent* event) {
    // The row header spans the viewport's rows exactly, so its y is a viewport y for rowAt; below
    // the last row gives -1 and no row change.
    const int row = m_view->rowAt(event->position().toPoint().y());
    if (event->button() == Qt::LeftButton && row >= 0)
        m_view->rowHeaderPressed(row);
    QWidget::mousePressEvent(event);
}

// ------------------------------------------------------------------------------------------------ titles

TxGridHeader::TxGridHeader(TxGridView* view) : QHeaderView(Qt::Horizontal, view), m_view(view) {
    setSectionsClickable(true);
}

// The base paints every title at its scrolled place; the frozen strip is then cleared with the
// button brush and the frozen titles painted again at their unscrolled places
// (columnViewportPosition gives those).
void TxGridHeader::paintEvent(QPaintEvent* event) {
    QHeaderView::paintEvent(event);
    if (m_view->frozenColumns() == 0)
        return;
    // The frozen titles over whatever scrolled beneath them.
    QPainter painter(viewport());
    painter.fillRect(QRect(0, 0, m_view->frozenWidth(), height()), palette().button());
    for (int visual = 0; visual < count(); ++visual) {
        const int column = logicalIndex(visual);
        if (!m_view->isColumnFrozen(column))
            continue;
        // paintSection may leave pen, brush or clip changed; save and restore keep each title's
        // paint from reaching the next one.
        painter.save();
        paintSection(&painter,
                     QRect(m_view->columnViewportPosition(column), 0, sectionSize(column), height()), column);
        painter.restore();
    }
}

// Example: offset 100, press at x 30 on a frozen title: the event goes on at x -70, where the
// header's layout has the section whose unscrolled position holds 30.
QMouseEvent TxGridHeader::Unfrozen(const QMouseEvent& event) const {
    // A frozen title lies at its place without the scroll offset; the header's layout has it at the offset.
    const QPointF at(event.position().x() - offset(), event.position().y());
    return QMouseEvent(event.type(), at, event.scenePosition(), event.globalPosition(), event.button(),
                       event.buttons(), event.modifiers(), event.pointingDevice());
}

void TxGridHeader::mousePressEvent(QMouseEvent* event) {
    // Remembered for the whole press, so a drag or resize that leaves the frozen strip keeps the
    // same shift until the release.
    m_pressFrozen = event->position().x() < m_view->frozenWidth();
    if (!m_pressFrozen)
        return QHeaderView::mousePressEvent(event);
    QMouseEvent unfrozen = Unfrozen(*event);
    QHeaderView::mousePressEvent(&unfrozen);
}

void TxGridHeader::mouseMoveEvent(QMouseEvent* event) {
    // With a button held the press decides; hovering decides by where the pointer is, so the
    // resize cursor shows at frozen edges.
    const bool frozen =
        event->buttons() != Qt::NoButton ? m_pressFrozen : event->position().x() < m_view->frozenWidth();
    if (!frozen)
        return QHeaderView::mouseMoveEvent(event);
    QMouseEvent unfrozen = Unfrozen(*event);
    QHeaderView::mouseMoveEvent(&unfrozen);
}

void TxGridHeader::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared here so the next hover or press starts from the pointer's place.
    const bool frozen = m_pressFrozen;
    m_pressFrozen = false;
    if (!frozen)
        return QHeaderView::mouseReleaseEvent(event);
    QMouseEvent unfrozen = Unfrozen(*event);
    QHeaderView::mouseReleaseEvent(&unfrozen);
}

void TxGridHeader::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click: its release follows it.
    m_pressFrozen = event->position().x() < m_view->frozenWidth();
    if (!m_pressFrozen)
        return QHeaderView::mouseDoubleClickEvent(event);
    QMouseEvent unfrozen = Unfrozen(*event);
    QHeaderView::mouseDoubleClickEvent(&unfrozen);
}

// ------------------------------------------------------------------------------------------------ view

TxGridView::TxGridView(QWidget* parent) : QAbstractItemView(parent) {
    TxGridViewAccessible::Install();
    // The header comes before the row header. updateGeometries returns early until both exist.
    setHorizontalHeader(new TxGridHeader(this));
    setRowHeader(new TxGridRowHeader(this));
    // Per item: the vertical bar's value is a row index (topRow reads it). Per pixel: the
    // horizontal value is the header offset in pixels.
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
}

TxGridView::~TxGridView() {
    // The header and the model may go after this part of the view: their signals go nowhere then.
    m_header->disconnect(this);
    if (model())
        model()->disconnect(this);
}

// setModel uses m_header unconditionally; the constructor's header means one is always set. A null
// or repeated header changes nothing.
void TxGridView::setHorizontalHeader(TxGridHeader* header) {
    if (!header || header == m_header)
        return;
    // The old header is a child of the view and is deleted here; its connections to the view go
    // with it.
    delete m_header;
    m_header = header;
    m_header->setParent(this);
    if (model())
        m_header->setModel(model());
    // Resized or moved sections move every cell right of them, so the scroll range and the whole
    // viewport are redone.
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(m_header, &QHeaderView::sectionMoved, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(m_header, &QHeaderView::sectionCountChanged, this, &TxGridView::updateGeometries);
    connect(m_header, &QHeaderView::geometriesChanged, this, &TxGridView::updateGeometries);
    updateGeometries();
}

void TxGridView::setRowHeader(TxGridRowHeader* rowHeader) {
    if (!rowHeader || rowHeader == m_rowHeader)
        return;
    delete m_rowHeader;
    m_rowHeader = rowHeader;
    m_rowHeader->setParent(this);
    updateGeometries();
}

void TxGridView::setModel(QAbstractItemModel* model) {
    // The view's connections to the model it leaves go, its own and the base view's (which drops them
    // anyway).
    if (this->model())
        this->model()->disconnect(this);
    QAbstractItemView::setModel(model);
    // The header takes the same model, so its section count follows the model's column count.
    m_header->setModel(model);
    if (model) {
        // The row count is all the view knows of the rows: any change of it lays the view out again.
        connect(model, &QAbstractItemModel::rowsInserted, this, &TxGridView::layoutChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TxGridView::layoutChanged);
        connect(model, &QAbstractItemModel::modelReset, this, &TxGridView::layoutChanged);
        connect(model, &QAbstractItemModel::layoutChanged, this, &TxGridView::layoutChanged);
    }
    // Also runs for a null model: rowCount is 0, so the vertical range becomes 0 to 0.
    layoutChanged();
}

void TxGridView::rowHeaderPressed(int row) {
    if (model())
        setCurrentIndex(model()->index(row, std::max(0, currentIndex().column()), rootIndex()));
}

void TxGridView::layoutChanged() {
    updateGeometries();
    viewport()->update();
    m_rowHeader->update();
}

// ------------------------------------------------------------------------------------------------ geometry

void TxGridView::setRowHeight(int height) {
    // At least 1, since rowsPerPage and rowAt divide by it.
    height = std::max(1, height);
    if (height == m_rowHeight)
        return;
    m_rowHeight = height;
    layoutChanged();
}

int TxGridView::rowCount() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int TxGridView::topRow() const {
    // Scrolling per item, the value counts rows, not pixels.
    return verticalScrollBar()->value();
}

int TxGridView::rowsPerPage() const {
    // Whole rows only. Example: viewport 95 high, rows 20 high: 4. At least 1, so paging always
    // moves.
    return std::max(1, viewport()->height() / m_rowHeight);
}

void TxGridView::setBottomRowsCovered(int rows) {
    if (rows == m_covered)
        return;
    // The check uses the raw value; a negative count is stored as 0.
    m_covered = std::max(0, rows);
    updateGeometries();
}

int TxGridView::rowAt(int y) const {
    if (y < 0)
        return -1;
    // Example: top row 10, rows 20 high, y 45: row 12, or -1 if the model has 12 rows or fewer. A
    // y past the viewport's bottom still gives a row.
    const int row = topRow() + y / m_rowHeight;
    return row < rowCount() ? row : -1;
}

int TxGridView::rowViewportPosition(int row) const {
    // Negative for rows above the top row.
    return (row - topRow()) * m_rowHeight;
}

int TxGridView::columnWidth(int column) const {
    return m_header->sectionSize(column);
}

void TxGridView::setColumnWidth(int column, int width) {
    m_header->resizeSection(column, width);
}

int TxGridView::columnAt(int x) const {
    if (m_frozen > 0 && x >= 0 && x < frozenWidth())
        return m_header->logicalIndexAt(x - m_header->offset());
    return m_header->logicalIndexAt(x);
}

int TxGridView::columnViewportPosition(int column) const {
    // Frozen columns ignore the scroll offset; the others are at their position minus the offset.
    return isColumnFrozen(column) ? m_header->sectionPosition(column)
                                  : m_header->sectionViewportPosition(column);
}

void TxGridView::setFrozenColumns(int count) {
    count = std::max(0, count);
    if (count == m_frozen)
        return;
    m_frozen = count;
    updateGeometries();
    viewport()->update();
    // The frozen titles are painted by the header, so its viewport is repainted too.
    m_header->viewport()->update();
}

bool TxGridView::isColumnFrozen(int column) const {
    // Hidden columns are never frozen and do not count. Example: 2 frozen, visual order A, hidden
    // B, C, D: A and C are frozen, D has two shown columns before it and is not.
    if (m_frozen <= 0 || column < 0 || column >= m_header->count() || m_header->isSectionHidden(column))
        return false;
    int shownBefore = 0;
    for (int visual = m_header->visualIndex(column) - 1; visual >= 0; --visual) {
        if (!m_header->isSectionHidden(m_header->logicalIndex(visual)) && ++shownBefore >= m_frozen)
            return false;
    }
    return true;
}

int TxGridView::frozenWidth() const {
    int width = 0;
    int shown = 0;
    // Sums the widths of the first m_frozen shown columns in visual order; if fewer are shown, of
    // all of them.
    for (int visual = 0; visual < m_header->count() && shown < m_frozen; ++visual) {
        const int column = m_header->logicalIndex(visual);
        if (!m_header->isSectionHidden(column)) {
            width += m_header->sectionSize(column);
            ++shown;
        }
    }
    return width;
}

bool TxGridView::isColumnHidden(int column) const {
    return m_header->isSectionHidden(column);
}

void TxGridView::setColumnHidden(int column, bool hide) {
    m_header->setSectionHidden(column, hide);
}

void TxGridView::setShowGrid(bool show) {
    m_showGrid = show;
    viewport()->update();
}

void TxGridView::setGridStyle(Qt::PenStyle style) {
    m_gridStyle = style;
    viewport()->update();
}

void TxGridView::setGridColor(const QColor& color) {
    m_gridColor = color;
    viewport()->update();
}

void TxGridView::setWordWrap(bool on) {
    m_wordWrap = on;
    viewport()->update();
}

void TxGridView::updateGeometries() {
    // setViewportMargins and the headers' setGeometry can reach here again through
    // geometriesChanged; the flag stops that loop.
    if (m_inGeometries || !m_header || !m_rowHeader)
        return;
    m_inGeometries = true;
    const int top =
        m_header->isHidden() ? 0 : std::max(m_header->minimumHeight(), m_header->sizeHint().height());
    const int left = m_rowHeader->isHidden() ? 0 : m_rowHeader->sizeHint().width();
    setViewportMargins(left, top, 0, 0);
    const QRect vg = viewport()->geometry();
    // Both headers sit in the margins beside the viewport, matching its left, top, width and
    // height.
    m_header->setGeometry(vg.left(), vg.top() - top, vg.width(), top);
    m_rowHeader->setGeometry(vg.left() - left, vg.top(), left, vg.height());

    QScrollBar* hbar = horizontalScrollBar();
    hbar->setPageStep(vg.width());
    hbar->setSingleStep(20);
    // Example: headers 900 wide, viewport 600: range 0 to 300.
    hbar->setRange(0, std::max(0, m_header->length() - vg.width()));
    QScrollBar* vbar = verticalScrollBar();
    const int page = rowsPerPage();
    vbar->setPageStep(page);
    vbar->setSingleStep(1);
    const int rows = rowCount();
    // Example: 100 rows, 2 covered, 10 per page: 0 to 92, so the last rows can rise above a footer
    // two rows high. An empty model gives 0.
    vbar->setRange(0, rows > 0 ? std::max(0, rows + m_covered - page) : 0);
    // If the new range cut the bar's value back, the header follows it.
    m_header->setOffset(hbar->value());
    QAbstractItemView::updateGeometries();
    m_inGeometries = false;
}

void TxGridView::scrollContentsBy(int dx, int dy) {
    if (dx != 0)
        m_header->setOffset(horizontalScrollBar()->value());
    // dy is in rows (scrolling per item); the viewport moves by pixels.
    const int pixels = dy * m_rowHeight;
    // Frozen columns stay where they are: a sideways move paints the rows again.
    const bool sideways = dx != 0 && m_frozen > 0;
    // Blitting sideways would move the frozen cells with the rest, and a move of a viewport or
    // more would copy nothing, so both repaint everything.
    if (!sideways && std::abs(pixels) < viewport()->height() && std::abs(dx) < viewport()->width())
        viewport()->scroll(dx, pixels);
    else
        viewport()->update();
    if (dy != 0)
        m_rowHeader->update();
}

int TxGridView::horizontalOffset() const {
    return m_header->offset();
}

int TxGridView::verticalOffset() const {
    // The top row's pixel offset, for the base class's pixel-based use.
    return topRow() * m_rowHeight;
}

bool TxGridView::isIndexHidden(const QModelIndex& index) const {
    return m_header->isSectionHidden(index.column());
}

QRect TxGridView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex() || isIndexHidden(index))
        return {};
    // The cell leaves out the grid line on its right and bottom edges, as paintCells does.
    const int line = m_showGrid ? 1 : 0;
    return QRect(columnViewportPosition(index.column()), rowViewportPosition(index.row()),
                 columnWidth(index.column()) - line, m_rowHeight - line);
}

QModelIndex TxGridView::indexAt(const QPoint& point) const {
    const int row = rowAt(point.y());
    const int column = columnAt(point.x());
    if (row < 0 || column < 0 || !model())
        return {};
    return model()->index(row, column, rootIndex());
}

void TxGridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || !model())
        return;
    // Rows under a footer do not count as shown.
    const int page = std::max(1, rowsPerPage() - m_covered);
    const int row = index.row();
    int top = topRow();
    switch (hint) {
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - page + 1;
        break;
    case PositionAtCenter:
        top = row - page / 2;
        break;
    case EnsureVisible:
        if (row < top)
            top = row;
        else if (row >= top + page)
            top = row - page + 1;
        break;
    }
    // Below 0 is cut here; the bar cuts values above its maximum.
    verticalScrollBar()->setValue(std::max(0, top));
    if (isIndexHidden(index))
        return;
    // Frozen columns are always in view; hidden ones have no place to scroll to.
    if (isColumnFrozen(index.column()))
        return;
    // The scrolling columns are seen right of the frozen ones.
    const int left = frozenWidth();
    const int x = m_header->sectionPosition(index.column());
    const int width = columnWidth(index.column());
    const int shown = viewport()->width();
    QScrollBar* hbar = horizontalScrollBar();
    // A column that would start under the frozen strip is scrolled to start at its edge; one
    // ending past the viewport is scrolled the least that shows its end, but never so far that its
    // start goes under the strip. Example: strip 100, x 500, width 150, viewport 600, value 0:
    // min(400, 50) = 50.
    if (x - hbar->value() < left)
        hbar->setValue(x - left);
    else if (x + width > hbar->value() + shown)
        hbar->setValue(std::min(x - left, x + width - shown));
}

// ------------------------------------------------------------------------------------------------ cursor

int TxGridView::nextVisibleColumn(int column, int step) const {
    const int count = m_header->count();
    for (int visual = m_header->visualIndex(column) + step; visual >= 0 && visual < count; visual += step) {
        const int logical = m_header->logicalIndex(visual);
        if (!m_header->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

int TxGridView::firstVisibleColumn() const {
    const int count = m_header->count();
    for (int visual = 0; visual < count; ++visual) {
        const int logical = m_header->logicalIndex(visual);
        if (!m_header->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

int TxGridView::lastVisibleColumn() const {
    for (int visual = m_header->count() - 1; visual >= 0; --visual) {
        const int logical = m_header->logicalIndex(visual);
        if (!m_header->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

QModelIndex TxGridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const int rows = rowCount();
    const int first = firstVisibleColumn();
    // An empty model or no shown column leaves no cell to move to.
    if (!model() || rows == 0 || first < 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, first, rootIndex());
    int row = current.row();
    // A current cell in a now hidden column moves as if from the first shown column.
    int column = isIndexHidden(current) ? first : current.column();
    const bool control = modifiers & Qt::ControlModifier;
    // At the last shown column, wrapping moves to the next row's first shown column (or the
    // previous row's last going back); on the first or last row, or without wrapping, the cell
    // stays.
    const auto stepColumn = [&](int step, bool wrap) {
        const int next = nextVisibleColumn(column, step);
        if (next >= 0) {
            column = next;
        } else if (wrap && row + step >= 0 && row + step < rows) {
            row += step;
            column = step > 0 ? first : lastVisibleColumn();
        }
    };
    switch (cursorAction) {
    case MoveUp:
        row = std::max(0, row - 1);
        break;
    case MoveDown:
        row = std::min(rows - 1, row + 1);
        break;
    case MoveLeft:
        stepColumn(-1, false);
        break;
    case MoveRight:
        stepColumn(1, false);
        break;
    case MovePrevious:
        stepColumn(-1, true);
        break;
    case MoveNext:
        stepColumn(1, true);
        break;
    case MoveHome:
        column = first;
        if (control)
            row = 0;
        break;
    case MoveEnd:
        column = lastVisibleColumn();
        if (control)
            row = rows - 1;
        break;
    case MovePageUp:
        // Paging moves by whole rows per page and stops at the first or last row.
        row = std::max(0, row - rowsPerPage());
        break;
    case MovePageDown:
        row = std::min(rows - 1, row + rowsPerPage());
        break;
    }
    return model()->index(row, column, rootIndex());
}

// ------------------------------------------------------------------------------------------------ selection

void TxGridView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!selectionModel() || !model() || rowCount() == 0)
        return;
    // A y below the last row maps to the last row; a negative y is cut to 0, so the top row is the
    // highest reachable.
    const QRect r = rect.normalized();
    const int rows = rowCount();
    const auto rowOf = [this, rows](int y) {
        const int row = rowAt(std::max(0, y));
        return row < 0 ? rows - 1 : row;
    };
    const int top = rowOf(r.top());
    const int bottom = rowOf(r.bottom());
    QItemSelection selection;
    if (selectionBehavior() == SelectRows) {
        const int columns = model()->columnCount(rootIndex());
        // Whole rows take every model column, hidden ones too.
        selection.select(model()->index(top, 0, rootIndex()),
                         model()->index(bottom, columns - 1, rootIndex()));
    } else {
        const int leftColumn = columnAt(std::max(0, r.left()));
        const int rightColumn = columnAt(r.right());
        // Columns are chosen by visual order, so a range is selected per column: logical indexes
        // between them need not be neighbours. A missing left end is visual 0, a missing right end
        // the last visual.
        const int left = leftColumn < 0 ? 0 : m_header->visualIndex(leftColumn);
        const int right = rightColumn < 0 ? m_header->count() - 1 : m_header->visualIndex(rightColumn);
        for (int visual = std::min(left, right); visual <= std::max(left, right); ++visual) {
            const int column = m_header->logicalIndex(visual);
            if (!m_header->isSectionHidden(column))
                selection.select(model()->index(top, column, rootIndex()),
                                 model()->index(bottom, column, rootIndex()));
        }
    }
    selectionModel()->select(selection, command);
}

QRegion TxGridView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int first = topRow();
    // Plus one covers the partly shown row at the bottom; ranges wholly outside these rows add
    // nothing.
    const int last = first + rowsPerPage() + 1;
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex() || range.bottom() < first || range.top() > last)
            continue;
        const int y = rowViewportPosition(std::max(range.top(), first));
        // The next row's top gives the range's bottom edge.
        const int bottom = rowViewportPosition(std::min(range.bottom(), last) + 1);
        for (int column = range.left(); column <= range.right(); ++column) {
            if (!isColumnHidden(column))
                region += QRect(columnViewportPosition(column), y, columnWidth(column), bottom - y);
        }
    }
    return region;
}

QModelIndexList TxGridView::selectedIndexes() const {
    QModelIndexList shown;
    if (!selectionModel())
        return shown;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        if (!isIndexHidden(index) && index.parent() == rootIndex())
            shown.append(index);
    }
    return shown;
}

int TxGridView::sizeHintForColumn(int column) const {
    // The rows shown, never all of them.
    int width = 0;
    const int rows = rowCount();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // n runs to rowsPerPage itself, so the partly shown bottom row counts too.
    for (int row = topRow(), n = 0; row < rows && n <= rowsPerPage(); ++row, ++n) {
        const QModelIndex index = model()->index(row, column, rootIndex());
        width = std::max(width, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    // One pixel more when lines are shown, since visualRect takes it from the width.
    return width + (m_showGrid ? 1 : 0);
}

// ------------------------------------------------------------------------------------------------ painting

void TxGridView::initViewItemOption(QStyleOptionViewItem* option) const {
    QAbstractItemView::initViewItemOption(option);
    // The selection highlight covers the whole cell, decoration included.
    option->showDecorationSelected = true;
    if (m_wordWrap)
        option->features |= QStyleOptionViewItem::WrapText;
}

void TxGridView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int rows = rowCount();
    if (!model() || rows == 0 || m_header->count() == 0)
        return;
    const QRect area = event->rect();
    // rowAt gives -1 for an area starting below the last row; an area ending below it paints up to
    // the last row.
    const int firstRow = rowAt(std::max(0, area.top()));
    if (firstRow < 0)
        return; // below the last row
    const int lastShown = rowAt(area.bottom());
    const int lastRow = lastShown < 0 ? rows - 1 : lastShown;

    // The frozen columns, and the scrolling ones in the painted area right of them.
    const int frozen = frozenWidth();
    QList<int> fixed;
    QList<int> scrolling;
    // The first scrolling column to paint is the one right of the strip, or at the area's left if
    // that lies further right.
    const int firstScrolling = columnAt(std::max(area.left(), frozen));
    const int lastScrolling = columnAt(area.right());
    const int firstVisual = firstScrolling < 0 ? 0 : m_header->visualIndex(firstScrolling);
    const int lastVisual = lastScrolling < 0 ? m_header->count() - 1 : m_header->visualIndex(lastScrolling);
    // Frozen columns are collected whatever the area, as they lie at the left; the others only
    // from the first visual index to paint.
    for (int visual = 0; visual <= lastVisual; ++visual) {
        const int column = m_header->logicalIndex(visual);
        if (isColumnFrozen(column))
            fixed.append(column);
        else if (visual >= firstVisual && !m_header->isSectionHidden(column))
            scrolling.append(column);
    }
    const QRect scrollingArea(frozen, 0, viewport()->width() - frozen, viewport()->height());
    // The clip keeps scrolled cells lying under the strip from showing; the frozen cells are then
    // painted unclipped over them.
    painter.setClipRect(scrollingArea);
    paintCells(painter, scrolling, firstRow, lastRow);
    painter.setClipping(false);
    paintCells(painter, fixed, firstRow, lastRow);
}

void TxGridView::paintCells(QPainter& painter, const QList<int>& columns, int firstRow, int lastRow) const {
    if (columns.isEmpty())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    const bool focus = hasFocus() && current.isValid();
    const QItemSelectionModel* selection = selectionModel();
    const int line = m_showGrid ? 1 : 0;
    for (int row = firstRow; row <= lastRow; ++row) {
        const int y = rowViewportPosition(row);
        for (int column : columns) {
            const QModelIndex index = model()->index(row, column, rootIndex());
            // Same rectangle as visualRect, short of the line pixels.
            option.rect =
                QRect(columnViewportPosition(column), y, columnWidth(column) - line, m_rowHeight - line);
            option.state = QStyle::State_Enabled;
            if (selection && selection->isSelected(index))
                option.state |= QStyle::State_Selected;
            if (focus && index == current)
                option.state |= QStyle::State_HasFocus;
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
    }
    if (!m_showGrid)
        return;
    // An invalid colour takes the style's grid line colour.
    const QColor colour = m_gridColor.isValid() ? m_gridColor
                                                : QColor::fromRgba(static_cast<QRgb>(style()->styleHint(
                                                      QStyle::SH_Table_GridLineColor, &option, this)));
    // Width 0 is a cosmetic pen: one pixel at any scale.
    painter.setPen(QPen(colour, 0, m_gridStyle));
    const int left = columnViewportPosition(columns.first());
    // Horizontal lines run from the first listed column to the end of the last, so the list is
    // expected in visual order.
    const int right = columnViewportPosition(columns.last()) + columnWidth(columns.last()) - 1;
    const int top = rowViewportPosition(firstRow);
    const int bottom = rowViewportPosition(lastRow + 1) - 1;
    for (int row = firstRow; row <= lastRow; ++row) {
        // Lines fall on each cell's last row and last column of pixels, the ones the cell
        // rectangles leave out.
        const int y = rowViewportPosition(row) + m_rowHeight - 1;
        painter.drawLine(left, y, right, y);
    }
    for (int column : columns) {
        const int x = columnViewportPosition(column) + columnWidth(column) - 1;
        painter.drawLine(x, top, x, bottom);
    }
}

} // namespace tp::grid
