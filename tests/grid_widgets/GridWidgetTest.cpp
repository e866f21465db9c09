/*
 * Exercises TxDBGrid and TxDBGrid_MS over a five-row SQLite table with real clicks and keys: title
 * sorting, the filter bar and funnel value lists, incremental search, the clipboard, column
 * widths, title statistics, the footer, multi-selection, following the current record,
 * accessibility and conditional cell colours. The fixture creates and fills table p in a temporary
 * directory, opens a QueryDataSet over it, and sends program messages and error boxes into
 * messages, so tests can check them without dialogs. makeGrid builds a grid that the fixture owns,
 * sends title-click sorts to SortADODataSet, attaches a dataset and waits until the grid is shown.
 * TearDown destroys the grid before it restores the hooks and the locale.
 */
#include "Connection.h"
#include "DataSetModel.h"
#include "Field.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "TestSupport.h"
#include "xDBGrid.h"
#include "xDBGridFilterCondForm.h"
#include "xDBGridFilterForm.h"
#include "xDBGridParts.h"
#include "xDBGrid_MS.h"
#include "xdbtool_ADO.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace tp;
using namespace tp::grid;

namespace {

// A grid over a sqlite table of people, sorted through the dataset as the program's windows sort it.
class GridWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed US English locale makes texts such as 1,234 and 3.33333 read the same on every
        // machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_con = std::make_unique<db::Connection>("Provider=SQLite;Data Source=" + m_dir.filePath("t.db"));
        m_con->open();
        m_con->execute("CREATE TABLE p (Id INTEGER PRIMARY KEY, Surname VARCHAR(20), Qty INTEGER, Note TEXT, "
                       "Ok BOOLEAN)");
        // Qty holds 1, 2, NULL, NULL, 7: a sum of 10, three values and two empty. Two surnames
        // begin with Sm, and Ok is true three times. Later tests rely on these numbers.
        m_con->execute("INSERT INTO p VALUES (1, 'Novak', 1, 'a', 1), (2, 'Smith', 2, 'b', 1), "
                       "(3, 'Smolik', NULL, 'c', 0), (4, 'Adams', NULL, 'd', 1), (5, 'Baker', 7, 'e', 0)");
        ds = open("SELECT * FROM p");
        // The previous hooks are kept so that TearDown can put them back.
        m_previousMessages = sys::SetMessageHook([this](const QString& m) { messages << m; });
        m_previousBoxes =
            sys::SetErrorBoxHook([this](const QString& h, const QString& m) { messages << h + m; });
    }
    void TearDown() override {
        grid.reset();
        sys::SetMessageHook(m_previousMessages);
        sys::SetErrorBoxHook(m_previousBoxes);
        QLocale::setDefault(QLocale::system());
    }
    // The caller owns the returned dataset, which is already open.
    std::unique_ptr<db::QueryDataSet> open(const QString& sql) {
        auto d = std::make_unique<db::QueryDataSet>(m_con.get());
        d->setSql(sql);
        d->open();
        return d;
    }
    // The default is TxDBGrid, with TxDBGrid_MS passed as the template argument. A null dataSet
    // means the fixture's ds, and any earlier grid is replaced and destroyed.
    template <class Grid = TxDBGrid> Grid* makeGrid(db::QueryDataSet* dataSet = nullptr) {
        auto* g = new Grid;
        grid.reset(g);
        // Title clicks sort only through this handler, which passes the names and direction to
        // SortADODataSet and lets it set accept.
        g->OnChangeSort = [](TxDBGrid*, db::QueryDataSet& d, const QString& names, bool desc, bool& accept) {
            connect::SortADODataSet(d, names, desc, accept);
        };
        g->SetDataSet(dataSet ? dataSet : ds.get());
        g->resize(500, 300);
        g->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(g));
        return g;
    }
    void clickTitle(int column, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QHeaderView* h = grid->horizontalHeader();
        // 8 pixels into the section and 6 down stays inside the title whatever its width.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, mods,
                          QPoint(h->sectionViewportPosition(column) + 8, 6));
    }
    QStringList column(int c) const {
        // Reads display text through the grid's model for every row, so the result follows the
        // current sort and filter.
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << grid->model()->index(r, c).data().toString();
        return out;
    }
    // The dataset's current record follows the grid's current row, so this reads the field under
    // the grid's cursor.
    QString current(const char* field) const { return ds->fieldByName(field).asString(); }

    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_con;
    std::unique_ptr<db::QueryDataSet> ds;
    std::unique_ptr<TxDBGrid> grid;
    QStringList messages;
    sys::MessageHook m_previousMessages;
    sys::ErrorBoxHook m_previousBoxes;
};

// Whether the title of a column shows the sort arrow: its colour somewhere in the title.
bool showsArrow(TxDBGrid& g, int column) {
    // Grabs the header viewport and scans each x of the section over the full height, returning
    // true at the first pixel of exactly that colour.
    QHeaderView* h = g.horizontalHeader();
    const QImage image = h->viewport()->grab().toImage();
    const QColor arrow(0x70, 0x98, 0xd0);
    for (int x = h->sectionViewportPosition(column);
         x < h->sectionViewportPosition(column) + h->sectionSize(column); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y) == arrow)
                return true;
        }
    }
    return false;
}

TEST_F(GridWidgetTest, TitleClicksSortAndShowTheDirection) {
    makeGrid();
    EXPECT_FALSE(showsArrow(*grid, 1));
    // The first click sorts ascending, so Adams comes first.
    clickTitle(1);
    EXPECT_TRUE(showsArrow(*grid, 1));
    EXPECT_FALSE(showsArrow(*grid, 2));
    EXPECT_EQ(grid->Sort.SortFieldName, "SURNAME");
    EXPECT_FALSE(grid->GetSortDirection("Surname"));
    EXPECT_EQ(column(1).first(), "Adams");
    // A second click on the same title reverses the direction, so Smolik comes first.
    clickTitle(1);
    EXPECT_TRUE(grid->GetSortDirection("Surname"));
    EXPECT_EQ(column(1).first(), "Smolik");
    // Shift adds a field; the dataset sorts by both.
    clickTitle(4, Qt::ShiftModifier);
    EXPECT_EQ(grid->Sort.SortFieldName, "SURNAME,OK");
    // Positions count from 1 and the lookup ignores case, so ok is the second sort field.
    EXPECT_EQ(grid->PosInSortField("ok"), 2);
    // A refused sort (a memo column) leaves the arrow where it was.
    clickTitle(3);
    EXPECT_EQ(grid->Sort.SortFieldName, "SURNAME,OK");
    // 0 means the field is not in the sort.
    EXPECT_EQ(grid->PosInSortField("Note"), 0);
    EXPECT_FALSE(showsArrow(*grid, 3));
    EXPECT_TRUE(showsArrow(*grid, 1));
    EXPECT_EQ(column(1).first(), "Smolik");
}

TEST_F(GridWidgetTest, SortThroughTheExEventAndCtrlRemovesAField) {
    makeGrid();
    // Builds the sort text from the names and per-field directions, putting DESC after descending
    // fields, then accepts.
    grid->OnChangeSortEx = [](TxDBGrid*, db::QueryDataSet& d, const TSortFieldNames& names,
                              const TSortDirections& dirs, bool& accept) {
        QStringList parts;
        for (qsizetype i = 0; i < names.size(); ++i)
            parts << "[" + names[i] + "]" + (dirs[i] ? " DESC" : "");
        d.setSort(parts.join(", "));
        accept = true;
    };
    // Qty ascending; Shift adds Surname ascending; Shift on Surname again flips only its
    // direction, giving A,D.
    clickTitle(2);
    clickTitle(1, Qt::ShiftModifier);
    clickTitle(1, Qt::ShiftModifier);
    EXPECT_EQ(grid->Sort.SortFieldName, "QTY,SURNAME");
    EXPECT_EQ(grid->Sort.SortDirections, "A,D");
    EXPECT_EQ(ds->sort(), "[QTY], [SURNAME] DESC");
    // Ctrl with Shift drops the clicked field and keeps the rest.
    clickTitle(2, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(grid->Sort.SortFieldName, "SURNAME");
}

TEST_F(GridWidgetTest, TypingInTheFilterBarFiltersAfterTheDelay) {
    TxDBGrid* g = new TxDBGrid;
    grid.reset(g);
    g->OptionsEx2.Filters.TextBar = true;
    // With a 300 ms delay, typing applies no filter until the delay has passed.
    g->OptionsEx2.Filters.SetFilterDelay = 300;
    g->SetDataSet(ds.get());
    g->resize(600, 300);
    g->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g));
    TxComboBoxExFilter* box = g->TitleHeader()->FilterBox(1);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->accessibleName(), "Filter text Surname");
    box->setFocus();
    QTest::keyClicks(box->lineEdit(), "sm");
    EXPECT_FALSE(ds->filtered()); // not before the delay
    // Polls for up to 3 s; sm leaves Smith and Smolik.
    EXPECT_TRUE(QTest::qWaitFor([this] { return ds->recordCount() == 2; }, 3000));
    EXPECT_TRUE(g->IsFieldFiltered("Surname"));
    // A second column's box adds its condition; a text that gives no filter is refused in red.
    g->SetTextFilter(2, ">1", true);
    EXPECT_EQ(ds->recordCount(), 1);
    // A bare > makes no condition: the count stays at 1 and the box text turns red.
    g->SetTextFilter(2, ">", true);
    EXPECT_EQ(ds->recordCount(), 1);
    EXPECT_EQ(g->TitleHeader()->FilterBox(2)->palette().color(QPalette::Text), QColor(Qt::red));
    // The hint of the top-left button shows the count and the filter on lines of their own.
    const QStringList hint = g->RecordCountHint().split('\n');
    ASSERT_EQ(hint.size(), 3);
    EXPECT_EQ(hint[0], "Total count of records: 1");
    EXPECT_EQ(hint[1], "Filter condition:");
    EXPECT_TRUE(hint[2].contains("Surname") && hint[2].contains("Qty")) << hint[2].toStdString();
    // The clear button drops every column filter.
    QTest::mouseClick(g->ClearFilterButton(), Qt::LeftButton);
    EXPECT_FALSE(ds->filtered());
    EXPECT_EQ(box->currentText(), "");
    // The boxes go with the data and come back with it.
    ds->close();
    EXPECT_EQ(g->TitleHeader()->FilterBox(1), nullptr);
    ds->open();
    ASSERT_NE(g->TitleHeader()->FilterBox(1), nullptr);
}

TEST_F(GridWidgetTest, FunnelValueListFiltersByTheCheckedValues) {
    TxDBGrid* g = new TxDBGrid;
    grid.reset(g);
    g->OptionsEx2.Filters.FunnelBtn = true;
    g->SetDataSet(ds.get());
    g->resize(600, 300);
    g->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g));
    QToolButton* funnel = g->TitleHeader()->FunnelButton(2);
    ASSERT_NE(funnel, nullptr);
    EXPECT_EQ(funnel->accessibleName(), "Filter Qty");
    QTest::mouseClick(funnel, Qt::LeftButton);
    TxDBGridFilterForm* form = g->FilterForm();
    ASSERT_TRUE(form && form->isVisible());
    QListWidget* list = form->List();
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    // The first item selects all, (empty) stands for NULL, and then come the distinct values in
    // order.
    EXPECT_EQ(texts, QStringList({"(select all)", "(empty)", "1", "2", "7"}));
    list->setCurrentRow(0);
    list->item(0)->setCheckState(Qt::Unchecked);
    // Each item is made current before its check changes, as a click on it would do.
    list->setCurrentRow(1);
    list->item(1)->setCheckState(Qt::Checked);
    list->setCurrentRow(4);
    list->item(4)->setCheckState(Qt::Checked);
    // (select all) unchecked with (empty) and 7 checked keeps the two NULL rows plus Baker: 3
    // records.
    QTest::mouseClick(form->OkButton(), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_TRUE(g->IsFieldFiltered("Qty"));
    // Opened again, the list checks what the filter leaves.
    QTest::mouseClick(funnel, Qt::LeftButton);
    // Reopened, the list shows the filter in force: (empty) is checked and 1 is not.
    EXPECT_EQ(form->List()->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(form->List()->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(form->List()->item(2)->checkState(), Qt::Unchecked);
    // "(select all)" and Ok remove the column's filter.
    form->List()->setCurrentRow(0);
    form->List()->item(0)->setCheckState(Qt::Checked);
    QTest::mouseClick(form->OkButton(), Qt::LeftButton);
    // Either no filter is active or the filter text is blank.
    EXPECT_FALSE(ds->filtered() && !ds->filter().trimmed().isEmpty());
    EXPECT_EQ(ds->recordCount(), 5);
}

TEST_F(GridWidgetTest, ValueListRefusesTooManyCheckedValues) {
    m_con->execute("CREATE TABLE n (v INTEGER)");
    // Fills n with the numbers 1 to 1500.
    m_con->execute("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1500) "
                   "INSERT INTO n SELECT x FROM c");
    auto nums = open("SELECT * FROM n");
    TxDBGrid* g = new TxDBGrid;
    grid.reset(g);
    g->OptionsEx2.Filters.FunnelBtn = true;
    g->SetDataSet(nums.get());
    g->show();
    g->ShowFunnelFilter(0);
    QListWidget* list = g->FilterForm()->List();
    // 1500 distinct values plus the (select all) item.
    ASSERT_EQ(list->count(), 1501);
    list->setCurrentRow(0);
    list->item(0)->setCheckState(Qt::Unchecked);
    for (int i = 1; i <= 1001; ++i)
        list->item(i)->setCheckState(Qt::Checked);
    // 1001 checked values are refused with a single message, while 1000 are accepted and leave
    // 1000 records.
    EXPECT_FALSE(g->FilterForm()->ApplyChecked());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("It generates too complex filter condition."));
    list->item(1001)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(g->FilterForm()->ApplyChecked());
    EXPECT_EQ(nums->recordCount(), 1000);
    // nums is local and dies before TearDown, so the grid that uses it must go first.
    grid.reset();
}

TEST_F(GridWidgetTest, IncrementalSearchMovesAndShowsItsHint) {
    makeGrid();
    grid->setFocus();
    // Surname is current, so typed letters search that column.
    grid->setCurrentIndex(grid->model()->index(0, 1));
    // sm stops at the first match in table order: Smith at row 1.
    QTest::keyClicks(grid.get(), "sm");
    EXPECT_EQ(current("Surname"), "Smith");
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_TRUE(grid->SearchHintVisible());
    // No surname begins with smq, so the record stays and the hint reports the failure.
    QTest::keyClick(grid.get(), 'q');
    EXPECT_EQ(current("Surname"), "Smith");
    EXPECT_EQ(grid->SearchHint(), "sm (smq not found)");
    // Down moves to the next record matching sm, Smolik, and the hint gains >>.
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(current("Surname"), "Smolik");
    EXPECT_EQ(grid->SearchHint(), "sm >>");
    QTest::keyClick(grid.get(), Qt::Key_Escape);
    EXPECT_FALSE(grid->SearchHintVisible());
    EXPECT_EQ(grid->SearchText(), "");
    // The hint ends by itself after the reset delay; the next character starts a new search.
    grid->OptionsEx2.Appearance.LookupResetDelay = 200;
    QTest::keyClick(grid.get(), 'n');
    // n finds Novak.
    EXPECT_EQ(current("Surname"), "Novak");
    EXPECT_TRUE(QTest::qWaitFor([this] { return !grid->SearchHintVisible(); }, 2000));
    QTest::keyClick(grid.get(), 'a');
    // After the reset, a finds Adams as a new search rather than looking for na.
    EXPECT_EQ(current("Surname"), "Adams");
}

TEST_F(GridWidgetTest, SearchTextBecomesAFilterWithCtrlRight) {
    makeGrid();
    // In this mode the hint offers Ctrl+Right to turn the search into a filter.
    grid->LookupCondition = TLookupCondition::lcBrowseFilter;
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 1));
    QTest::keyClicks(grid.get(), "sm");
    EXPECT_EQ(grid->SearchHint(), "sm\n* Ctrl+Right to filter");
    QTest::keyClick(grid.get(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(ds->recordCount(), 2);
    EXPECT_EQ(grid->SearchHint(), "sm\n* Filtered, Ctrl+Left to reset");
    QTest::keyClick(grid.get(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(ds->recordCount(), 5);
}

TEST_F(GridWidgetTest, CopyAndPasteACell) {
    makeGrid();
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(1, 1));
    QTest::keyClick(grid.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Smith");
    // A grid that does not edit refuses the paste; one that does writes the value to the table.
    QApplication::clipboard()->setText("Smythe");
    QTest::keyClick(grid.get(), Qt::Key_V, Qt::ControlModifier);
    // With editing off, the paste changes nothing.
    EXPECT_EQ(current("Surname"), "Smith");
    grid->AllowEditing = true;
    QTest::keyClick(grid.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(current("Surname"), "Smythe");
    // A fresh query proves the value reached the table and not only the dataset.
    auto again = open("SELECT Surname FROM p WHERE Id = 2");
    EXPECT_EQ(again->field(0)->asString(), "Smythe");
    // Under the US locale the comma is a group separator, so the integer Qty receives 1234.
    QApplication::clipboard()->setText("1,234");
    grid->setCurrentIndex(grid->model()->index(1, 2));
    QTest::keyClick(grid.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(current("Qty"), "1234");
    // A block goes in only with AllowPasteMultipleCells: rows down, cells to the right.
    QApplication::clipboard()->setText("5\tx\r\n6\ty\r\n");
    grid->setCurrentIndex(grid->model()->index(2, 2));
    // Without AllowPasteMultipleCells the block is refused, and row 2 (Smolik) keeps its empty
    // Qty.
    QTest::keyClick(grid.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(column(2)[2], "");
    grid->OptionsEx2.Editors.AllowPasteMultipleCells = true;
    QTest::keyClick(grid.get(), Qt::Key_V, Qt::ControlModifier);
    // Two lines fill rows 2 and 3, and the two tab-separated parts fill Qty and Note.
    EXPECT_EQ(column(2).mid(2, 2), QStringList({"5", "6"}));
    EXPECT_EQ(column(3).mid(2, 2), QStringList({"x", "y"}));
}

TEST_F(GridWidgetTest, DoubleClickOnATitleBorderFitsTheColumn) {
    m_con->execute("UPDATE p SET Surname = 'A very long surname indeed' WHERE Id = 4");
    m_con->execute("UPDATE p SET Note = '" + QString(300, 'x') + "' WHERE Id = 1");
    ds->requery();
    makeGrid();
    QHeaderView* h = grid->horizontalHeader();
    h->resizeSection(1, 50);
    // The last pixel of section 1, which is its right border.
    const int border = h->sectionViewportPosition(1) + h->sectionSize(1) - 1;
    QTest::mouseDClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(border, 6));
    const int expected = grid->fontMetrics().horizontalAdvance("A very long surname indeed") + 8;
    // The column fits its longest text plus 8 pixels, but never narrower than its title.
    EXPECT_EQ(h->sectionSize(1), std::max(expected, grid->TitleWidth(1)));
    EXPECT_EQ(grid->LastChangedColumn(), 1);
    // At most 200 pixels.
    grid->SetOneColumnWidth(TColumnWidth::cwDataLabelWidth, 3);
    // 300 x characters would be wider than 200 pixels, so the width is capped there.
    EXPECT_EQ(h->sectionSize(3), 200);
}

TEST_F(GridWidgetTest, AutoWidthOnANarrowGridGivesTheMinimum) {
    makeGrid();
    grid->resize(120, 200);
    QApplication::processEvents();
    grid->SetColumnWidthMode(TColumnWidth::cwAutoWidth);
    // At 120 pixels five columns cannot share the width, so each gets the 40-pixel minimum.
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(grid->horizontalHeader()->sectionSize(c), 40) << c;
    // Wide again: the columns fill the width, and the mode is applied again on every resize.
    grid->resize(700, 200);
    QApplication::processEvents();
    int sum = 0;
    for (int c = 0; c < 5; ++c)
        sum += grid->horizontalHeader()->sectionSize(c);
    EXPECT_GT(sum, 600);
    EXPECT_LE(sum, grid->viewport()->width());
}

TEST_F(GridWidgetTest, TitlePopupShowsTheColumnStatistics) {
    makeGrid();
    QMenu* menu = grid->BuildTitlePopup(2);
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator())
            captions << a->text();
    }
    // Qty sum 1 + 2 + 7 = 10, average 10 / 3 = 3.33333 over the three non-empty values, and 2
    // empty out of 5.
    EXPECT_EQ(captions, QStringList({"Qty:", "Sum = 10", "Min = 1", "Max = 7", "Avg = 3.33333",
                                     "Count of values = 3", "Count of empty = 2", "Count of all = 5"}));
    // Clicking an item copies its value; the caption copies the field name.
    menu->actions()[2]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "10");
    menu->actions()[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Qty");
    delete menu;
    grid->OptionsEx2.FixedCell.TitlePopupDistinctValues = true;
    menu = grid->BuildTitlePopup(4);
    QAction* distinct = menu->actions().last();
    // Ok has two distinct values, and its submenu starts with True seen 3 times.
    EXPECT_EQ(distinct->text(), "Distinct values = 2");
    ASSERT_NE(distinct->menu(), nullptr);
    EXPECT_EQ(distinct->menu()->actions().first()->text(), "True (3)");
    // For the boolean column the sum counts the three true values.
    EXPECT_EQ(menu->actions()[2]->text(), "Sum = 3");
    delete menu;
}

TEST_F(GridWidgetTest, FooterShowsItsDefinitionsAndFollowsTheFilter) {
    TxDBGrid* g = makeGrid();
    g->FooterRow.FooterVisible = true;
    g->FooterRow.RecalculateAfterFilter = true;
    g->FooterRow.RecalculateAfterOpen = true;
    // Each definition is field=text, and %sum and %countall are replaced by values for that
    // column.
    g->FooterRow.FieldFooterDefs = QStringList({"Qty=Sum: %sum;R", "Surname=%countall names"});
    // Reopening triggers the calculation enabled by RecalculateAfterOpen.
    ds->close();
    ds->open();
    g->RefreshLayout();
    QApplication::processEvents();
    EXPECT_TRUE(g->Footer()->isVisible());
    EXPECT_EQ(g->Footer()->CellTexts(), QStringList({"", "5 names", "Sum: 10", "", ""}));
    g->SetTextFilter(1, "sm", true);
    // With sm, two names remain, and the Qty sum is 2 because Smolik's Qty is NULL.
    EXPECT_EQ(g->Footer()->CellTexts(), QStringList({"", "2 names", "Sum: 2", "", ""}));
    // The last record can be scrolled above the footer.
    g->resize(g->width(), g->horizontalHeader()->height() + 4 * g->rowHeight());
    g->SetTextFilter(1, "", true);
    QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
    const QRect last = g->visualRect(g->model()->index(4, 0));
    EXPECT_LE(g->viewport()->mapTo(g, last.bottomLeft()).y(), g->Footer()->geometry().top());
}

TEST_F(GridWidgetTest, MultiSelectWithCtrlAndShift) {
    auto* g = makeGrid<TxDBGrid_MS>();
    auto clickRow = [g](int row, Qt::KeyboardModifiers mods) {
        const QRect r = g->visualRect(g->model()->index(row, 1));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, mods, r.center());
    };
    // Without multi-selection Ctrl and Shift clicks select nothing.
    clickRow(1, Qt::ControlModifier);
    EXPECT_EQ(g->GetSelectedRecCount(), 0);
    g->UseMultiSelect = true;
    clickRow(1, Qt::ControlModifier);
    clickRow(3, Qt::ControlModifier);
    // Ctrl clicks on rows 1 and 3 select each of them.
    EXPECT_EQ(g->GetSelectedRecCount(), 2);
    EXPECT_TRUE(g->IsRowSelected(3));
    clickRow(4, Qt::ShiftModifier);
    // Shift to row 4 adds it, making rows 1, 3 and 4.
    EXPECT_EQ(g->GetSelectedRecCount(), 3);
    clickRow(3, Qt::ControlModifier);
    // Ctrl on a selected row unselects it, leaving Smith and Baker.
    EXPECT_FALSE(g->IsRowSelected(3));
    // With a selection present, selected-or-all counts only the selection.
    EXPECT_EQ(g->GetScopeRecCount(TRecordScope::rsSelectedOrAllRec), 2);
    QStringList visited;
    // The callback runs once per selected record, with the dataset positioned on it.
    g->ProcScopeRecords(TRecordScope::rsSelectedRecOnly,
                        [&](TxDBGrid_MS*) { visited << ds->fieldByName("Surname").asString(); });
    EXPECT_EQ(visited, QStringList({"Smith", "Baker"}));
    // A plain click clears; Shift+Down extends from the current record.
    clickRow(0, Qt::NoModifier);
    EXPECT_EQ(g->GetSelectedRecCount(), 0);
    g->setFocus();
    QTest::keyClick(g, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(g, Qt::Key_Down, Qt::ShiftModifier);
    // From row 0, two Shift+Down presses select rows 0, 1 and 2.
    EXPECT_EQ(g->GetSelectedRecCount(), 3);
    // Filtering out selected records removes them from the selection.
    g->SetTextFilter(1, "sm", true);
    // sm keeps Smith and Smolik, both selected, so Novak drops out of the selection.
    EXPECT_EQ(g->GetSelectedRecCount(), 2);
}

TEST_F(GridWidgetTest, SelectingAllAsksToContinueEveryThousandRecords) {
    m_con->execute("CREATE TABLE n (v INTEGER)");
    m_con->execute("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2500) "
                   "INSERT INTO n SELECT x FROM c");
    auto nums = open("SELECT * FROM n");
    auto* g = makeGrid<TxDBGrid_MS>(nums.get());
    g->UseMultiSelect = true;
    QStringList questions;
    // Stands in for the question dialog; returning true lets the selection go on.
    g->AskQuestion = [&](const QString& q) {
        questions << q;
        return true;
    };
    g->SelectAll();
    // Asked at 1000 and at 2000, then the remaining 500 are selected.
    EXPECT_EQ(questions, QStringList({"There was already selected 1000 records, continue?",
                                      "There was already selected 2000 records, continue?"}));
    EXPECT_EQ(g->GetSelectedRecCount(), 2500);
    g->DeSelectAll();
    questions.clear();
    g->AskQuestion = [&](const QString& q) {
        questions << q;
        return false;
    };
    g->SelectAll();
    EXPECT_EQ(questions.size(), 1);
    // Answering no at the first question stops at 1000 records.
    EXPECT_EQ(g->GetSelectedRecCount(), 1000);
    // The top-left button selects all too.
    g->DeSelectAll();
    g->AskQuestion = [](const QString&) { return true; };
    QTest::mouseClick(g->TitleExButton(), Qt::LeftButton);
    EXPECT_EQ(g->GetSelectedRecCount(), 2500);
    // nums dies before TearDown, so the grid goes first.
    grid.reset();
}

TEST_F(GridWidgetTest, DeleteSelectedRecordsAfterTheQuestion) {
    auto* g = makeGrid<TxDBGrid_MS>();
    g->UseMultiSelect = true;
    QStringList questions;
    g->AskQuestion = [&](const QString& q) {
        questions << q;
        return true;
    };
    g->setCurrentIndex(g->model()->index(0, 1));
    g->setFocus();
    // Nothing selected: the current record goes.
    QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(questions, QStringList({"Delete selected record?"}));
    EXPECT_EQ(ds->recordCount(), 4);
    g->setCurrentIndex(g->model()->index(0, 1));
    // SelectActive selects the current record, here rows 0 and 2.
    g->SelectActive();
    g->setCurrentIndex(g->model()->index(2, 1));
    g->SelectActive();
    QMenu* popup = g->BuildMultiselectPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->actions().last()->text(), "Delete selected records (2)");
    EXPECT_TRUE(popup->actions().last()->isEnabled());
    popup->actions().last()->trigger();
    delete popup;
    EXPECT_EQ(questions.last(), "Delete all selected records?");
    EXPECT_EQ(ds->recordCount(), 2);
    EXPECT_EQ(g->GetSelectedRecCount(), 0);
    auto rest = open("SELECT COUNT(*) FROM p");
    // Five rows minus one minus two leaves two in the table itself.
    EXPECT_EQ(rest->field(0)->asInteger(), 2);
    // DeleteOnlySelected with nothing selected warns and deletes nothing.
    g->DeleteOnlySelected = true;
    EXPECT_FALSE(g->DeleteSelected());
    // The warning reaches messages through the hook instead of a dialog.
    EXPECT_EQ(messages, QStringList({"No record selected."}));
}

TEST_F(GridWidgetTest, GridFollowsTheDataSetsRecordAndBack) {
    makeGrid();
    ds->setRecNo(4);
    // recNo counts from 1 and rows from 0, so record 4 is row 3.
    EXPECT_EQ(grid->currentIndex().row(), 3);
    grid->setCurrentIndex(grid->model()->index(1, 0));
    EXPECT_EQ(ds->recNo(), 2);
    // Two grids over one model (the wizard's source grids) follow each other.
    TxDBGrid second;
    // The second grid shares the first grid's model and is never shown, but it still follows the
    // record.
    second.setModel(grid->model());
    ds->setRecNo(5);
    EXPECT_EQ(second.currentIndex().row(), 4);
    EXPECT_EQ(grid->currentIndex().row(), 4);
}

TEST_F(GridWidgetTest, EveryTitleControlHasItsCaptionAsAccessibleName) {
    TxDBGrid* g = new TxDBGrid;
    grid.reset(g);
    g->OptionsEx2.Filters.TextBar = true;
    g->OptionsEx2.Filters.FunnelBtn = true;
    g->SetDataSet(ds.get());
    g->show();
    // The titles are column headers named by their captions for assistive technology.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(g);
    ASSERT_NE(table, nullptr);
    QStringList headers;
    for (int i = 0; i < table->childCount(); ++i) {
        QAccessibleInterface* child = table->child(i);
        if (child && child->role() == QAccessible::ColumnHeader)
            headers << child->text(QAccessible::Name);
    }
    // Titles are read through Qt's accessibility interface, and only children with the
    // ColumnHeader role are taken.
    EXPECT_EQ(headers, QStringList({"Id", "Surname", "Qty", "Note", "Ok"}));
    EXPECT_EQ(g->TitleExButton()->accessibleName(), "Total count of records");
    EXPECT_EQ(g->ClearFilterButton()->accessibleName(), "Clear current filter");
    for (int c = 0; c < 5; ++c) {
        const QString title = g->GetTitleText(c);
        // Each title matches the model's header data and names its column's funnel button.
        EXPECT_EQ(g->model()->headerData(c, Qt::Horizontal).toString(), title);
        ASSERT_NE(g->TitleHeader()->FunnelButton(c), nullptr) << c;
        EXPECT_EQ(g->TitleHeader()->FunnelButton(c)->accessibleName(), "Filter " + title);
    }
}

} // namespace

namespace {

// The colour painted in the middle of a cell.
QColor CellColour(TxDBGrid& g, int row, int column) {
    // Grabbing the viewport paints it, then one pixel 2 px inside the left edge at the vertical
    // middle is sampled.
    const QImage image = g.viewport()->grab().toImage();
    const QRect r = g.visualRect(g.model()->index(row, column));
    return image.pixelColor(r.left() + 2, r.center().y());
}

TEST_F(GridWidgetTest, CellConditionsColourTheCellsTheyHoldFor) {
    TxDBGrid* g = makeGrid();
    g->setCurrentIndex(g->model()->index(0, 0)); // the active row gets its own colour: paint others
    TCellParamsCond rule;
    rule.FieldName = "Qty";
    rule.CondOperator = cpoGreater;
    // About 3.33, counting only non-empty values, so among Qty 1, 2 and 7 only Baker's 7 in row 4
    // exceeds it.
    rule.Value = "=AVG(Qty)"; // (1 + 2 + 7) / 3
    rule.BkColor = 0x0000FF;  // red
    g->CellParamsCondList.Items() = {rule};
    g->CellParamsCondList.Active = true;
    g->viewport()->update();
    EXPECT_EQ(CellColour(*g, 4, 2), QColor(Qt::red)) << "7 is above the average";
    EXPECT_NE(CellColour(*g, 1, 2), QColor(Qt::red)) << "2 is not";
    EXPECT_NE(CellColour(*g, 4, 1), QColor(Qt::red)) << "only the rule's field";
    g->CellParamsCondList.Items()[0].WholeRow = true;
    // After WholeRow the condition is recalculated, so Surname in row 4 turns the same colour.
    g->CellParamsCondList.ResetCond();
    EXPECT_EQ(CellColour(*g, 4, 1), QColor(Qt::red));
    g->CellParamsCondList.Active = false;
    EXPECT_NE(CellColour(*g, 4, 2), QColor(Qt::red)) << "switched off";
}

} // namespace

namespace {

TEST_F(GridWidgetTest, TheValueListsFilterButtonAsksTheColumnsCondition) {
    TxDBGrid* g = new TxDBGrid;
    grid.reset(g);
    g->OptionsEx2.Filters.FunnelBtn = true;
    g->SetDataSet(ds.get());
    g->resize(600, 300);
    g->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g));
    QTest::mouseClick(g->TitleHeader()->FunnelButton(1), Qt::LeftButton); // Surname
    TxDBGridFilterForm* form = g->FilterForm();
    ASSERT_TRUE(form && form->isVisible());
    // The filter button is enabled for the text column Surname.
    EXPECT_TRUE(form->FilterButton()->isEnabled());
    QStringList offered;
    // Replaces the condition dialog: builds the condition form for the field and returns its
    // filter text for a begins-with Sm condition.
    form->AskCondition = [&offered](const db::Field& field, const QStringList& choices) {
        offered = choices;
        TxDBGridFilterCondForm condition(field, choices);
        EXPECT_EQ(condition.windowTitle(), "Surname");
        condition.SetComparison(2); // begin
        condition.SetValues("Sm");
        return condition.FilterString();
    };
    QTest::mouseClick(form->FilterButton(), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    // The choices are the distinct surnames in sorted order.
    EXPECT_EQ(offered, QStringList({"Adams", "Baker", "Novak", "Smith", "Smolik"}));
    // Only surnames beginning with Sm remain.
    EXPECT_EQ(column(1), QStringList({"Smith", "Smolik"}));
}

} // namespace
