/*
 * Shows a query dataset as a table and keeps the view's current cell and the dataset's current
 * record in step in both directions; m_syncing stops each direction from echoing back. SetDataSet
 * and setModel both lead to BindDataSet, which clears the previous binding's filters and
 * summaries, makes a fresh DataSource, links the cell conditions to the summaries and ends in
 * DataSetChanged. Most option, filter and sort changes end in RefreshLayout; it redraws the view,
 * resets the tooltips and icons of the corner buttons, and lays out the corner buttons and footer
 * through updateGeometries. Sorting, column filters, type-to-search, width fitting, clipboard
 * keys, memo and picture viewers, cell colours and footer and popup statistics work on the bound
 * dataset and call the owner's hooks (Sorter and the On... callbacks). Summary results are cached
 * in m_summary and refilled only by RecalculateSummaryResults.
 */
#include "xDBGrid.h"

#include "DataSetModel.h"
#include "DataSource.h"
#include "DbError.h"
#include "Field.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "VekoCompGlobalCfg.h"
#include "xDBGraphicForm.h"
#include "xDBGridFilterForm.h"
#include "xDBGridGlyphs.h"
#include "xDBGridParts.h"
#include "xDBGridPropsForm.h"
#include "xDBMemoForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <climits>

namespace tp::grid {

namespace {

// Scan reasons of BeforeScanDataset and AfterScanDataset.
constexpr int kScanWidths = 1;
// The reason passed to the scan hooks when summaries are computed, so a hook can tell a summary
// scan from a width scan.
constexpr int kScanSummary = 2;

// Only a text of exactly one printable character passes. An empty text or a text of several
// characters fails, so such key events never start or extend a type-to-search.
bool isPrintable(const QString& text) {
    return text.size() == 1 && text[0].isPrint();
}

// A colour of a look style; system colours from the application's palette, none as an invalid colour.
QColor lookColor(controls::TColor c) {
    // The palette is read on each call, so system colours follow the application palette that is
    // current when the look style is applied.
    const QPalette pal = QApplication::palette();
    switch (c) {
    case controls::clNone:
        return {};
    case controls::clWindow:
        return pal.color(QPalette::Base);
    case controls::clWindowText:
        return pal.color(QPalette::Text);
    case controls::clBtnFace:
        return pal.color(QPalette::Button);
    case controls::clInfoBk:
        return pal.color(QPalette::ToolTipBase);
    default:
        // Other values hold red in the low byte, green in the next and blue in the third; for
        // example 0x0000FF gives (255, 0, 0).
        return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    }
}

// A memo or picture viewer over a field of the dataset's current record, run as the grid's dialogs run.
template <class Viewer>
void RunViewer(db::QueryDataSet& dataSet, db::Field& field, bool readOnly, QWidget* parent) {
    // The viewer lives on the stack and is run by the callable that GridDialogRunModal returns, so
    // it is gone once that call returns.
    Viewer form(dataSet, field, readOnly, parent);
    GridDialogRunModal()(form);
}

} // namespace

// The header, footer and both corner buttons are children of the grid, so Qt's parent ownership
// deletes them with it.
TxDBGrid::TxDBGrid(QWidget* parent)
    : TxGridView(parent), m_header(new TxDBGridHeader(this)), m_footer(new TxDBGridFooter(this)),
      m_titleEx(new QToolButton(this)), m_clearFilter(new QToolButton(this)) {
    // Default active-row, link and read-only text colours come from the widget palette;
    // SetGridLookStyle may overwrite ColorActiveRow later.
    ColorActiveRow = palette().color(QPalette::ToolTipBase);
    FontColorLink = palette().color(QPalette::Highlight);
    FontColorReadOnly = palette().color(QPalette::Disabled, QPalette::Text);
    setHorizontalHeader(m_header);
    setRowHeader(new TxDBGridIndicator(this));
    // A double-click on a title border fits the column by the grid's own rule.
    disconnect(m_header, &QHeaderView::sectionHandleDoubleClicked, this, nullptr);
    connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this,
            [this](int column) { SetOneColumnWidth(ColumnWidthAfterDblClick, column); });
    connect(m_header, &QHeaderView::sectionClicked, this,
            [this](int column) { TitleClick(column, m_header->ClickModifiers()); });
    // m_settingWidths is set while ApplyWidth resizes a section; the hook then stays silent here,
    // and ApplyWidth reports that change itself with false. A user's drag reports true. The footer
    // is repainted so that it follows the new widths.
    connect(m_header, &QHeaderView::sectionResized, this, [this](int column, int, int) {
        if (!m_settingWidths && OnColWidthChanged)
            OnColWidthChanged(this, column, true);
        m_footer->update();
    });
    // One text line plus 4 pixels; LookChanged recomputes this from RowLines.
    setRowHeight(fontMetrics().height() + 4);
    setItemDelegate(new TxDBGridDelegate(this));
    // The view's own edit triggers are off; the Delete, cut and paste keys are handled in
    // keyPressEvent.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab leaves the grid for now; RefreshLayout switches cell-to-cell Tab on when StandardTabKey
    // is set.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);

    m_titleEx->setObjectName(QStringLiteral("TitleExButton"));
    m_titleEx->setAutoRaise(true);
    m_titleEx->setFocusPolicy(Qt::NoFocus);
    // The icons start in the unfiltered state; RefreshLayout swaps them whenever IsFiltered
    // changes.
    m_titleEx->setIcon(GridGlyphIcon(controls::GlyphIndex::TitleExIndex(false)));
    m_titleEx->setAccessibleName(tr("Total count of records"));
    connect(m_titleEx, &QToolButton::clicked, this, &TxDBGrid::TitleExClick);
    m_clearFilter->setObjectName(QStringLiteral("ClearFilterButton"));
    m_clearFilter->setAutoRaise(true);
    m_clearFilter->setFocusPolicy(Qt::NoFocus);
    m_clearFilter->setAccessibleName(tr("Clear current filter"));
    m_clearFilter->setIcon(GridGlyphIcon(controls::GlyphIndex::FilterBarIndex(false)));
    connect(m_clearFilter, &QToolButton::clicked, this, &TxDBGrid::ClearFilterClick);
    // The footer stays hidden until UpdateFooterGeometry finds FooterRow.FooterVisible set.
    m_footer->hide();

    // A tooltip-type window, so the search hint floats above other widgets; PlaceSearchHint moves
    // it in global coordinates.
    m_hint = new QLabel(this, Qt::ToolTip);
    m_hint->setObjectName(QStringLiteral("SearchHint"));
    m_hint->setFrameShape(QFrame::Box);
    m_hint->setAutoFillBackground(true);
    m_hint->setPalette(QToolTip::palette());
    // Single shot: each ShowSearchHint restarts it with LookupResetDelay, and its timeout ends the
    // search, so a pause in typing resets the typed text.
    m_searchTimer.setSingleShot(true);
    connect(&m_searchTimer, &QTimer::timeout, this, &TxDBGrid::EndSearch);
    // Default question box; it returns true only for Yes. The member can be replaced, for example
    // by tests.
    AskQuestion = [this](const QString& question) {
        return QMessageBox::question(this, QApplication::applicationDisplayName(), question,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
}

TxDBGrid::~TxDBGrid() {
    // The title row lays its controls out from the grid's options; the window's closing would hide it (and
    // make it lay out) after this part of the grid is gone, so the grid is hidden and let go of first.
    hide();
    m_header->disconnect(m_header);
    // The source's connections to the grid are cut before it is deleted, so none of its signals
    // reach the grid while it is being destroyed.
    if (m_source)
        m_source->disconnect(this);
    delete m_source;
}

// ------------------------------------------------------------------------------------------------ binding

void TxDBGrid::SetDataSet(db::QueryDataSet* dataSet) {
    // The new model has the grid as its parent. The previous own model is deleted only after
    // setModel has switched to the new one, so the view never holds a deleted model. A null
    // dataset unbinds the grid and deletes the old model.
    auto* model = dataSet ? new db::DataSetModel(dataSet, this) : nullptr;
    setModel(model);
    delete m_ownModel;
    m_ownModel = model;
}

// Every model, including one set from outside, goes through BindDataSet; a model that is not a
// DataSetModel gives a null cast and so binds no dataset.
void TxDBGrid::setModel(QAbstractItemModel* model) {
    TxGridView::setModel(model);
    BindDataSet(qobject_cast<db::DataSetModel*>(model));
}

void TxDBGrid::BindDataSet(db::DataSetModel* model) {
    m_model = model;
    m_dataSet = model ? model->dataSet() : nullptr;
    if (m_source)
        m_source->disconnect(this);
    delete m_source;
    m_source = nullptr;
    // Column filters, filtered field names and summaries belong to the previous dataset, so they
    // are dropped before the new one is bound.
    m_columnFilters.Clear();
    m_filteredFieldNames.clear();
    m_summary.clear();
    if (m_dataSet) {
        // A fresh source for each binding. Its scroll signal moves the current cell to the record,
        // a change of the dataset runs DataSetChanged, and inserts and removals relayout the grid.
        m_source = new db::DataSource(this);
        m_source->setDataSet(m_dataSet);
        connect(m_source, &db::DataSource::scrolled, this, [this](int) { SyncCurrentFromDataSet(); });
        connect(m_source, &db::DataSource::dataSetChanged, this, &TxDBGrid::DataSetChanged);
        connect(m_source, &db::DataSource::recordInserted, this, [this] { RefreshLayout(); });
        connect(m_source, &db::DataSource::recordRemoved, this, [this] { RefreshLayout(); });
    }
    // Summaries are computed lazily on first use. The summary name is looked up by its position in
    // CellCondSummaries() and mapped to this array's order: Sum, Min, Max, Avg, count of values,
    // count of empty, total count. For example, index 6 gives CountValues + CountEmpty. A name
    // that is not in the list gives nullopt.
    const auto summaryOf = [this](const db::Field& field, const QString& summary) -> std::optional<double> {
        if (m_summary.isEmpty())
            RecalculateSummaryResults();
        const TSummaryResults r = SummaryResults(&field);
        const double values[] = {r.Sum,
                                 r.Min,
                                 r.Max,
                                 r.Avg,
                                 double(r.CountValues),
                                 double(r.CountEmpty),
                                 double(r.CountValues + r.CountEmpty)};
        const qsizetype i = CellCondSummaries().indexOf(summary);
        return i < 0 ? std::nullopt : std::optional<double>(values[i]);
    };
    // Called on unbinding too, with a null dataset. Any change of a condition repaints the cells.
    CellParamsCondList.LinkGrid(m_dataSet, summaryOf);
    CellParamsCondList.OnChanged = [this] { viewport()->update(); };
    // Run at once, so the open state, summaries, current row and layout match the new binding.
    DataSetChanged();
}

void TxDBGrid::ApplyCellConditions(const db::Field& field, int row, bool selected, QFont& font,
                                   QColor& background, QColor& text) {
    // Conditions change nothing while the list is inactive. Only colours other than clNone
    // overwrite the caller's values, and Bold can only switch bold on.
    if (!CellParamsCondList.Active)
        return;
    // The same byte order as lookColor: red in the low byte.
    const auto toColor = [](TColor c) {
        return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    };
    TCellLook look;
    CellParamsCondList.GetFieldCond(field, row, look, selected, false);
    if (look.FontColor != clNone)
        text = toColor(look.FontColor);
    if (look.Background != clNone)
        background = toColor(look.Background);
    if (look.Bold)
        font.setBold(true);
}

void TxDBGrid::DataSetChanged() {
    // Cached condition results are dropped first, because records or fields may have changed.
    CellParamsCondList.ResetCond();
    const bool active = IsActive();
    // When the dataset closes, a running search and the filter popup are ended, since both work on
    // the open dataset.
    if (!active) {
        EndSearch();
        if (m_filterForm)
            m_filterForm->hide();
    }
    // True only on the step from closed to open, tracked by m_wasOpen. Later change signals while
    // the dataset is open do not recompute the summaries again.
    const bool opened = active && !m_wasOpen;
    m_wasOpen = active;
    if (opened && FooterRow.FooterVisible && FooterRow.RecalculateAfterOpen)
        RecalculateSummaryResults();
    // An open, unfiltered dataset has no filtered fields, so their title marks are cleared.
    if (m_dataSet && active && !m_dataSet->filtered())
        m_filteredFieldNames.clear();
    m_header->RebuildControlsIfNeeded();
    SyncCurrentFromDataSet();
    RefreshLayout();
}

void TxDBGrid::SyncCurrentFromDataSet() {
    if (m_syncing || !m_dataSet || !model())
        return;
    // recNo is 1-based and rows are 0-based: record 5 is row 4. A closed dataset gives -1, and any
    // row outside the model leaves the current cell where it is.
    const int row = m_dataSet->isActive() ? m_dataSet->recNo() - 1 : -1;
    if (row < 0 || row >= model()->rowCount())
        return;
    m_syncing = true;
    // The current column is kept and clamped to the last column; with no current cell, column 0 is
    // used.
    const int column = std::max(0, currentIndex().column());
    const QModelIndex target = model()->index(row, std::min(column, model()->columnCount() - 1));
    // Set only when it differs; m_syncing is on meanwhile so currentChanged does not write the row
    // back to the dataset.
    if (target != currentIndex())
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
    if (FooterRow.FooterVisible && FooterRow.RefreshAfterScroll)
        m_footer->update();
}

void TxDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    TxGridView::currentChanged(current, previous);
    // The active row's colours move with it, so the whole viewport and the row header are
    // repainted when the row changes.
    if (current.row() != previous.row()) {
        // The active row's colours move with it.
        viewport()->update();
        rowHeader()->update();
    }
    // From view to dataset: nothing is done while a sync runs, without an open dataset, or for an
    // invalid index.
    if (m_syncing || !m_dataSet || !m_dataSet->isActive() || !current.isValid())
        return;
    if (m_dataSet->recNo() - 1 == current.row())
        return;
    m_syncing = true;
    // Errors from moving the record are shown in a box; the view's current index is not moved
    // back.
    try {
        m_dataSet->setRecNo(current.row() + 1);
    } catch (const db::DbError& e) {
        sys::ShowErrorBox(QString(), e.message());
    }
    m_syncing = false;
}

bool TxDBGrid::IsActive() const {
    return m_dataSet && m_dataSet->isActive();
}

bool TxDBGrid::IsFiltered() const {
    // A blank filter text counts as not filtered even when the dataset's filtered flag is on.
    return IsActive() && m_dataSet->filtered() && !m_dataSet->filter().trimmed().isEmpty();
}

bool TxDBGrid::IsEmpty() const {
    return !IsActive() || m_dataSet->isEmpty();
}

db::Field* TxDBGrid::ColumnField(int column) const {
    // Column c is taken as the dataset's field c; it is null when the dataset is closed or c is
    // out of range.
    if (!IsActive() || column < 0 || column >= m_dataSet->fieldCount())
        return nullptr;
    return m_dataSet->field(column);
}

int TxDBGrid::ColumnOfField(const QString& fieldName) const {
    if (!IsActive())
        return -1;
    // The match ignores case and the first matching field wins; -1 when none matches or the
    // dataset is closed.
    for (int c = 0; c < m_dataSet->fieldCount(); ++c) {
        if (m_dataSet->field(c)->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

QString TxDBGrid::GetTitleText(int column) const {
    const db::Field* field = ColumnField(column);
    return field ? field->displayLabel() : QString();
}

// ------------------------------------------------------------------------------------------------ look

void TxDBGrid::SetGridLookStyle(controls::TGridLookStyles style) {
    GridLookStyle = style;
    const controls::TGridLookStyleDef def = controls::GridLookStyleDef(style);
    GradientStartColor = lookColor(def.GradientStartColor);
    GradientEndColor = lookColor(def.GradientEndColor);
    TitleFontColor = lookColor(def.TitleFontColor);
    m_textColor = lookColor(def.TextFontColor);
    SetBackgroundColor(lookColor(def.TextBkColor));
    ColorActiveRow = lookColor(def.TextBkColorActiveRow);
    const QColor odd = lookColor(def.TextBkColorOddRow);
    // An invalid odd-row colour, from clNone, turns coloured rows off and leaves the previous
    // ColorOddRow in place.
    OptionsEx2.Appearance.DrawColoredRow = odd.isValid();
    if (odd.isValid())
        ColorOddRow = odd;
    LookChanged();
}

QColor TxDBGrid::BackgroundColor() const {
    // An invalid colour, as set through SetBackgroundColor, falls back to the palette's Base
    // colour.
    return m_background.isValid() ? m_background : palette().color(QPalette::Base);
}

void TxDBGrid::SetBackgroundColor(const QColor& color) {
    m_background = color;
    QPalette pal = viewport()->palette();
    // The viewport palette gets the resolved colour, so an invalid colour resets the background to
    // the palette's Base.
    pal.setColor(QPalette::Base, BackgroundColor());
    viewport()->setPalette(pal);
    viewport()->update();
}

QFont TxDBGrid::TitleFont() const {
    return m_header->font();
}

void TxDBGrid::SetTitleFont(const QFont& font) {
    m_header->setFont(font);
    LookChanged();
}

TxDBColumnLook TxDBGrid::ColumnLook(const QString& fieldName) const {
    // Painting asks for every cell: no text is made while no column has a look of its own.
    if (m_columnLooks.isEmpty())
        return {};
    // Keys are lowercased field names, so lookups ignore case; an unknown name gives a default
    // look.
    return m_columnLooks.value(fieldName.toLower());
}

void TxDBGrid::SetColumnLook(const QString& fieldName, const TxDBColumnLook& look) {
    m_columnLooks.insert(fieldName.toLower(), look);
    viewport()->update();
    m_header->viewport()->update();
}

void TxDBGrid::SetGridFont(const QFont& font) {
    setFont(font);
    // Each column look takes the new font and loses OwnFont, so fonts set per column are dropped.
    for (TxDBColumnLook& look : m_columnLooks) {
        look.Font = font;
        look.OwnFont = false;
    }
    LookChanged();
}

void TxDBGrid::LookChanged() {
    setShowGrid(ShowRowLines);
    setGridStyle(DataRowLineStyle);
    setGridColor(DataRowLineColor);
    const int line = fontMetrics().height();
    // Line height times RowLines clamped to 1..10, plus 4. With a 16-pixel line and RowLines 3 the
    // row is 52 pixels; RowLines 0 counts as 1 and gives 20.
    setRowHeight(line * std::clamp(RowLines, 1, 10) + 4);
    m_header->updateGeometry();
    RefreshLayout();
}

// ------------------------------------------------------------------------------------------------ layout

void TxDBGrid::RefreshLayout() {
    // The common refresh after option, filter, sort and data changes; cached cell conditions are
    // dropped first so the repaint evaluates them again.
    CellParamsCondList.ResetCond();
    m_header->RebuildControlsIfNeeded();
    m_header->LayoutControls();
    m_header->viewport()->update();
    rowHeader()->update();
    viewport()->update();
    const bool filtered = IsFiltered();
    m_titleEx->setIcon(GridGlyphIcon(controls::GlyphIndex::TitleExIndex(filtered)));
    m_clearFilter->setIcon(GridGlyphIcon(controls::GlyphIndex::FilterBarIndex(filtered)));
    m_clearFilter->setToolTip(filtered ? tr("Clear current filter") : QString());
    // The count tooltip appears when the option asks for it or after a click on the button set
    // m_showCountHint.
    const bool countHint = OptionsEx2.FixedCell.TitleExBtnHintRecCount || m_showCountHint;
    m_titleEx->setToolTip(countHint ? RecordCountHint() : QString());
    // Tab moves between cells only with StandardTabKey; otherwise it leaves the grid.
    setTabKeyNavigation(OptionsEx2.Appearance.StandardTabKey);
    setFrozenColumns(OptionsEx2.FixedCell.FixedCols);
    setHorizontalScrollBarPolicy(OptionsEx2.Appearance.HideHScrollBar ? Qt::ScrollBarAlwaysOff
                                                                      : Qt::ScrollBarAsNeeded);
    updateGeometries();
    m_footer->update();
}

void TxDBGrid::updateGeometries() {
    // Setting child geometry and covered rows below can lead back into this method, so a nested
    // call returns at once.
    if (m_inGeometries)
        return;
    m_inGeometries = true;
    TxGridView::updateGeometries();
    const QRect vp = viewport()->geometry();
    const int left = rowHeader()->isVisible() ? rowHeader()->width() : 0;
    const int top = m_header->isVisible() ? m_header->height() : 0;
    // The corner is the area left of the title row and above the row header, in the grid's
    // coordinates.
    const QRect corner(vp.left() - left, vp.top() - top, left, top);
    const int titleH = m_header->TitleHeight();
    const int barH = m_header->BarHeight();
    const bool topLayout = OptionsEx2.Filters.TextBarTopLayout;
    // With the filter bar at the top, the button sits under the bar. For example, a 20-pixel bar
    // and a 24-pixel title put it at corner top + 20; its height is at most the corner's height.
    const QRect titleCell(corner.left(), corner.top() + (barH > 0 && topLayout ? barH : 0), corner.width(),
                          std::min(titleH, corner.height()));
    const QRect barCell(corner.left(), topLayout ? corner.top() : corner.top() + titleH, corner.width(),
                        barH);
    m_titleEx->setGeometry(titleCell);
    // The count button shows only with its option and with both the row header and the title row
    // visible.
    m_titleEx->setVisible(OptionsEx2.FixedCell.TitleExBtn && left > 0 && top > 0);
    m_clearFilter->setGeometry(barCell);
    m_clearFilter->setVisible(barH > 0 && left > 0);
    m_titleEx->raise();
    m_clearFilter->raise();
    UpdateFooterGeometry();
    m_inGeometries = false;
}

void TxDBGrid::UpdateFooterGeometry() {
    if (!FooterRow.FooterVisible) {
        m_footer->hide();
        setBottomRowsCovered(0);
        return;
    }
    // The footer lies over the bottom of the data area; the scroll range grows by the rows it covers.
    const int line = rowHeight();
    // FooterHeight when set, else one data row.
    const int height = FooterRow.FooterHeight > 0 ? FooterRow.FooterHeight : line;
    const QRect vp = viewport()->geometry();
    const int left = rowHeader()->isVisible() ? rowHeader()->width() : 0;
    // The footer spans the row header and the viewport width and sits on the viewport's bottom
    // edge.
    m_footer->setGeometry(vp.left() - left, vp.bottom() + 1 - height, vp.width() + left, height);
    m_footer->show();
    m_footer->raise();
    // Covered rows are rounded up: a 30-pixel footer over 20-pixel rows covers 2, so the last
    // records can still be scrolled into view.
    setBottomRowsCovered((height + line - 1) / line);
}

void TxDBGrid::resizeEvent(QResizeEvent* event) {
    TxGridView::resizeEvent(event);
    // These modes depend on the viewport width, so they run again on a resize. SetColumnWidthMode
    // keeps no one-off mode stored.
    if (m_columnWidthMode == TColumnWidth::cwSameWidth || m_columnWidthMode == TColumnWidth::cwAutoWidth ||
        m_columnWidthMode == TColumnWidth::cwLabelWidth || m_columnWidthMode == TColumnWidth::cwHideEmptyCol)
        SetColumnWidth(m_columnWidthMode);
}

void TxDBGrid::scrollContentsBy(int dx, int dy) {
    TxGridView::scrollContentsBy(dx, dy);
    // A horizontal scroll moves the title-row controls and the footer cells; a vertical scroll
    // moves the search hint with the current cell.
    if (dx != 0) {
        m_header->LayoutControls();
        m_footer->update();
    }
    if (dy != 0)
        PlaceSearchHint();
}

// ------------------------------------------------------------------------------------------------ sorting

bool TxDBGrid::SortingPossible() const {
    // Sorting needs a sorter object or one of the two sort hooks.
    return Sorter || OnChangeSort || OnChangeSortEx;
}

int TxDBGrid::PosInSortField(const QString& fieldName) const {
    return grid::PosInSortField(Sort.SortFieldName, fieldName);
}

bool TxDBGrid::GetSortDirection(const QString& fieldName) const {
    return grid::GetSortDirection(Sort, fieldName, SortsEx());
}

void TxDBGrid::TitleClick(int column, Qt::KeyboardModifiers modifiers) {
    const db::Field* field = ColumnField(column);
    // Title clicks sort only with the TitleBtn option and a real field. TitleClickSort decides
    // from Shift and Ctrl whether the request is simple or extended.
    if (!field || !OptionsEx2.FixedCell.TitleBtn)
        return;
    const TTitleClickSort request =
        TitleClickSort(Sort, field->fieldName(), modifiers.testFlag(Qt::ShiftModifier),
                       modifiers.testFlag(Qt::ControlModifier), SortsEx());
    if (request.Ex)
        ChangeSortEx(request.FieldNames, request.Directions);
    else
        ChangeSort(request.FieldNames, request.Desc);
}

bool TxDBGrid::ChangeSort(const QString& newSortFieldName, bool newSortDesc) {
    // Without a sorter or a simple sort hook, the request goes to the extended path with one
    // direction letter, "D" or "A". Without a dataset that path returns false.
    if (!m_dataSet || !(Sorter || OnChangeSort))
        return ChangeSortEx(newSortFieldName, newSortDesc ? QStringLiteral("D") : QStringLiteral("A"));
    bool accept = true;
    // Any std::exception from the sorter or hook counts as a refusal, and the wait cursor is
    // restored on both outcomes.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // One direction is repeated for every name in the list.
        const TSortFieldNames names = SortFieldNamesArr(newSortFieldName);
        if (Sorter)
            accept = Sorter->DoSort(this, *m_dataSet, names, TSortDirections(names.size(), newSortDesc));
        else
            OnChangeSort(this, *m_dataSet, newSortFieldName, newSortDesc, accept);
    } catch (const std::exception&) {
        accept = false;
    }
    QApplication::restoreOverrideCursor();
    if (accept) {
        Sort.SortDesc = newSortDesc;
        // The stored name list is the normalised comma-joined list; the sort state changes only
        // when the sort was accepted.
        Sort.SortFieldName = SortFieldNamesArr(newSortFieldName).join(u',');
        if (Sorter && Sorter->GoToFirstAfterSort && IsActive())
            m_dataSet->first();
    }
    // The layout is refreshed even on refusal, so the title marks show the sort state that is in
    // force.
    RefreshLayout();
    return accept;
}

bool TxDBGrid::ChangeSortEx(const QString& newSortFieldNames, const QString& newSortDirections) {
    if (!m_dataSet || !(Sorter || OnChangeSortEx))
        return false;
    const TSortFieldNames names = SortFieldNamesArr(newSortFieldNames);
    // The direction string is read for exactly as many entries as there are names.
    const TSortDirections dirs = SortDirectionsArr(newSortDirections, static_cast<int>(names.size()));
    bool accept = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (Sorter)
            accept = Sorter->DoSort(this, *m_dataSet, names, dirs);
        else
            OnChangeSortEx(this, *m_dataSet, names, dirs, accept);
    } catch (const std::exception&) {
        accept = false;
    }
    QApplication::restoreOverrideCursor();
    if (accept) {
        // Directions are stored as letters: for names "Name,Date" with directions {false, true}
        // SortDirections becomes "A,D".
        QStringList letters;
        for (bool desc : dirs)
            letters << (desc ? QStringLiteral("D") : QStringLiteral("A"));
        Sort.SortDirections = letters.join(u',');
        Sort.SortFieldName = names.join(u',');
        if (Sorter && Sorter->GoToFirstAfterSort && IsActive())
            m_dataSet->first();
    }
    RefreshLayout();
    return accept;
}

bool TxDBGrid::ReSort() {
    // An empty sort needs no work and counts as success. The extended path is preferred when a
    // sorter or an extended hook exists.
    if (Sort.SortFieldName.trimmed().isEmpty())
        return true;
    if (Sorter || OnChangeSortEx)
        return ChangeSortEx(Sort.SortFieldName, Sort.SortDirections);
    return ChangeSort(Sort.SortFieldName, Sort.SortDesc);
}

// ------------------------------------------------------------------------------------------------ filters

bool TxDBGrid::CanFilterColumn(int column, bool forTextBox) const {
    const db::Field* field = ColumnField(column);
    if (!field)
        return false;
    // Calculated fields can never be filtered, and lookup fields cannot be filtered from the text
    // box. A field must be filterable or memo-like.
    if (field->kind() == db::FieldKind::Calculated || (forTextBox && field->kind() == db::FieldKind::Lookup))
        return false;
    if (!IsFilterableField(*field) && !IsMemoLikeField(*field))
        return false;
    // An empty FieldsFilterButton allows every such field; otherwise only the listed names,
    // ignoring case.
    return FieldsFilterButton.isEmpty() ||
           FieldsFilterButton.contains(field->fieldName(), Qt::CaseInsensitive);
}

// Needs a bound dataset; callers check it first. Case options are written only when the wanted
// sensitivity differs, and fcsDoNotChange leaves them alone.
bool TxDBGrid::ApplyFilterWithCase(const QString& text, bool showErrors) {
    const TOptionsFilters::TFilterCaseSensitivity cs = OptionsEx2.Filters.FilterCaseSensitivity;
    if (cs != TOptionsFilters::fcsDoNotChange) {
        db::FilterOptions options = m_dataSet->filterOptions();
        if (options.caseInsensitive != (cs == TOptionsFilters::fcsCaseInsensitive)) {
            options.caseInsensitive = cs == TOptionsFilters::fcsCaseInsensitive;
            m_dataSet->setFilterOptions(options);
        }
    }
    return ApplyDataSetFilter(*m_dataSet, text, showErrors);
}

bool TxDBGrid::IsFieldFiltered(const QString& fieldName) const {
    // m_filteredFieldNames is a semicolon list: "Name;City" makes "city" count as filtered.
    const QStringList names = m_filteredFieldNames.split(u';', Qt::SkipEmptyParts);
    return names.contains(fieldName, Qt::CaseInsensitive);
}

QString TxDBGrid::GetColumnFilterString() {
    return m_columnFilters.GetColumnFilterString();
}

bool TxDBGrid::ColumnFilterFromText(int column, const QString& typed) {
    const db::Field* field = ColumnField(column);
    if (!field)
        return false;
    const QString text = typed.trimmed();
    const QString condition = ColumnFilterCondition(*field, text, OptionsEx2.Filters);
    // A set OnSetColumnFilter hook takes over entirely and its result is returned unchanged.
    if (OnSetColumnFilter) {
        bool result = false;
        OnSetColumnFilter(this, *m_dataSet, field, condition, text, result);
        return result;
    }
    // Non-empty text that yields no condition is rejected; empty text passes an empty condition on
    // for this column.
    if (!text.isEmpty() && condition.isEmpty())
        return false;
    return SetFilterForField(field, condition, false, true, true);
}

bool TxDBGrid::SetFilterForField(const db::Field* field, const QString& filterString, bool showErrors,
                                 bool apply, bool multiField) {
    if (!m_dataSet)
        return false;
    bool result = true;
    // A null field clears every column filter; when applying, the dataset filter is then emptied
    // with errors shown.
    if (!field) {
        m_columnFilters.Clear();
        if (apply)
            result = ApplyDataSetFilter(*m_dataSet, QString(), true);
    } else {
        m_columnFilters.SetFieldFilter(field->fieldName(), filterString.trimmed(), multiField);
        // In single-field mode the other columns lose their filters, so their boxes are emptied to
        // match.
        if (!multiField) {
            // The other columns' typed texts went with their filters.
            for (int c = 0; c < m_header->count(); ++c) {
                TxComboBoxExFilter* box = m_header->FilterBox(c);
                if (box && c != field->index()) {
                    box->AppliedText.clear();
                    box->setEditText(QString());
                }
            }
        }
        if (apply) {
            const QString composed = m_columnFilters.GetColumnFilterString();
            // The filter is tried quietly first. Only if that fails and showErrors is set is it
            // applied again with errors shown, so one message appears.
            result = ApplyFilterWithCase(composed, false);
            if (!result && showErrors)
                result = ApplyFilterWithCase(composed, true);
        }
    }
    // The funnel popup is closed after any change, because its contents may no longer match.
    if (m_filterForm)
        m_filterForm->hide();
    if (apply)
        AfterFilter();
    RefreshLayout();
    return result;
}

void TxDBGrid::AfterFilter() {
    // Filtered names come first, then summaries when the footer asks for it, then the owner's
    // hook.
    RefreshFilteredFieldNames();
    if (FooterRow.FooterVisible && FooterRow.RecalculateAfterFilter)
        RecalculateSummaryResults();
    if (OnFilterChanged)
        OnFilterChanged(this);
}

void TxDBGrid::RefreshFilteredFieldNames() {
    m_filteredFieldNames = IsFiltered() ? FilteredFieldNamesOf(*m_dataSet, m_dataSet->filter()) : QString();
    RefreshLayout();
}

void TxDBGrid::FilterChangedNotification() {
    // Entry point for filter changes made outside the grid; the title marks, summaries and hook
    // follow them.
    RefreshFilteredFieldNames();
    AfterFilter();
}

void TxDBGrid::ResetFilter() {
    // Texts, applied texts and invalid marks of all boxes are cleared, then every filter is
    // removed with errors shown.
    for (int c = 0; c < m_header->count(); ++c) {
        if (TxComboBoxExFilter* box = m_header->FilterBox(c)) {
            box->AppliedText.clear();
            box->setEditText(QString());
            box->SetInvalid(false);
        }
    }
    SetFilterForField(nullptr, QString(), true, true, true);
}

void TxDBGrid::ClearFilterClick() {
    if (!IsActive())
        return;
    // While filtered, the button clears everything. An inactive but non-blank filter text is
    // applied again instead, so the button toggles a stored filter back on.
    if (IsFiltered())
        ResetFilter();
    else if (!m_dataSet->filter().trimmed().isEmpty()) {
        ApplyDataSetFilter(*m_dataSet, m_dataSet->filter(), true);
        AfterFilter();
    }
}

void TxDBGrid::ShowFunnelFilter(int column) {
    if (!CanFilterColumn(column))
        return;
    // The popup form is made on first use and then reused; asking again for the column it already
    // shows does nothing.
    if (!m_filterForm)
        m_filterForm = new TxDBGridFilterForm(this);
    if (m_filterForm->isVisible() && m_filterForm->Column() == column)
        return;
    // The popup opens under the column's title cell, at its bottom-left corner in global
    // coordinates.
    const QRect section(columnViewportPosition(column), 0, m_header->sectionSize(column), m_header->height());
    m_filterForm->ShowForColumn(column, m_header->viewport()->mapToGlobal(section.bottomLeft()));
}

void TxDBGrid::ShowTextFilter(int column) {
    if (TxComboBoxExFilter* box = m_header->FilterBox(column)) {
        // The column is scrolled into view on the current row, or row 0 without one, before its
        // box takes focus.
        scrollTo(model()->index(std::max(0, currentIndex().row()), column), EnsureVisible);
        box->setFocus();
        box->lineEdit()->selectAll();
    }
}

void TxDBGrid::SetTextFilter(int column, const QString& filterText, bool activateFilter) {
    TxComboBoxExFilter* box = m_header->FilterBox(column);
    if (box && box->currentText() != filterText)
        box->setEditText(filterText);
    // Without activation the text is only recorded as applied; no filter runs.
    if (!activateFilter) {
        if (box)
            box->AppliedText = filterText;
        return;
    }
    const bool ok = ColumnFilterFromText(column, filterText);
    if (!box)
        return;
    // The box is marked invalid only when filtering failed for non-blank text.
    box->SetInvalid(!ok && !filterText.trimmed().isEmpty());
    if (ok) {
        box->AppliedText = filterText;
        // Only texts longer than two characters after trimming enter the list, and only when list
        // loading is not automatic: "ab" is not added, "abc" is.
        if (OptionsEx2.Filters.TextListAddFilter && !OptionsEx2.Filters.TextListAutoLoad &&
            filterText.trimmed().size() > 2)
            box->AddTextToItems(filterText);
    }
}

QString TxDBGrid::TextFilterOf(int column) const {
    TxComboBoxExFilter* box = m_header->FilterBox(column);
    return box ? box->currentText() : QString();
}

QString TxDBGrid::RecordCountHint() const {
    if (!IsActive())
        return {};
    // The record count, followed by the filter condition when a filter is in force.
    QString hint = tr("Total count of records: %1").arg(m_dataSet->recordCount());
    if (IsFiltered())
        hint += QStringLiteral("\n%1:\n%2").arg(tr("Filter condition"), m_dataSet->filter().trimmed());
    return hint;
}

void TxDBGrid::TitleExClick() {
    // A set OnTitleExClick hook replaces the default behaviour entirely.
    if (OnTitleExClick) {
        OnTitleExClick(this);
        return;
    }
    // From now on RefreshLayout keeps the count tooltip on the button.
    m_showCountHint = true;
    m_titleEx->setToolTip(RecordCountHint());
    QToolTip::showText(m_titleEx->mapToGlobal(QPoint(m_titleEx->width(), m_titleEx->height())),
                       RecordCountHint(), m_titleEx);
}

// ------------------------------------------------------------------------------------------------ widths

int TxDBGrid::TitleWidth(int column) const {
    const db::Field* field = ColumnField(column);
    if (!field)
        return 0;
    const QFontMetrics fm(m_header->font());
    // Text width plus 12 pixels of padding, plus 22 for a funnel button, plus the sort glyph width
    // and 6 when sorting is possible. A 60-pixel caption with a funnel gives 94 before the glyph.
    int width = fm.horizontalAdvance(GetTitleText(column)) + 4 + 8;
    if (m_header->FunnelButton(column))
        width += 16 + 6;
    if (IsFilterableField(*field) && SortingPossible())
        width += GridGlyph(0).width() + 6;
    return width;
}

int TxDBGrid::DataWidth(int column) const {
    const db::Field* field = ColumnField(column);
    if (!field)
        return 8;
    const QFontMetrics fm(font());
    // At most ColumnWidthMaxRecordsSearch records are read by position, so a large dataset is not
    // scanned whole.
    const int records = std::min(m_dataSet->recordCount(), OptionsEx2.Appearance.ColumnWidthMaxRecordsSearch);
    int widest = 0;
    for (int pos = 0; pos < records; ++pos) {
        const QVariant v = m_dataSet->valueAt(pos, column);
        if (!v.isValid())
            continue;
        widest = std::max(widest, fm.horizontalAdvance(db::Field::textOf(v, field->dataType())) + 8);
    }
    // 8 means no value had text; cwHideEmptyCol hides columns whose width stays at 8 or less.
    return widest > 0 ? widest : 8;
}

void TxDBGrid::ApplyWidth(int column, int width) {
    bool goOn = true;
    // The hook can veto a width by clearing goOn.
    if (OnSetColumnWidth)
        OnSetColumnWidth(this, column, width, goOn);
    if (!goOn)
        return;
    // m_settingWidths keeps the header's resize signal from reporting this as a user change; it is
    // reported below with false.
    m_settingWidths = true;
    m_header->resizeSection(column, width);
    m_settingWidths = false;
    m_lastChangedColumn = column;
    if (OnColWidthChanged)
        OnColWidthChanged(this, column, false);
}

void TxDBGrid::SetOneColumnWidth(TColumnWidth mode, int column, int additionalSpace) {
    const db::Field* field = ColumnField(column);
    if (!field || mode == TColumnWidth::cwNone)
        return;
    const TOptionsAppearance& a = OptionsEx2.Appearance;
    int width = m_header->sectionSize(column);
    bool useMax = false;
    switch (mode) {
    case TColumnWidth::cwDefaultWidth:
        width = m_header->defaultSectionSize();
        break;
    case TColumnWidth::cwLabelWidth:
        width = TitleWidth(column);
        break;
    case TColumnWidth::cwDataWidth:
    case TColumnWidth::cwDataLabelWidth:
    case TColumnWidth::cwHideEmptyCol: {
        int data = 0;
        // Data widths are measured inside ScanDataSet, so the owner's before and after hooks
        // bracket the record scan.
        ScanDataSet(kScanWidths, [&] { data = DataWidth(column); });
        width = mode == TColumnWidth::cwDataWidth ? data : std::max(data, TitleWidth(column));
        useMax = true;
        break;
    }
    default:
        break;
    }
    // Modes not listed keep the current size, which is still clamped. additionalSpace is added
    // after clamping.
    ApplyWidth(column, ClampColumnWidth(width, a.ColumnMinWidth, a.ColumnMaxWidth, useMax) + additionalSpace);
}

void TxDBGrid::SetColumnWidth(TColumnWidth mode, int additionalSpace) {
    // The m_settingWidths check stops a width change that resizes sections from starting a nested
    // pass.
    if (m_settingWidths || mode == TColumnWidth::cwNone || !IsActive() || m_header->count() == 0)
        return;
    const TOptionsAppearance& a = OptionsEx2.Appearance;
    QList<int> columns;
    // Fixed-width columns and grid lines come off the width. For example, a 500-pixel viewport
    // with one 100-pixel fixed column and three other columns with lines shown leaves 498 − 101 −
    // 3 = 394.
    int available = viewport()->width() - 2;
    for (int c = 0; c < m_header->count(); ++c) {
        if (m_header->isSectionHidden(c))
            continue;
        const db::Field* field = ColumnField(c);
        if (field && FieldsFixedColumnWidth.contains(field->fieldName(), Qt::CaseInsensitive))
            available -= m_header->sectionSize(c) + (showGrid() ? 1 : 0);
        else
            columns << c;
    }
    if (showGrid())
        available -= static_cast<int>(columns.size());
    QList<int> widths;
    switch (mode) {
    case TColumnWidth::cwDefaultWidth:
        widths = QList<int>(columns.size(), m_header->defaultSectionSize());
        break;
    case TColumnWidth::cwLabelWidth:
        for (int c : columns)
            widths << ClampColumnWidth(TitleWidth(c), a.ColumnMinWidth, a.ColumnMaxWidth, false);
        break;
    case TColumnWidth::cwSameWidth:
        widths = SameColumnWidths(static_cast<int>(columns.size()), available, a.ColumnMinWidth);
        break;
    case TColumnWidth::cwAutoWidth: {
        QList<int> current;
        for (int c : columns)
            current << m_header->sectionSize(c);
        widths = AutoColumnWidths(current, available, a.ColumnMinWidth);
        break;
    }
    case TColumnWidth::cwDataWidth:
    case TColumnWidth::cwDataLabelWidth:
    case TColumnWidth::cwHideEmptyCol:
        ScanDataSet(kScanWidths, [&] {
            // With more than four columns, a data width is capped at a quarter of the viewport:
            // 200 pixels in an 800-pixel viewport.
            const int quarter = columns.size() > 4 ? viewport()->width() / 4 : INT_MAX;
            for (int c : columns) {
                int w = DataWidth(c);
                // A column with no data text is hidden; its width is still pushed, so widths stay
                // matched to columns by index.
                if (mode == TColumnWidth::cwHideEmptyCol && w <= 8) {
                    m_header->setSectionHidden(c, true);
                    widths << m_header->sectionSize(c);
                    continue;
                }
                if (mode == TColumnWidth::cwDataLabelWidth)
                    w = std::max(w, TitleWidth(c));
                widths << ClampColumnWidth(std::min(w, quarter), a.ColumnMinWidth, a.ColumnMaxWidth, true);
            }
        });
        break;
    default:
        return;
    }
    // Widths are applied by index over the same list; columns hidden above are skipped.
    for (qsizetype i = 0; i < columns.size() && i < widths.size(); ++i) {
        if (!m_header->isSectionHidden(columns[i]))
            ApplyWidth(columns[i], widths[i] + additionalSpace);
    }
}

void TxDBGrid::SetColumnWidthMode(TColumnWidth mode) {
    m_columnWidthMode = mode;
    SetColumnWidth(mode);
    // One-off modes are not kept, so only the width-dependent modes are redone by resizeEvent.
    if (mode == TColumnWidth::cwDefaultWidth || mode == TColumnWidth::cwDataWidth ||
        mode == TColumnWidth::cwDataLabelWidth)
        m_columnWidthMode = TColumnWidth::cwNone;
}

void TxDBGrid::ScanDataSet(int reason, const std::function<void()>& scan) {
    // Nothing runs on a closed dataset, not even the scan; the hooks receive the reason of the
    // scan.
    if (!IsActive())
        return;
    if (BeforeScanDataset)
        BeforeScanDataset(this, *m_dataSet, reason);
    scan();
    if (AfterScanDataset)
        AfterScanDataset(this, *m_dataSet, reason);
}

bool TxDBGrid::CanEditCells() const {
    return AllowEditing && !ReadOnly;
}

// ------------------------------------------------------------------------------------------------ search

bool TxDBGrid::SearchAllowed() const {
    // A search needs an open dataset and a current cell.
    if (!IsActive() || !currentIndex().isValid())
        return false;
    const bool editing =
        m_dataSet->state() == db::DataSetState::Edit || m_dataSet->state() == db::DataSetState::Insert;
    // Browse modes search only when cells cannot be edited; not-edit modes search only while the
    // dataset is not in Edit or Insert. Any other condition allows no search.
    switch (LookupCondition) {
    case TLookupCondition::lcBrowse:
    case TLookupCondition::lcBrowseFilter:
        return !CanEditCells();
    case TLookupCondition::lcNotEdit:
    case TLookupCondition::lcNotEditFilter:
        return !editing;
    default:
        return false;
    }
}

QString TxDBGrid::SearchHint() const {
    const bool filterMode = LookupCondition == TLookupCondition::lcBrowseFilter ||
                            LookupCondition == TLookupCondition::lcNotEditFilter;
    return m_search.HintText(filterMode, IsFiltered());
}

bool TxDBGrid::SearchHintVisible() const {
    return m_hint->isVisible();
}

void TxDBGrid::ShowSearchHint() {
    // With nothing to show, the search is ended rather than showing an empty hint.
    if (!m_search.HasHint()) {
        EndSearch();
        return;
    }
    m_hint->setText(SearchHint());
    m_hint->adjustSize();
    PlaceSearchHint();
    m_hint->show();
    // Each keystroke restarts the reset delay.
    m_searchTimer.start(OptionsEx2.Appearance.LookupResetDelay);
}

void TxDBGrid::PlaceSearchHint() {
    if (!m_hint->isVisible() && !m_search.HasHint())
        return;
    const QRect cell = visualRect(currentIndex());
    // The hint sits 8 pixels right of the cell and 8 pixels below the row's bottom.
    m_hint->move(viewport()->mapToGlobal(QPoint(cell.left() + 8, cell.top() + rowHeight() + 8)));
}

void TxDBGrid::EndSearch() {
    m_search.End();
    m_hint->hide();
    m_searchTimer.stop();
}

void TxDBGrid::FilterBySearch(bool on) {
    if (!IsActive())
        return;
    if (!on) {
        // Turning it off empties the dataset's whole filter, not only a filter made by the search.
        ApplyDataSetFilter(*m_dataSet, QString(), false);
        AfterFilter();
        return;
    }
    const db::Field* field = ColumnField(currentIndex().column());
    if (!field || !m_search.Active())
        return;
    QString condition;
    // Boolean, date and numeric fields filter on the current record's value, or on null when it is
    // null.
    if (field->dataType() == db::FieldType::Boolean || IsDateField(*field) ||
        (db::IsNumericType(field->dataType()))) {
        condition =
            BuildFieldCondition(field, field->isNull() ? QString() : field->asString(), field->isNull());
    } else {
        // Text fields use the like operator with the wildcard on both sides of the typed text.
        const QChar wild = OptionsEx2.Filters.LikeChar();
        condition = BuildFieldCondition(field, wild + m_search.SearchText() + wild, false,
                                        OptionsEx2.Filters.LikeOperator());
    }
    if (!condition.isEmpty() && ApplyFilterWithCase(condition, false))
        AfterFilter();
}

void TxDBGrid::SearchKey(QKeyEvent* event) {
    const db::Field* field = ColumnField(currentIndex().column());
    if (!field)
        return;
    // SearchKey is reached only for Backspace during a search or for one printable character, so
    // text()[0] exists.
    if (event->key() == Qt::Key_Backspace)
        m_search.Backspace();
    else
        m_search.TypeChar(*m_dataSet, *field, event->text()[0]);
    ShowSearchHint();
}

// ------------------------------------------------------------------------------------------------ keys

void TxDBGrid::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // The keypad modifier is stripped, so keypad keys match the same tests as the main keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool filterMode = LookupCondition == TLookupCondition::lcBrowseFilter ||
                            LookupCondition == TLookupCondition::lcNotEditFilter;
    // These keys end a running search and are then handled below as usual.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Delete)
        EndSearch();
    // In filter modes Ctrl+Right filters by the search text and Ctrl+Left removes the filter.
    if (filterMode && mods == Qt::ControlModifier && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        FilterBySearch(key == Qt::Key_Right);
        ShowSearchHint();
        return;
    }
    // During a search plain Up and Down jump to the next or previous match instead of moving the
    // row.
    if (m_search.Active() && mods == Qt::NoModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        if (const db::Field* field = ColumnField(currentIndex().column()))
            m_search.SearchFrom(*m_dataSet, *field, key == Qt::Key_Down);
        ShowSearchHint();
        return;
    }
    if (key == Qt::Key_F5 && mods == Qt::NoModifier) {
        RefreshData();
        return;
    }
    // ReturnAsTabKey is checked before the viewer, so with it on Enter moves to the next cell and
    // never opens a memo.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier &&
        OptionsEx2.Appearance.ReturnAsTabKey && state() != EditingState) {
        const QModelIndex next = moveCursor(MoveNext, Qt::NoModifier);
        if (next.isValid())
            setCurrentIndex(next);
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier &&
        state() != EditingState && ShowBlobViewer(currentIndex().column()))
        return;
    if ((key == Qt::Key_C && mods == Qt::ControlModifier) ||
        (key == Qt::Key_Insert && mods == Qt::ControlModifier)) {
        CopyCellData();
        return;
    }
    // Editing needs the grid's permission and the model's editable flag on the current cell.
    const bool editable =
        CanEditCells() && currentIndex().isValid() && (model()->flags(currentIndex()) & Qt::ItemIsEditable);
    // Ctrl+X copies in every case and clears the cell only when it is editable.
    if (key == Qt::Key_X && mods == Qt::ControlModifier) {
        CopyCellData();
        if (editable)
            model()->setData(currentIndex(), QVariant());
        return;
    }
    if ((key == Qt::Key_V && mods == Qt::ControlModifier) ||
        (key == Qt::Key_Insert && mods == Qt::ShiftModifier)) {
        if (editable)
            PasteData(QApplication::clipboard()->text());
        return;
    }
    if (key == Qt::Key_Delete && mods == Qt::NoModifier && editable) {
        model()->setData(currentIndex(), QVariant());
        return;
    }
    if (key == Qt::Key_Insert && mods == Qt::NoModifier && OptionsEx2.Editors.BlockInsertByKey)
        return;
    // Plain typing goes to the search. Ctrl or Alt combinations fall through, and Backspace counts
    // only while a search runs.
    if (SearchAllowed() && mods.testAnyFlags(Qt::ControlModifier | Qt::AltModifier) == false &&
        (isPrintable(event->text()) || (key == Qt::Key_Backspace && m_search.Active()))) {
        SearchKey(event);
        return;
    }
    TxGridView::keyPressEvent(event);
}

void TxDBGrid::RefreshData() {
    if (!m_dataSet)
        return;
    // A sorter takes precedence over the OnRefreshData hook.
    if (Sorter) {
        Sorter->DoRefresh(this, *m_dataSet);
        if (Sorter->GoToFirstAfterRefresh && IsActive())
            m_dataSet->first();
    } else if (OnRefreshData) {
        OnRefreshData(this);
    }
}

void TxDBGrid::CopyCellData() {
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return;
    // The displayed text is copied, not the stored value.
    QApplication::clipboard()->setText(index.data(Qt::DisplayRole).toString());
}

bool TxDBGrid::PasteData(const QString& text) {
    const QModelIndex index = currentIndex();
    db::Field* field = ColumnField(index.column());
    if (!field || !CanEditCells() || !(model()->flags(index) & Qt::ItemIsEditable))
        return false;
    QString value = text;
    // One trailing line break is removed: "a\tb\r\n" becomes "a\tb", so a copied row does not
    // count as a block.
    if (value.endsWith(u'\n'))
        value.chop(1);
    if (value.endsWith(u'\r'))
        value.chop(1);
    if (value.contains(u'\n') || value.contains(u'\t')) {
        if (!OptionsEx2.Editors.AllowPasteMultipleCells)
            return false;
        // A block: rows down from the current record, cells to the right of the current column.
        const QStringList lines = value.split(u'\n');
        // setData is called before the && with all, so every cell is still written after an
        // earlier failure; the result is false if any cell failed. Cells beyond the model's edge
        // are skipped.
        bool all = true;
        for (qsizetype r = 0; r < lines.size(); ++r) {
            const QStringList cells = lines[r].split(u'\t');
            for (qsizetype c = 0; c < cells.size(); ++c) {
                const QModelIndex target =
                    model()->index(index.row() + static_cast<int>(r), index.column() + static_cast<int>(c));
                if (target.isValid())
                    all = model()->setData(target, cells[c].trimmed().remove(u'\r')) && all;
            }
        }
        return all;
    }
    // Numbers and dates are normalised from the locale's forms.
    QVariant converted = value;
    // A number typed in the locale's form is converted, for example "1,5" to 1.5 in a locale with
    // a decimal comma. If parsing fails, the text is passed on as it is.
    if (db::IsNumericType(field->dataType()) && field->dataType() != db::FieldType::Boolean) {
        bool ok = false;
        const double number = QLocale().toDouble(value.trimmed(), &ok);
        if (ok)
            converted = number;
    }
    return model()->setData(index, converted);
}

// ------------------------------------------------------------------------------------------------ viewers

bool TxDBGrid::CanChangeField(const db::Field& field) const {
    // Only data fields of a modifiable dataset that are writable and not read-only, on a grid that
    // is not read-only.
    return !ReadOnly && m_dataSet && m_dataSet->canModify() && field.kind() == db::FieldKind::Data &&
           field.isWritable() && !field.readOnly();
}

bool TxDBGrid::ShowMemo(db::Field* field) {
    // False when no viewer applies; true once the viewer has run. A field that cannot change opens
    // the viewer read-only.
    if (!field || !IsMemoLikeField(*field) || !IsNotEmpty())
        return false;
    RunViewer<TxDBMemoForm>(*m_dataSet, *field, !CanChangeField(*field), window());
    return true;
}

bool TxDBGrid::ShowGraphic(db::Field* field) {
    if (!field || !IsGraphicField(*field) || !IsNotEmpty())
        return false;
    RunViewer<TxDBGraphicForm>(*m_dataSet, *field, !CanChangeField(*field), window());
    return true;
}

bool TxDBGrid::ShowBlobViewer(int column) {
    db::Field* field = ColumnField(column);
    if (!field)
        return false;
    // Picture fields are checked first; any other field goes to the memo check.
    if (IsGraphicField(*field))
        return ShowGraphic(field);
    return ShowMemo(field);
}

// ------------------------------------------------------------------------------------------------ mouse

void TxDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // A memo or picture cell opens its viewer; NotProcDblClick stops only the grid's own cell actions, and
    // the window's double-click event follows them.
    if (event->button() == Qt::LeftButton && !OptionsEx2.Editors.NotProcDblClick) {
        // A memo or picture cell opens its viewer unless its own NotProc option is set.
        const QModelIndex cell = indexAt(event->position().toPoint());
        if (cell.isValid()) {
            const db::Field* field = ColumnField(cell.column());
            const bool memo = field && IsMemoLikeField(*field) && !OptionsEx2.Editors.NotProcMemoDblClick;
            const bool graphic =
                field && IsGraphicField(*field) && !OptionsEx2.Editors.NotProcGraphicDblClick;
            if ((memo || graphic) && ShowBlobViewer(cell.column()))
                return;
        }
    }
    // A set OnDblClick replaces the base view's handling.
    if (OnDblClick) {
        OnDblClick(this);
        return;
    }
    TxGridView::mouseDoubleClickEvent(event);
}

// ------------------------------------------------------------------------------------------------ colours

void TxDBGrid::CellColours(int row, int column, bool& selected, QColor& background, QColor& text) const {
    const QPalette& pal = palette();
    const db::Field* field = ColumnField(column);
    const TxDBColumnLook look = field ? ColumnLook(field->fieldName()) : TxDBColumnLook();
    // The column's own colour, or the grid background; a set FixedColColor overrides it on frozen
    // columns.
    QColor columnColour = look.Color.isValid() ? look.Color : BackgroundColor();
    if (FixedColColor.isValid() && isColumnFrozen(column))
        columnColour = FixedColColor;
    background = columnColour;
    text = m_textColor.isValid() ? m_textColor : pal.color(QPalette::Text);
    const QModelIndex current = currentIndex();
    const bool activeRow = current.isValid() && current.row() == row;
    // The current cell takes the highlight colours and nothing else applies, unless
    // SkipCellHighlight is set.
    if (activeRow && current.column() == column && !OptionsEx2.Appearance.SkipCellHighlight) {
        selected = true;
        background = pal.color(QPalette::Highlight);
        text = pal.color(QPalette::HighlightedText);
        return;
    }
    if (selected)
        return;
    const TOptionsAppearance& a = OptionsEx2.Appearance;
    const QColor textBefore = text;
    // An own column colour stays on the even rows while PreferColumnColor.
    if (a.DrawColoredRow && (row + 1) % 2 == 0 && ColorOddRow.isValid() &&
        !(a.PreferColumnColor && look.Color.isValid()))
        background = ColorOddRow;
    // Link columns take the link colour. Otherwise the active row shows read-only fields in
    // FontColorReadOnly, optionally only while the dataset is in Edit.
    if (field && FieldsAsLink.contains(field->fieldName(), Qt::CaseInsensitive) && FontColorLink.isValid())
        text = FontColorLink;
    else if (activeRow && field && (field->readOnly() || !field->isWritable() || !CanEditCells()) &&
             FontColorReadOnly.isValid() &&
             (!controls::VekoCompConfig().xDBGridCfg.FontColorReadOnly_EditingOnly ||
              m_dataSet->state() == db::DataSetState::Edit))
        text = FontColorReadOnly;
    if (activeRow) {
        // The active row colour and then the required-field colour override the background, so a
        // required field on the active row shows the required colour.
        if (ColorActiveRow.isValid())
            background = ColorActiveRow;
        if (field && field->required() && ColorRequiredField.isValid())
            background = ColorRequiredField;
    }
    // The filtered text colour applies only when no earlier rule changed the text colour.
    if (m_dataSet && m_dataSet->filtered() && text == textBefore && FontColorFiltered.isValid())
        text = FontColorFiltered;
}

// ------------------------------------------------------------------------------------------------ statistics

void TxDBGrid::RecalculateSummaryResults(bool useCalculatedSummaryForPopup) {
    m_summaryForPopup = useCalculatedSummaryForPopup;
    // On a closed dataset the cache is emptied, so the footer and the popup show empty results.
    if (!IsActive()) {
        m_summary.clear();
        return;
    }
    QList<const db::Field*> fields;
    for (int c = 0; c < m_dataSet->fieldCount(); ++c)
        fields << m_dataSet->field(c);
    bool distinct = false;
    // Distinct values are counted only when the option is on and a popup line asks for
    // %DISTINCTVALUES.
    if (OptionsEx2.FixedCell.TitlePopupDistinctValues) {
        const QStringList lines = TitlePopupItems.isEmpty() ? DefaultTitlePopupLines() : TitlePopupItems;
        for (const QString& line : lines)
            distinct = distinct || line.contains(QLatin1String("%DISTINCTVALUES"), Qt::CaseInsensitive);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ScanDataSet(kScanSummary, [&] {
            TIsRecordSelected isSelected;
            // With a selection, only selected records are counted; otherwise isSelected stays
            // empty and all records count.
            if (HasSelection())
                isSelected = [this] { return IsCurrentRecordSelected(); };
            m_summary = CalculateSummaryResults(*m_dataSet, fields, isSelected, distinct);
        });
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        sys::ShowErrorBox(QString(), QString::fromUtf8(e.what()));
        return;
    }
    QApplication::restoreOverrideCursor();
    m_footer->update();
}

TSummaryResults TxDBGrid::SummaryResults(const db::Field* field) const {
    // A linear search by field pointer; a field with no result gets a default result with only
    // Field set.
    for (const TSummaryResults& r : m_summary) {
        if (r.Field == field)
            return r;
    }
    TSummaryResults none;
    none.Field = field;
    return none;
}

bool TxDBGrid::IsFooterDefined(const db::Field* field) const {
    if (!field)
        return false;
    for (const QString& line : FooterRow.FieldFooterDefs) {
        const qsizetype eq = line.indexOf(u'=');
        // Definition lines read "name=mask;…". The name before the first '=' is compared ignoring
        // case, and eq > 0 rejects lines that start with '='.
        if (eq > 0 && line.left(eq).trimmed().compare(field->fieldName(), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString TxDBGrid::GetFooterText(const db::Field* field) const {
    if (!field)
        return {};
    for (const QString& line : FooterRow.FieldFooterDefs) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed().compare(field->fieldName(), Qt::CaseInsensitive) == 0) {
            // The mask is the text from '=' up to the first ';': "Price=abc;def" gives "abc".
            const QString mask = line.mid(eq + 1).section(u';', 0, 0);
            return FillSummaryText(mask, SummaryResults(field), IsActive() ? m_dataSet->recNo() : 0, true,
                                   nullptr, OnGetSummaryResult);
        }
    }
    return {};
}

QMenu* TxDBGrid::BuildTitlePopup(int column) {
    const db::Field* field = ColumnField(column);
    if (!field)
        return nullptr;
    // With the popup option on and no items, the default lines are stored into TitlePopupItems for
    // later calls too.
    if (OptionsEx2.FixedCell.TitlePopup && TitlePopupItems.isEmpty())
        TitlePopupItems = DefaultTitlePopupLines();
    bool blank = true;
    for (const QString& line : TitlePopupItems)
        blank = blank && line.trimmed().isEmpty();
    if (blank)
        return nullptr;
    // Results are recomputed unless the last recalculation was made for the popup and produced
    // results.
    if (!m_summaryForPopup || m_summary.isEmpty())
        RecalculateSummaryResults(false);
    const TSummaryResults results = SummaryResults(field);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("TitlePopup"));
    // The menu deletes itself when closed; the caller only shows it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A set OnTitlePopupItemClick handles the click instead of the default copy of the item's data
    // to the clipboard.
    auto copyOnClick = [this](QAction* action) {
        if (OnTitlePopupItemClick) {
            OnTitlePopupItemClick(action);
            return;
        }
        QApplication::clipboard()->setText(action->data().toString());
    };
    QAction* caption = menu->addAction(GetTitleText(column) + QStringLiteral(":"));
    caption->setData(field->fieldName());
    connect(caption, &QAction::triggered, this, [caption, copyOnClick] { copyOnClick(caption); });
    menu->addSeparator();
    const int recNo = m_dataSet->recNo();
    for (const QString& line : TitlePopupItems) {
        // A line of just "-" becomes a separator.
        if (line.trimmed() == QLatin1String("-")) {
            menu->addSeparator();
            continue;
        }
        const bool distinct = line.contains(QLatin1String("%DISTINCTVALUES"), Qt::CaseInsensitive);
        if (distinct && !OptionsEx2.FixedCell.TitlePopupDistinctValues)
            continue;
        QString values;
        const QString text = FillSummaryText(line, results, recNo, false, &values, OnGetSummaryResult);
        // A distinct-values line becomes a submenu with one "value (count)" entry per distinct
        // value; its entries copy nothing.
        if (distinct) {
            QMenu* sub = menu->addMenu(text);
            for (const TDistinctValues& d : results.DistinctValues)
                sub->addAction(QStringLiteral("%1 (%2)").arg(d.Value).arg(d.Count));
            continue;
        }
        QAction* item = menu->addAction(text);
        // Each item carries the values that FillSummaryText filled in, and clicking it copies
        // them.
        item->setData(values);
        connect(item, &QAction::triggered, this, [item, copyOnClick] { copyOnClick(item); });
    }
    return menu;
}

} // namespace tp::grid
