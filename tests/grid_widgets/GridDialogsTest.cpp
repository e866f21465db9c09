// "Table properties" and "Fields selection and properties" opened on a grid: their controls pressed by
// caption change the grid at once (colours, lines, widths mode, visibility, order, column looks), and the
// fields dialog asks "Use changes?" before it lets changes go.

#include "Connection.h"
#include "ControlByCaption.h"
#include "Field.h"
#include "QueryDataSet.h"
#include "VekoCompGlobalCfg.h"
#include "xDBFieldsForm.h"
#include "xDBGrid.h"
#include "xDBGridColorBox.h"
#include "xDBGridPropsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace tp;
using namespace tp::grid;

namespace {

// Each test opens a grid on a fresh SQLite table with four columns and three records. The NULLs in
// Qty and Born let the tests show cells without values.
class GridDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_con = std::make_unique<db::Connection>("Provider=SQLite;Data Source=" + m_dir.filePath("t.db"));
        m_con->open();
        m_con->execute("CREATE TABLE p (Id INTEGER, Surname VARCHAR(20), Qty REAL, Born DATE)");
        m_con->execute("INSERT INTO p VALUES (1, 'Novak', 1.5, '2001-02-03'), (2, 'Smith', 2, NULL), "
                       "(3, 'Smolik', NULL, '1999-12-31')");
        ds = std::make_unique<db::QueryDataSet>(m_con.get());
        ds->setSql("SELECT * FROM p");
        ds->open();
        grid = std::make_unique<TxDBGrid>();
        grid->SetDataSet(ds.get());
        grid->resize(500, 300);
        // The grid has to be shown and exposed before the tests can grab its pixels or read its
        // column positions.
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }
    // Several tests set hooks in the global component config, so it is reset to keep one test's
    // hooks out of the next.
    void TearDown() override { controls::ResetVekoCompConfig(); }

    template <class W> static W* byText(QWidget& form, const QString& text) {
        return test::ControlByText<W>(form, text);
    }
    template <class W> static W* byName(QWidget& form, const QString& accessibleName) {
        return test::ControlByName<W>(form, accessibleName);
    }
    // Checkboxes are found by their caption. Buttons and colour boxes are found by accessible
    // name, since some buttons show no text.
    static QCheckBox* check(QWidget& form, const QString& text) { return byText<QCheckBox>(form, text); }
    static QPushButton* button(QWidget& form, const QString& name) { return byName<QPushButton>(form, name); }
    static TxColorBox* colours(QWidget& form, const QString& name) { return byName<TxColorBox>(form, name); }
    // This lists the columns in their shown order, with "-" after a hidden one. It maps each
    // visual position to its logical index and assumes the logical index is also the dataset field
    // index.
    QStringList shownOrder() const {
        QStringList out;
        QHeaderView* h = grid->horizontalHeader();
        for (int v = 0; v < h->count(); ++v) {
            const int c = h->logicalIndex(v);
            out << ds->field(c)->fieldName() + (h->isSectionHidden(c) ? "-" : "");
        }
        return out;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_con;
    std::unique_ptr<db::QueryDataSet> ds;
    std::unique_ptr<TxDBGrid> grid;
};

// ------------------------------------------------------------------------------------------ table properties

TEST_F(GridDialogsTest, ColouredActiveRowAndFilteredFontTakeTheirDefaultColours) {
    // The active-row colour starts empty, so the dialog opens with the option unchecked and the
    // gradient option disabled.
    grid->ColorActiveRow = QColor();
    TxDBGridPropsForm form(*grid, true, true, true, true);
    EXPECT_EQ(form.windowTitle(), "Table properties");
    QCheckBox* active = check(form, "Colored active row");
    QCheckBox* gradient = check(form, "Color gradient");
    EXPECT_FALSE(active->isChecked());
    EXPECT_FALSE(gradient->isEnabled());
    active->click();
    // Switching the option on without a chosen colour uses the palette's tooltip background.
    EXPECT_EQ(grid->ColorActiveRow, QApplication::palette().color(QPalette::ToolTipBase)) << "clInfoBk";
    EXPECT_TRUE(gradient->isEnabled());
    gradient->click();
    EXPECT_TRUE(grid->OptionsEx2.Appearance.ActiveRowGradient);
    // Switching it off clears the colour on the grid and in the colour box, and disables the
    // gradient option again.
    active->click();
    EXPECT_FALSE(grid->ColorActiveRow.isValid()) << "off stores none";
    EXPECT_FALSE(gradient->isEnabled());
    EXPECT_FALSE(colours(form, "Colored active row")->Color().isValid());

    // The filtered-record font option opens checked because the grid has a colour for it.
    QCheckBox* filtered = check(form, "Filtered record font");
    ASSERT_TRUE(filtered->isChecked());
    filtered->click();
    EXPECT_FALSE(grid->FontColorFiltered.isValid());
    filtered->click();
    // Turning the option back on after it was cleared gives navy, since no colour was chosen.
    EXPECT_EQ(grid->FontColorFiltered, QColor(0, 0, 0x80)) << "clNavy when none was chosen";
    colours(form, "Filtered record font")->Choose("Maroon");
    EXPECT_EQ(grid->FontColorFiltered, QColor(0x80, 0, 0));

    // The "Colored even rows" colour box is enabled only while its option is on. Its colour goes
    // into the grid's ColorOddRow.
    QCheckBox* odd = check(form, "Colored even rows");
    EXPECT_FALSE(colours(form, "Colored even rows")->isEnabled());
    odd->click();
    EXPECT_TRUE(grid->OptionsEx2.Appearance.DrawColoredRow);
    EXPECT_TRUE(colours(form, "Colored even rows")->isEnabled());
    colours(form, "Colored even rows")->Choose("Yellow");
    EXPECT_EQ(grid->ColorOddRow, QColor(Qt::yellow));
}

TEST_F(GridDialogsTest, WidthModesAreNeverBothOnAndDataWidthFitsOnce) {
    TxDBGridPropsForm form(*grid, true, true, true, true);
    QCheckBox* autoWidth = check(form, "Automatic columns width");
    QCheckBox* same = check(form, "Same width");
    autoWidth->click();
    EXPECT_EQ(grid->ColumnWidthMode(), TColumnWidth::cwAutoWidth);
    // Choosing the same-width mode replaces automatic width, since the grid holds a single mode.
    // The checkboxes are then re-read from it.
    same->click();
    EXPECT_EQ(grid->ColumnWidthMode(), TColumnWidth::cwSameWidth);
    EXPECT_FALSE(autoWidth->isChecked()) << "re-read after the change";
    EXPECT_TRUE(same->isChecked());
    same->click();
    EXPECT_EQ(grid->ColumnWidthMode(), TColumnWidth::cwNone);

    // Fitting widths to the data is a one-time action, so the mode stays none.
    button(form, "Width according data length")->click();
    EXPECT_EQ(grid->ColumnWidthMode(), TColumnWidth::cwNone);
    // A resize after fitting leaves the column's width as it was.
    const int fitted = grid->columnWidth(1);
    grid->resize(900, 300);
    QApplication::processEvents();
    EXPECT_EQ(grid->columnWidth(1), fitted) << "a resize does not fit again";
}

TEST_F(GridDialogsTest, LinesTitlesAndBackgroundArePainted) {
    TxDBGridPropsForm form(*grid, true, true, true, true);
    // Solid lines in the default grey are the grid's own lines.
    check(form, "Dotted line")->click();
    check(form, "Dotted line")->click();
    EXPECT_FALSE(grid->DataRowLineColor.isValid());
    colours(form, "Line color")->Choose("Red");
    EXPECT_EQ(grid->DataRowLineColor, QColor(Qt::red));
    check(form, "Use gradient for title")->click();
    EXPECT_EQ(grid->DrawingStyle, controls::TGridDrawingStyle::gdsGradient);
    // ChooseColor replaces the colour dialog and always returns the same colour. Both the
    // title-gradient button and the "Custom..." entry go through it.
    form.ChooseColor = [](const QColor&) { return QColor(0x20, 0x40, 0xC0); };
    button(form, "Title gradient to")->click();
    EXPECT_EQ(grid->GradientEndColor, QColor(0x20, 0x40, 0xC0));
    colours(form, "Background color:")->Choose("Custom...");
    EXPECT_EQ(grid->BackgroundColor(), QColor(0x20, 0x40, 0xC0)) << "a colour of the colour dialog";
    colours(form, "Background color:")->Choose("Aqua");
    // Pending paint events are processed so the grabbed image shows the latest colours.
    QApplication::processEvents();

    const QImage cells = grid->viewport()->grab().toImage();
    // The pixel just above row 1's top is the line under row 0, so it shows the line colour.
    const int rowLine = grid->rowViewportPosition(1) - 1;
    EXPECT_EQ(cells.pixelColor(grid->columnViewportPosition(1) + 10, rowLine), QColor(Qt::red));
    // A point 20 pixels below the last row is outside any cell and shows the grid's background.
    const int emptyY = grid->rowViewportPosition(2) + grid->rowHeight() + 20;
    EXPECT_EQ(cells.pixelColor(grid->columnViewportPosition(2) + 10, emptyY), QColor(Qt::cyan))
        << "the grid's background";
    // A point inside row 1 is also cyan, because the cells are painted with the same background.
    EXPECT_EQ(cells.pixelColor(grid->columnViewportPosition(2) + 10, grid->rowViewportPosition(1) + 3),
              QColor(Qt::cyan));
    const QImage titles = grid->horizontalHeader()->viewport()->grab().toImage();
    const QColor bottom = titles.pixelColor(grid->columnViewportPosition(2) + 2, titles.height() - 2);
    const QColor top = titles.pixelColor(grid->columnViewportPosition(2) + 2, 0);
    // A tolerance of 12, summed over the three channels, allows for the header's rendering near
    // its bottom edge.
    EXPECT_LE(
        std::abs(bottom.red() - 0x20) + std::abs(bottom.green() - 0x40) + std::abs(bottom.blue() - 0xC0), 12)
        << "the gradient ends at the bottom";
    EXPECT_GE(top.red(), 0xF0) << "from white at the top";

    // Switching off horizontal lines turns off the grid's line drawing as a whole.
    check(form, "Show horizontal lines")->click();
    EXPECT_FALSE(grid->showGrid());
    // Two title lines make the header at least two font lines high.
    byName<QSpinBox>(form, "Title row height:")->setValue(2);
    EXPECT_EQ(grid->TitleLines, 2);
    EXPECT_GE(grid->horizontalHeader()->height(), 2 * grid->horizontalHeader()->fontMetrics().height());
    // One frozen column is painted in its own colour, checked four pixels into column 0.
    byName<QSpinBox>(form, "Count:")->setValue(1);
    colours(form, "Frozen columns color")->Choose("Silver");
    QApplication::processEvents();
    EXPECT_EQ(grid->viewport()->grab().toImage().pixelColor(grid->columnViewportPosition(0) + 4,
                                                            grid->rowViewportPosition(1) + 3),
              QColor(0xC0, 0xC0, 0xC0));
    // The frozen column stays at the left edge while the others scroll beside it.
    grid->resize(grid->width() / 2, grid->height());
    // The resize needs its layout to run before the scroll bar has a range.
    QApplication::processEvents();
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    // Unless the narrower grid can scroll, the frozen-column check would prove nothing, so the
    // test stops here.
    ASSERT_GT(grid->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(grid->columnViewportPosition(0), 0);
    EXPECT_EQ(grid->viewport()->grab().toImage().pixelColor(4, grid->rowViewportPosition(1) + 3),
              QColor(0xC0, 0xC0, 0xC0));
}

TEST_F(GridDialogsTest, LookStyleSetsTheColoursAndTheControlsReadThemAgain) {
    TxDBGridPropsForm form(*grid, true, true, true, true);
    auto* style = byName<QComboBox>(form, "Set colors from style:");
    // The style combo holds 14 styles.
    ASSERT_EQ(style->count(), 14);
    style->setCurrentIndex(11);
    // setCurrentIndex does not emit QComboBox::activated, which Qt sends only for user choices, so
    // the signal is emitted by hand to apply the style.
    emit style->activated(11);
    EXPECT_EQ(style->currentText(), "Green");
    EXPECT_EQ(grid->GridLookStyle, controls::TGridLookStyles::grs_Green);
    EXPECT_EQ(grid->DrawingStyle, controls::TGridDrawingStyle::gdsGradient);
    EXPECT_TRUE(check(form, "Use gradient for title")->isChecked());
    // The style switches on coloured rows and sets the colours. The dialog's controls are then
    // re-read from the grid.
    EXPECT_TRUE(check(form, "Colored even rows")->isChecked()) << "the style colours odd rows";
    EXPECT_EQ(colours(form, "Colored even rows")->Color(), grid->ColorOddRow);
    EXPECT_EQ(colours(form, "Colored active row")->Color(), grid->ColorActiveRow);
}

TEST_F(GridDialogsTest, FontsFilterControlsAndConditions) {
    TxDBGridPropsForm form(*grid, true, true, true, true);
    QFont chosen = grid->font();
    // The chosen font is five points larger, so its size tells it apart from the grid's starting
    // font.
    chosen.setPointSize(chosen.pointSize() + 5);
    form.ChooseFont = [&chosen](QFont& font) {
        font = chosen;
        return true;
    };
    // Surname is given a font of its own first, so the test can show that the text-font button
    // takes it away.
    grid->SetColumnLook("Surname", {QColor(), QFont("Serif", 30), true, {}});
    button(form, "Text font")->click();
    EXPECT_EQ(grid->font().pointSize(), chosen.pointSize());
    EXPECT_FALSE(grid->ColumnLook("Surname").OwnFont) << "every column takes the grid's font";
    button(form, "Title row font")->click();
    EXPECT_EQ(grid->TitleFont().pointSize(), chosen.pointSize());

    check(form, "Show filter buttons in title row")->click();
    EXPECT_TRUE(grid->OptionsEx2.Filters.FunnelBtn);
    check(form, "Show text filter in the header")->click();
    EXPECT_TRUE(grid->OptionsEx2.Filters.TextBar);

    QString opened;
    // RunModal records which dialog would be shown and accepts it without showing it.
    form.RunModal = [&opened](QDialog& window) {
        opened = window.windowTitle();
        return int(QDialog::Accepted);
    };
    button(form, "Set conditions...")->click();
    EXPECT_EQ(opened, "Conditions for colored records");
    button(form, "Edit columns...")->click();
    EXPECT_EQ(opened, "Fields selection and properties");
    // Turning the highlighting on sets the grid's condition list as active.
    check(form, "Highlight records according data")->click();
    EXPECT_TRUE(grid->CellParamsCondList.Active);
}

TEST_F(GridDialogsTest, DialogsRaiseTheGeneralEventsOnShowAndClose) {
    QList<int> events;
    // The global event hook records every event id the fields dialog raises.
    controls::VekoCompConfig().Global_OnVekoCompGeneralEvent = [&events](QObject*, int id, QObject*, QObject*,
                                                                         QVariant&) { events << id; };
    TxDBFieldsForm form(grid.get(), nullptr, 0);
    form.show();
    // Closing raises the close event last, after the show event that came first.
    button(form, "Close")->click();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first(), controls::GeneralEvent::DialogShow);
    EXPECT_EQ(events.last(), controls::GeneralEvent::DialogClose);
}

TEST_F(GridDialogsTest, SetDefaultPropertiesAsksRestoresNothingAndCloses) {
    // The grid starts with Surname hidden and Born moved to the front, which is the state the
    // reset is expected to keep.
    grid->horizontalHeader()->setSectionHidden(1, true);
    grid->horizontalHeader()->moveSection(3, 0);
    QObject* reported = nullptr;
    controls::VekoCompConfig().xDBFieldsCfg.OnSetDefaultGridColumns = [&reported](QObject* g) {
        reported = g;
    };
    TxDBGridPropsForm form(*grid, true, true, true, true);
    form.show();
    QStringList asked;
    bool answer = false;
    // AskQuestion replaces the confirmation box. The same answer variable is read at each press.
    form.AskQuestion = [&](const QString& q) {
        asked << q;
        return answer;
    };
    // With the answer No, the dialog stays open and nothing is reset.
    button(form, "Set default properties")->click();
    EXPECT_TRUE(form.isVisible()) << "No keeps the dialog";
    answer = true;
    // With Yes, the grid is reported to the OnSetDefaultGridColumns hook and the dialog closes.
    button(form, "Set default properties")->click();
    EXPECT_EQ(asked, QStringList({"Reset to default properties?", "Reset to default properties?"}));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(reported, grid.get());
    // The grid has no design-time columns to go back to, so the hidden and moved columns stay as
    // they were.
    EXPECT_EQ(shownOrder(), QStringList({"Born", "Id", "Surname-", "Qty"})) << "no design-time columns";
}

// ------------------------------------------------------------------------------------------ fields dialog

TEST_F(GridDialogsTest, FieldsListShowsEveryColumnAndChecksApplyAtOnce) {
    // Qty is hidden and the current cell is in column 1, so the list should open with Qty
    // unchecked and Surname current.
    grid->horizontalHeader()->setSectionHidden(2, true);
    grid->setCurrentIndex(grid->model()->index(0, 1));
    TxDBFieldsForm form(grid.get(), nullptr, 0);
    EXPECT_EQ(form.windowTitle(), "Fields selection and properties");
    auto* list = form.findChild<QListWidget*>("lbLabels");
    // With a third argument of 0 there is no row-header item, so the list holds only the four
    // columns.
    ASSERT_EQ(list->count(), 4) << "no row-header item with the program's settings";
    EXPECT_EQ(list->item(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->currentRow(), 1) << "the grid's selected column";
    // The group box title is the current field's name with a space on each side.
    EXPECT_EQ(form.findChild<QGroupBox*>()->title(), " Surname: ");

    // Check marks apply to the grid at once, with no "Use" needed.
    list->item(2)->setCheckState(Qt::Checked);
    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(shownOrder(), QStringList({"Id-", "Surname", "Qty", "Born"}));
    // In this sequence, the first press shows every column while some are hidden, and the second
    // press hides them all.
    button(form, "All")->click();
    EXPECT_EQ(shownOrder(), QStringList({"Id", "Surname", "Qty", "Born"}));
    button(form, "All")->click();
    EXPECT_EQ(shownOrder(), QStringList({"Id-", "Surname-", "Qty-", "Born-"}));
    EXPECT_EQ(list->item(3)->checkState(), Qt::Unchecked);
}

TEST_F(GridDialogsTest, MovesReorderTheGridColumns) {
    TxDBFieldsForm form(grid.get(), nullptr, 0);
    auto* list = form.findChild<QListWidget*>("lbLabels");
    // Item 3 is Born. Moving it up swaps it with Qty, and it stays the selected item.
    form.SelectItem(3);
    button(form, "Move selected field up")->click();
    EXPECT_EQ(shownOrder(), QStringList({"Id", "Surname", "Born", "Qty"}));
    EXPECT_EQ(list->currentRow(), 2) << "the moved item stays selected";
    // Ctrl+Up moves the selected field like the button does, here from position 2 to position 1.
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(shownOrder(), QStringList({"Id", "Born", "Surname", "Qty"}));
    // Dropping item 0, Id, on position 3 moves it to the end. The dropped item is then the
    // selected one.
    form.DropOn(0, 3);
    EXPECT_EQ(shownOrder(), QStringList({"Born", "Surname", "Qty", "Id"}));
    // Id is now last, so moving it down changes nothing.
    button(form, "Move selected field down")->click();
    EXPECT_EQ(shownOrder(), QStringList({"Born", "Surname", "Qty", "Id"})) << "nothing below the last";
    EXPECT_EQ(list->item(0)->text(), "Born");
}

TEST_F(GridDialogsTest, RowHeaderItemNeverMoves) {
    // A third argument of 1 adds the row-header item at the top of the list, which makes five
    // items.
    TxDBFieldsForm form(grid.get(), nullptr, 1);
    auto* list = form.findChild<QListWidget*>("lbLabels");
    ASSERT_EQ(list->count(), 5);
    EXPECT_EQ(list->item(0)->text(), "- Row header -");
    EXPECT_TRUE(list->item(0)->font().italic());
    // Drops onto or from the row-header item leave the columns in their order.
    form.DropOn(2, 0);
    form.DropOn(0, 2);
    EXPECT_EQ(shownOrder(), QStringList({"Id", "Surname", "Qty", "Born"}));
    // Unchecking the row-header item hides the row headers.
    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(grid->rowHeader()->isVisible());
    // The cells then start right after the frame.
    EXPECT_EQ(grid->viewport()->x(), grid->frameWidth()) << "the cells take the row headers' place";
}

TEST_F(GridDialogsTest, UseChangesAskedBeforeAnotherItemOrClosing) {
    TxDBFieldsForm form(grid.get(), nullptr, 0);
    form.show();
    QPushButton* use = button(form, "Use");
    // "Use" stays disabled until a property is edited.
    EXPECT_FALSE(use->isEnabled());
    form.SelectItem(1);
    auto* caption = byName<QLineEdit>(form, "Caption:");
    EXPECT_EQ(caption->text(), "Surname");
    QTest::keyClicks(caption, "!");
    EXPECT_TRUE(use->isEnabled());
    int asked = 0;
    TUseAnswer answer = TUseAnswer::Cancel;
    // AskUseChanges replaces the "Use changes?" question. Each call is counted.
    form.AskUseChanges = [&] {
        ++asked;
        return answer;
    };
    // With Cancel, SelectItem returns false. The edit stays typed and unapplied, and the grid
    // keeps its old caption.
    EXPECT_FALSE(form.SelectItem(2));
    auto* list = form.findChild<QListWidget*>("lbLabels");
    EXPECT_EQ(list->currentRow(), 1) << "Cancel keeps the item";
    EXPECT_EQ(caption->text(), "Surname!") << "with the typed caption";
    EXPECT_EQ(grid->GetTitleText(1), "Surname");
    answer = TUseAnswer::Yes;
    // With Yes, the edit is applied to the grid and the list, then the next item loads and Use is
    // disabled again.
    EXPECT_TRUE(form.SelectItem(2));
    EXPECT_EQ(grid->GetTitleText(1), "Surname!");
    EXPECT_EQ(list->item(1)->text(), "Surname!");
    EXPECT_EQ(caption->text(), "Qty");
    EXPECT_FALSE(use->isEnabled());

    QTest::keyClicks(caption, "?");
    answer = TUseAnswer::Cancel;
    // The question is asked again on Close. Cancel keeps the dialog open, and No closes it and
    // drops the unapplied "?".
    button(form, "Close")->click();
    EXPECT_TRUE(form.isVisible()) << "Cancel keeps the dialog open";
    answer = TUseAnswer::No;
    button(form, "Close")->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(grid->GetTitleText(2), "Qty") << "No drops the changes";
    // The question was asked four times: at the two item changes and at the two Close presses.
    EXPECT_EQ(asked, 4);
}

TEST_F(GridDialogsTest, UseSetsTheColumnsLookAndTheFieldsProperties) {
    TxDBFieldsForm form(grid.get(), nullptr, 0);
    // Item 2 is Qty, a REAL field, so the format combo is enabled and offers its 11 formats.
    form.SelectItem(2);
    auto* format = byName<QComboBox>(form, "Format:");
    EXPECT_TRUE(format->isEnabled()) << "a number";
    EXPECT_EQ(format->itemText(4), "d.m.yyyy");
    EXPECT_EQ(format->count(), 11);
    // "Lime" is pure green, which equals Qt::green.
    colours(form, "Column color:")->Choose("Lime");
    byText<QRadioButton>(form, "Center")->click();
    byName<QSpinBox>(form, "Size:")->setValue(12);
    format->setEditText("#,##0.00");
    QFont big = grid->font();
    big.setPointSize(big.pointSize() + 4);
    form.ChooseFont = [&big](QFont& f) {
        f = big;
        return true;
    };
    button(form, "Font")->click();
    // The preview label shows the colour and the alignment before they are used.
    auto* preview = form.findChild<QLabel*>("lTest");
    EXPECT_EQ(preview->palette().color(QPalette::Window), QColor(Qt::green));
    EXPECT_EQ(preview->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // "Use" writes the colour, the font and the alignment to the column's look. The width, the
    // format and the alignment also go to the dataset field.
    button(form, "Use")->click();

    const TxDBColumnLook look = grid->ColumnLook("Qty");
    EXPECT_EQ(look.Color, QColor(Qt::green));
    EXPECT_TRUE(look.OwnFont);
    EXPECT_EQ(look.Font.pointSize(), big.pointSize());
    EXPECT_EQ(look.Alignment, Qt::AlignHCenter);
    const db::Field& qty = ds->fieldByName("Qty");
    EXPECT_EQ(qty.displayWidth(), 12);
    EXPECT_EQ(qty.displayFormat(), "#,##0.00");
    EXPECT_TRUE(qty.alignment() & Qt::AlignHCenter);
    QApplication::processEvents();
    // Row 2's Qty is NULL, yet the cell is still painted in the column colour.
    EXPECT_EQ(grid->viewport()->grab().toImage().pixelColor(grid->columnViewportPosition(2) + 2,
                                                            grid->rowViewportPosition(2) + 3),
              QColor(Qt::green));

    form.SelectItem(1);
    // Surname is a text field, so the format combo is disabled for it.
    EXPECT_FALSE(format->isEnabled()) << "a text has no format";
}

TEST_F(GridDialogsTest, DatasetFieldsDialogSetsFieldVisibility) {
    // With no grid and only a dataset, the dialog edits the fields themselves. Moving, defaults
    // and fonts are then disabled.
    TxDBFieldsForm form(nullptr, ds.get(), 0);
    auto* list = form.findChild<QListWidget*>("lbLabels");
    ASSERT_EQ(list->count(), 4);
    EXPECT_FALSE(button(form, "Move selected field up")->isEnabled()) << "a dataset keeps its field order";
    EXPECT_FALSE(button(form, "Set default properties")->isEnabled());
    EXPECT_FALSE(button(form, "Font")->isEnabled());
    // Unchecking a field sets it invisible at once.
    list->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(ds->fieldByName("Surname").visible());
    form.SelectItem(3);
    auto* caption = byName<QLineEdit>(form, "Caption:");
    // Selecting all first makes the typed text replace the old caption rather than add to it.
    caption->selectAll();
    QTest::keyClicks(caption, "Date of birth");
    button(form, "Use")->click();
    // "Use" stores the caption as the field's display label.
    EXPECT_EQ(ds->fieldByName("Born").displayLabel(), "Date of birth");
}

} // namespace
