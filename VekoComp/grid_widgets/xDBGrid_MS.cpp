/*
 * Keeps a set of selected record bookmarks beside the grid's current record, and drives it from
 * mouse clicks, Shift+Up/Down, row-header presses and a row-header popup. Selection operations end
 * in SelectionChanged, which repaints, calls OnSelectionChanged and may recalculate the footer.
 * Bulk selections pass each newly selected record through CountSelecting, which can stop them on
 * the user's answer. Deletion, GetScopeRecCount and ProcScopeRecords all read the same set, and
 * AfterFilter and DataSetChanged drop bookmarks the dataset no longer accepts.
 */
#include "xDBGrid_MS.h"

#include "DbError.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "xDBGridParts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace tp::grid {

// Right-clicks on the row header build a fresh popup each time; BuildMultiselectPopup returns null
// when multi-selection, the popup option or the fixed-column button is off, and then nothing is
// shown.
TxDBGrid_MS::TxDBGrid_MS(QWidget* parent) : TxDBGrid(parent) {
    // Selected rows default to the palette's highlight pair, which CellColours paints when
    // HighlightMultiselect is on.
    SelectedRowsBkColor = palette().color(QPalette::Highlight);
    SelectedRowsFontColor = palette().color(QPalette::HighlightedText);
    rowHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(rowHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QMenu* menu = BuildMultiselectPopup())
            menu->popup(rowHeader()->mapToGlobal(pos));
    });
}

// Takes over row-header presses only with multi-selection, the fixed-column button and an open
// dataset; in every other case the base handling runs unchanged.
void TxDBGrid_MS::rowHeaderPressed(int row) {
    if (!UseMultiSelect || !OptionsEx2.FixedCell.FixedColBtn || !IsActive()) {
        TxDBGrid::rowHeaderPressed(row);
        return;
    }
    // The bookmark is read before the current index moves, so that with Shift the record that was
    // current before the press can serve as the range anchor.
    const db::Bookmark before = DataSet()->bookmark();
    // Keeps the current column; an invalid current index (column -1) is raised to column 0.
    setCurrentIndex(model()->index(row, std::max(0, currentIndex().column())));
    RowHeaderAction(QApplication::keyboardModifiers(), before);
}

// The count test comes first, so an empty selection never asks the dataset for the row's bookmark.
bool TxDBGrid_MS::IsRowSelected(int row) const {
    return UseMultiSelect && m_selected.Count() > 0 && DataSet() &&
           m_selected.Contains(DataSet()->bookmarkAt(row));
}

// Unlike IsActiveSelected, this ignores UseMultiSelect, so a set left from an earlier selection
// still answers.
bool TxDBGrid_MS::IsCurrentRecordSelected() const {
    return IsActive() && m_selected.Contains(DataSet()->bookmark());
}

bool TxDBGrid_MS::IsActiveSelected() const {
    return UseMultiSelect && IsCurrentRecordSelected();
}

// Repaints both the cell area and the row header, then notifies; the footer is recalculated only
// when it is visible and set to follow the selection.
void TxDBGrid_MS::SelectionChanged() {
    viewport()->update();
    rowHeader()->update();
    if (OnSelectionChanged)
        OnSelectionChanged(this);
    if (FooterRow.FooterVisible && FooterRow.RecalculateAfterMultiselect)
        RecalculateSummaryResults();
}

// counter counts the records selected in one operation; with the default 1000 the question comes
// at 1000, 2000 and so on, and a limit of 0 or less never asks. OnSelectingRecords fires for every
// counted record.
bool TxDBGrid_MS::CountSelecting(int& counter) {
    if (OnSelectingRecords)
        OnSelectingRecords(this);
    ++counter;
    if (SelectingConfirmRecCount > 0 && counter % SelectingConfirmRecCount == 0)
        return AskQuestion(tr("There was already selected %1 records, continue?").arg(counter));
    return true;
}

// Notifies only when SetSelected returns true, so selecting an already selected record sends no
// repaint or notification.
void TxDBGrid_MS::SelectActive() {
    if (UseMultiSelect && IsNotEmpty() && m_selected.SetSelected(DataSet()->bookmark(), true))
        SelectionChanged();
}

void TxDBGrid_MS::DeSelectActive() {
    if (UseMultiSelect && IsNotEmpty() && m_selected.SetSelected(DataSet()->bookmark(), false))
        SelectionChanged();
}

// Records already in the set are skipped without counting, so the confirmation counts only records
// newly added; stopping keeps those added so far and still notifies.
void TxDBGrid_MS::SelectAll() {
    if (!UseMultiSelect || !IsNotEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The records of the current order, read in place; the dataset keeps its record.
    const int count = DataSet()->recordCount();
    int counter = 0;
    for (int pos = 0; pos < count; ++pos) {
        const db::Bookmark b = DataSet()->bookmarkAt(pos);
        if (m_selected.Contains(b))
            continue;
        m_selected.SetSelected(b, true);
        if (!CountSelecting(counter))
            break;
    }
    QApplication::restoreOverrideCursor();
    SelectionChanged();
}

// Each record flips; only records turned on pass through CountSelecting, so clearing many records
// never asks. Stopping leaves the remaining records unflipped.
void TxDBGrid_MS::ReverseSelection() {
    if (!UseMultiSelect || !IsNotEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int count = DataSet()->recordCount();
    int counter = 0;
    for (int pos = 0; pos < count; ++pos) {
        const db::Bookmark b = DataSet()->bookmarkAt(pos);
        const bool select = !m_selected.Contains(b);
        m_selected.SetSelected(b, select);
        if (select && !CountSelecting(counter))
            break;
    }
    QApplication::restoreOverrideCursor();
    SelectionChanged();
}

void TxDBGrid_MS::DeSelectAll() {
    if (!UseMultiSelect)
        return;
    m_selected.Clear();
    SelectionChanged();
}

// Selects every record from the current one to the anchor, both included. Example: current recNo 6
// (position 5) and anchor at position 2 give step -1 and positions 5, 4, 3, 2. An anchor not found
// in the current order leaves target equal to current, so only the current record is selected. The
// caller sends SelectionChanged.
void TxDBGrid_MS::SelectRange(const db::Bookmark& anchor) {
    db::QueryDataSet* ds = DataSet();
    if (!ds->bookmarkValid(anchor))
        return;
    // From the current record towards the anchor, by position in the current order.
    const int current = ds->recNo() - 1;
    int target = current;
    const int count = ds->recordCount();
    for (int pos = 0; pos < count; ++pos) {
        if (ds->bookmarkAt(pos) == anchor) {
            target = pos;
            break;
        }
    }
    const int step = target >= current ? 1 : -1;
    int counter = 0;
    for (int pos = current;; pos += step) {
        const db::Bookmark b = ds->bookmarkAt(pos);
        if (!m_selected.Contains(b)) {
            m_selected.SetSelected(b, true);
            if (!CountSelecting(counter))
                break;
        }
        if (pos == target)
            break;
    }
}

// With Shift and a still valid previous record, a range is selected; otherwise the current
// record's state is toggled and it becomes the new last row.
void TxDBGrid_MS::RowHeaderAction(Qt::KeyboardModifiers modifiers, const db::Bookmark& before) {
    if (!UseMultiSelect || !IsNotEmpty())
        return;
    // With Shift the record active before becomes the anchor, and the records from the current one towards
    // it are selected.
    if (modifiers.testFlag(Qt::ShiftModifier) && !before.isNull() && DataSet()->bookmarkValid(before)) {
        m_lastSelRow = before;
        SelectRange(m_lastSelRow);
        SelectionChanged();
        return;
    }
    const db::Bookmark current = DataSet()->bookmark();
    m_selected.SetSelected(current, !m_selected.Contains(current));
    m_lastSelRow = current;
    SelectionChanged();
}

// The record current before the click is kept before the base handler moves to the clicked row.
void TxDBGrid_MS::mousePressEvent(QMouseEvent* event) {
    const db::Bookmark before = IsActive() ? DataSet()->bookmark() : db::Bookmark();
    TxDBGrid::mousePressEvent(event);
    if (!UseMultiSelect || event->button() != Qt::LeftButton ||
        !indexAt(event->position().toPoint()).isValid())
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Ctrl or Shift always act on the selection; a plain click acts only with SelectByClickOnRow,
    // otherwise it may clear the whole set.
    if (SelectByClickOnRow || mods.testAnyFlags(Qt::ControlModifier | Qt::ShiftModifier))
        RowHeaderAction(mods, before);
    else if (DeselectAllByClickOnRow && m_selected.Count() > 0)
        DeSelectAll();
}

void TxDBGrid_MS::keyPressEvent(QKeyEvent* event) {
    // KeypadModifier is masked so that arrow keys from the numeric keypad count as plain
    // Shift+Up/Down.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (UseMultiSelect && mods == Qt::ShiftModifier &&
        (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && IsNotEmpty()) {
        const db::Bookmark before = DataSet()->bookmark();
        // Moving past the first or last row does nothing, yet the key is still consumed.
        const int row = currentIndex().row() + (event->key() == Qt::Key_Down ? 1 : -1);
        if (row >= 0 && row < model()->rowCount()) {
            setCurrentIndex(model()->index(row, std::max(0, currentIndex().column())));
            RowHeaderAction(Qt::ShiftModifier, before);
        }
        return;
    }
    // Ctrl+Delete is consumed even when the grid is read-only.
    if (UseMultiSelect && mods == Qt::ControlModifier && event->key() == Qt::Key_Delete) {
        if (!ReadOnly)
            DeleteSelected();
        return;
    }
    TxDBGrid::keyPressEvent(event);
}

// The handler may veto by setting can to false; const_cast hands this to a callback that takes a
// non-const grid.
bool TxDBGrid_MS::CanDeleteSelected() const {
    if (ReadOnly || !IsNotEmpty() || !DataSet()->canModify())
        return false;
    bool can = true;
    if (OnCanDeleteSelected)
        OnCanDeleteSelected(const_cast<TxDBGrid_MS*>(this), can);
    return can;
}

// An OnDeleteSelected handler replaces the whole built-in deletion and counts as success. Without
// a selection the current record alone is deleted, unless DeleteOnlySelected forbids it.
bool TxDBGrid_MS::DeleteSelected() {
    if (OnDeleteSelected) {
        OnDeleteSelected(this);
        return true;
    }
    if (!CanDeleteSelected())
        return false;
    const int count = m_selected.Count();
    if (DeleteOnlySelected && count == 0) {
        sys::ShowMessage(tr("No record selected."));
        return false;
    }
    if (ConfirmDelete &&
        !AskQuestion(count < 2 ? tr("Delete selected record?") : tr("Delete all selected records?")))
        return false;
    db::QueryDataSet* ds = DataSet();
    try {
        if (count == 0) {
            ds->deleteRecord();
        } else {
            // The items are copied first and deleted from the last to the first; bookmarks that
            // are no longer valid are skipped.
            const std::vector<db::Bookmark> items = m_selected.Items();
            ds->disableControls();
            try {
                for (auto it = items.rbegin(); it != items.rend(); ++it) {
                    if (ds->bookmarkValid(*it)) {
                        ds->gotoBookmark(*it);
                        ds->deleteRecord();
                    }
                }
            } catch (...) {
                // Controls are re-enabled on any exception before it goes on; only DbError is
                // caught below, other exceptions leave the set as it was.
                ds->enableControls();
                throw;
            }
            ds->enableControls();
        }
    } catch (const db::DbError& e) {
        // After a database error the records already deleted drop out of the set, and the rest
        // stay selected.
        m_selected.DropInvalid();
        SelectionChanged();
        sys::ShowErrorBox(QString(), e.message());
        return false;
    }
    m_selected.Clear();
    SelectionChanged();
    return true;
}

// Example: with 3 selected of 500, rsSelectedOrAllRec gives 3; with none selected it gives 500,
// and rsSelectedOrActiveRec gives 1 when the dataset holds a record.
int TxDBGrid_MS::GetScopeRecCount(TRecordScope scope) const {
    const int selected = m_selected.Count();
    const int all = IsActive() ? DataSet()->recordCount() : 0;
    const int active = IsNotEmpty() ? 1 : 0;
    switch (scope) {
    case TRecordScope::rsSelectedRecOnly:
        return selected;
    case TRecordScope::rsSelectedOrActiveRec:
        return selected > 0 ? selected : active;
    case TRecordScope::rsActiveRecOnly:
        return active;
    case TRecordScope::rsSelectedOrAllRec:
        return selected > 0 ? selected : all;
    case TRecordScope::rsAllRec:
        return all;
    }
    return 0;
}

// The branches pick the same records that GetScopeRecCount counts. The dataset returns to the
// starting record when it still exists, and controls and cursor are restored on both normal and
// exceptional exit.
void TxDBGrid_MS::ProcScopeRecords(TRecordScope scope, const std::function<void(TxDBGrid_MS*)>& proc) {
    if (!IsNotEmpty() || !proc)
        return;
    db::QueryDataSet* ds = DataSet();
    const bool selected = m_selected.Count() > 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const db::Bookmark start = ds->bookmark();
    ds->disableControls();
    try {
        if (scope == TRecordScope::rsActiveRecOnly ||
            (scope == TRecordScope::rsSelectedOrActiveRec && !selected)) {
            proc(this);
        } else if (scope == TRecordScope::rsAllRec ||
                   (scope == TRecordScope::rsSelectedOrAllRec && !selected)) {
            // The dataset itself is walked from first to eof, so proc sees each record positioned
            // as the current one.
            for (ds->first(); !ds->eof(); ds->next())
                proc(this);
        } else {
            for (const db::Bookmark& b : m_selected.Items()) {
                if (ds->bookmarkValid(b)) {
                    ds->gotoBookmark(b);
                    proc(this);
                }
            }
        }
        if (ds->bookmarkValid(start))
            ds->gotoBookmark(start);
    } catch (...) {
        ds->enableControls();
        QApplication::restoreOverrideCursor();
        throw;
    }
    ds->enableControls();
    QApplication::restoreOverrideCursor();
}

QMenu* TxDBGrid_MS::BuildMultiselectPopup() {
    if (!UseMultiSelect || !ShowMultiselectPopup || !OptionsEx2.FixedCell.FixedColBtn)
        return nullptr;
    // WA_DeleteOnClose frees each menu once it closes, so menus built on every right-click do not
    // stay as children of the grid.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("MultiselectPopup"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(tr("Select all records")), &QAction::triggered, this, &TxDBGrid_MS::SelectAll);
    connect(menu->addAction(tr("Deselect all records")), &QAction::triggered, this,
            &TxDBGrid_MS::DeSelectAll);
    connect(menu->addAction(tr("Reverse selection")), &QAction::triggered, this,
            &TxDBGrid_MS::ReverseSelection);
    menu->addSeparator();
    // The label carries the selected count as it is when the menu is built.
    QAction* del =
        menu->addAction(tr("Delete selected records") + QStringLiteral(" (%1)").arg(m_selected.Count()));
    del->setEnabled(CanDeleteSelected() && m_selected.Count() > 0);
    connect(del, &QAction::triggered, this, [this] { DeleteSelected(); });
    return menu;
}

// Selected rows override the base colours in every column when HighlightMultiselect is on.
void TxDBGrid_MS::CellColours(int row, int column, bool& selected, QColor& background, QColor& text) const {
    if (OptionsEx2.Appearance.HighlightMultiselect && IsRowSelected(row)) {
        selected = true;
        background = SelectedRowsBkColor;
        text = SelectedRowsFontColor;
        return;
    }
    TxDBGrid::CellColours(row, column, selected, background, text);
}

// Bookmarks the dataset no longer accepts are dropped; only a change in count repaints and
// notifies.
void TxDBGrid_MS::AfterFilter() {
    const int before = m_selected.Count();
    m_selected.DropInvalid();
    if (m_selected.Count() != before)
        SelectionChanged();
    TxDBGrid::AfterFilter();
}

// The set is pointed at the current dataset first. Opening or closing it (a change of IsActive)
// empties the set and the anchor; other changes only drop stale bookmarks.
void TxDBGrid_MS::DataSetChanged() {
    m_selected.SetDataSet(DataSet());
    const bool active = IsActive();
    if (active != m_wasActive) {
        m_selected.Clear();
        m_lastSelRow = db::Bookmark();
        m_wasActive = active;
    } else {
        m_selected.DropInvalid();
    }
    TxDBGrid::DataSetChanged();
}

void TxDBGrid_MS::TitleExClick() {
    if (UseMultiSelect && OptionsEx2.FixedCell.TitleExBtnSelectAll)
        SelectAll();
    TxDBGrid::TitleExClick();
}

} // namespace tp::grid
