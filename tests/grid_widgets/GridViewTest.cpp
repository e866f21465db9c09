/*
 * Drives a TxGridView through Qt's test helpers over a ten-million-row model, checking keyboard
 * moves, moved and hidden columns, clicks on cells and row headers, frozen columns and the
 * accessible table. The fixture attaches the model, shows the view at 400 by 300, waits until it
 * is exposed, then focuses it and makes cell (0,0) current, so every key press and click starts
 * from the same place. current() reduces the current index to a row and column pair, and
 * expectCurrentShown() checks that the view scrolled far enough to show that cell whole and find
 * it again by hit testing.
 */
#include "xDBGridView.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace tp::grid;

namespace {

// Ten million rows of five columns, each cell naming its place: more rows than a view could keep a record
// of each (80 MB for one int and one size each).
class PlacesModel : public QAbstractTableModel {
public:
    // Tests read this directly to compute the last row and expected counts; change it only through
    // setRows, so attached views see a reset.
    int rows = 10'000'000;
    // Any valid parent has no children, so the model is one flat table.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        // Text such as r5c3 for row 5, column 3 lets a test prove that the cell it reached is the
        // one it asked for.
        return QStringLiteral("r%1c%2").arg(index.row()).arg(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // Only horizontal titles have text; the vertical header gets an empty variant.
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return {};
        return QStringLiteral("Col %1").arg(section);
    }
    void setRows(int count) {
        // The reset tells attached views to drop their indexes and reread the row count; assigning
        // rows alone would leave them with the old count.
        beginResetModel();
        rows = count;
        endResetModel();
    }
};

class GridViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.setModel(&model);
        view.resize(400, 300);
        view.show();
        // An assert here stops the test before any event is sent if the window never appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setFocus();
        view.setCurrentIndex(model.index(0, 0));
    }
    std::pair<int, int> current() const { return {view.currentIndex().row(), view.currentIndex().column()}; }
    // The current cell lies whole inside the viewport and is the cell found at its own middle.
    void expectCurrentShown() const {
        const QRect cell = view.visualRect(view.currentIndex());
        EXPECT_TRUE(view.viewport()->rect().contains(cell))
            << "cell " << cell.y() << " of " << current().first;
        // Mapping the centre back to the same index shows that visualRect and indexAt agree, even
        // deep in the ten million rows.
        EXPECT_EQ(view.indexAt(cell.center()), view.currentIndex());
    }

    PlacesModel model;
    TxGridView view;
};

TEST_F(GridViewTest, KeysMoveTheCurrentCellAndKeepItShown) {
    // Taken after SetUp has sized the view; more than three rows are needed so that a page move
    // lands somewhere different from a one-row move.
    const int page = view.rowsPerPage();
    ASSERT_GT(page, 3);
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::pair<int, int> cell;
    };
    const int last = model.rows - 1;
    // Traced: Down goes to row 1; PageDown adds a page; End moves along the row to column 4, and
    // Right at the last column stays; Ctrl+End reaches row 9,999,999, where Down stays; PageUp
    // goes back one page; Left goes to column 3; Ctrl+Home returns to (0,0), where Up stays.
    const Step steps[] = {
        {Qt::Key_Down, Qt::NoModifier, {1, 0}},
        {Qt::Key_PageDown, Qt::NoModifier, {1 + page, 0}},
        {Qt::Key_End, Qt::NoModifier, {1 + page, 4}},
        {Qt::Key_Right, Qt::NoModifier, {1 + page, 4}},
        {Qt::Key_End, Qt::ControlModifier, {last, 4}},
        {Qt::Key_Down, Qt::NoModifier, {last, 4}},
        {Qt::Key_PageUp, Qt::NoModifier, {last - page, 4}},
        {Qt::Key_Left, Qt::NoModifier, {last - page, 3}},
        {Qt::Key_Home, Qt::ControlModifier, {0, 0}},
        {Qt::Key_Up, Qt::NoModifier, {0, 0}},
    };
    for (const Step& step : steps) {
        QTest::keyClick(&view, step.key, step.modifiers);
        EXPECT_EQ(current(), step.cell) << "after key " << step.key;
        expectCurrentShown();
    }
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    // With a page of 10, say, the top row must be 9,999,990, so the last page is full rather than
    // showing a lone row at the top.
    EXPECT_EQ(view.topRow(), model.rows - page) << "the last page ends with the last row";
    // The last row is painted in its place.
    EXPECT_EQ(view.rowAt(view.rowViewportPosition(last) + 1), last);
    // One pixel below the last row's top is inside it; a whole row height below is past the end,
    // where rowAt gives -1.
    EXPECT_EQ(view.rowAt(view.rowViewportPosition(last) + view.rowHeight()), -1);
}

TEST_F(GridViewTest, MovedAndHiddenColumnsAreSkippedAndFoundWhereTheyAreShown) {
    view.horizontalHeader()->moveSection(3, 0); // shown: 3 0 1 2 4
    view.setColumnHidden(1, true);              // shown: 3 0 2 4
    // Column 3 is shown first, so Right walks the shown order 0, 2, 4 and then stays at 4; hidden
    // column 1 is never made current.
    view.setCurrentIndex(model.index(5, 3));
    const int expected[] = {0, 2, 4, 4};
    for (int column : expected) {
        QTest::keyClick(&view, Qt::Key_Right);
        EXPECT_EQ(current().second, column);
    }
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(current().second, 3);
    // x = 2 falls in the first shown section, which is model column 3, not model column 0.
    EXPECT_EQ(view.columnAt(2), 3);
    // A hidden column has no area on screen.
    EXPECT_TRUE(view.visualRect(model.index(5, 1)).isEmpty());
    for (int column : {3, 0, 2}) {
        const QRect cell = view.visualRect(model.index(5, column));
        EXPECT_EQ(view.indexAt(cell.center()), model.index(5, column)) << column;
    }
}

TEST_F(GridViewTest, ClicksOnCellsAndRowHeadersMakeTheCurrentCell) {
    // Scrolled well past the first page, so the clicks below must map viewport positions to rows
    // far down the model.
    view.verticalScrollBar()->setValue(1000);
    const QRect cell = view.visualRect(model.index(1003, 2));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(current(), std::make_pair(1003, 2));
    // x = 5 is inside the row header, and y is two pixels below the top of row 1001.
    QTest::mouseClick(view.rowHeader(), Qt::LeftButton, {}, QPoint(5, view.rowViewportPosition(1001) + 2));
    EXPECT_EQ(current(), std::make_pair(1001, 2)) << "the row header keeps the column";
    // A click below the last row changes nothing.
    model.setRows(3);
    view.setCurrentIndex(model.index(1, 1));
    // cell's x still lies in column 2 after the reset, and y is four pixels past the bottom of the
    // third and last row.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      QPoint(cell.center().x(), view.rowHeight() * 3 + 4));
    EXPECT_EQ(current(), std::make_pair(1, 1));
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0) << "three rows fit";
}

TEST_F(GridViewTest, FrozenColumnsStayWhileTheOthersScrollBesideThem) {
    // Five columns of 150 pixels, 750 in all, are wider than the 400-pixel view, so there is
    // something to scroll.
    for (int c = 0; c < 5; ++c)
        view.setColumnWidth(c, 150);
    view.horizontalHeader()->moveSection(2, 0); // shown: 2 0 1 3 4
    // One frozen column is the first shown column, which after the move is model column 2.
    view.setFrozenColumns(1);
    EXPECT_TRUE(view.isColumnFrozen(2));
    EXPECT_FALSE(view.isColumnFrozen(0));
    EXPECT_EQ(view.frozenWidth(), 150);
    // The spy counts the header's sectionClicked signals from here on.
    QSignalSpy clicked(view.horizontalHeader(), &QHeaderView::sectionClicked);
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    // The scroll goes past the frozen width, so unfrozen columns have moved underneath the frozen
    // one.
    ASSERT_GT(view.horizontalScrollBar()->value(), 150);
    EXPECT_EQ(view.columnViewportPosition(2), 0);
    EXPECT_EQ(view.columnAt(10), 2);
    // At full scroll, x = 10 still hits frozen column 2 in the top row.
    EXPECT_EQ(view.indexAt(QPoint(10, 5)), model.index(view.topRow(), 2));
    // The last column ends at the right edge; a column scrolled under the frozen one is brought back
    // beside it.
    EXPECT_EQ(view.columnViewportPosition(4) + 150, view.viewport()->width());
    view.setCurrentIndex(model.index(1, 0));
    // Making column 0 current while scrolled right scrolls back until it starts at 150, just right
    // of the frozen column.
    EXPECT_EQ(view.columnViewportPosition(0), 150);
    // A click on the frozen title is a click on its column, wherever the header has scrolled it to.
    QTest::mouseClick(view.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    QTest::mouseClick(view.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(100, 5));
    // Both clicks, at x = 20 before the scroll and at x = 100 after it, land on the frozen title
    // and report section 2.
    ASSERT_EQ(clicked.size(), 2);
    EXPECT_EQ(clicked[0][0].toInt(), 2);
    EXPECT_EQ(clicked[1][0].toInt(), 2);
    // Hidden columns do not count: with the first shown column hidden, the next one is frozen.
    view.setColumnHidden(2, true);
    EXPECT_TRUE(view.isColumnFrozen(0));
    EXPECT_EQ(view.columnViewportPosition(0), 0);
}

TEST_F(GridViewTest, AssistiveTechnologyReadsTitlesAndCellsAsATable) {
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    // The table reports every model row, all ten million, and all five columns.
    EXPECT_EQ(cells->rowCount(), model.rows);
    EXPECT_EQ(cells->columnCount(), 5);
    // A row far below the viewport; its accessible name must match the model's text for that row
    // and column.
    QAccessibleInterface* cell = cells->cellAt(9'999'998, 3);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), "r9999998c3");
    EXPECT_EQ(cell->role(), QAccessible::Cell);
    // indexOfChild and child must undo each other for a cell.
    EXPECT_EQ(table->child(table->indexOfChild(cell)), cell);
    QStringList titles;
    // Children other than column headers are skipped, and the loop stops once five titles are
    // found.
    for (int i = 0; i < table->childCount() && titles.size() < 5; ++i) {
        if (table->child(i)->role() == QAccessible::ColumnHeader)
            titles << table->child(i)->text(QAccessible::Name);
    }
    EXPECT_EQ(titles, QStringList({"Col 0", "Col 1", "Col 2", "Col 3", "Col 4"}));
    // The cell under a point of the screen.
    const QRect shown = view.visualRect(model.index(2, 1));
    // childAt takes screen coordinates, so the centre of cell (2,1) is mapped from the viewport to
    // global coordinates first.
    QAccessibleInterface* hit = table->childAt(view.viewport()->mapToGlobal(shown.center()).x(),
                                               view.viewport()->mapToGlobal(shown.center()).y());
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->text(QAccessible::Name), "r2c1");
}

} // namespace
