#pragma once
// TxDBGrid_MS: the data grid with its own selection of several records (a sorted list of bookmarks):
// Ctrl and Shift clicks and Shift+Up/Down select, the row headers' popup selects all, none or the reverse
// and deletes, and exporters ask it which records to process.

#include "xDBGrid.h"
#include "xDBGridBookmarks.h"

namespace tp::grid {

enum class TRecordScope {
    rsSelectedRecOnly,
    rsSelectedOrActiveRec,
    rsSelectedOrAllRec,
    rsActiveRecOnly,
    rsAllRec
};

class TxDBGrid_MS : public TxDBGrid {
    Q_OBJECT
public:
    explicit TxDBGrid_MS(QWidget* parent = nullptr);

    // Multi-selection on (the grid option dgMultiSelect); off, every selection operation does nothing.
    bool UseMultiSelect = false;
    bool SelectByClickOnRow = false;
    bool DeselectAllByClickOnRow = true;
    QColor SelectedRowsBkColor;   // the constructor sets the highlight colour
    QColor SelectedRowsFontColor; // ... and the highlighted text colour
    int SelectingConfirmRecCount = 1000;
    bool ShowMultiselectPopup = true;
    bool DeleteOnlySelected = false;

    std::function<void(TxDBGrid_MS*)> OnDeleteSelected;
    std::function<void(TxDBGrid_MS*)> OnSelectingRecords;
    std::function<void(TxDBGrid_MS*)> OnSelectionChanged;
    std::function<void(TxDBGrid_MS*, bool& canDelete)> OnCanDeleteSelected;

    void SelectActive();
    void DeSelectActive();
    bool IsActiveSelected() const;
    void SelectAll();
    void DeSelectAll();
    void ReverseSelection();
    bool DeleteSelected();
    int GetSelectedRecCount() const { return m_selected.Count(); }
    int GetScopeRecCount(TRecordScope scope) const;
    // Calls proc for the records of the scope, the dataset positioned on each.
    void ProcScopeRecords(TRecordScope scope, const std::function<void(TxDBGrid_MS*)>& proc);
    const TBookmarkList& SelectedRows() const { return m_selected; }
    // The popup of the row headers, built as a right-click shows it.
    QMenu* BuildMultiselectPopup();

    bool IsRowSelected(int row) const override;
    bool HasSelection() const override { return m_selected.Count() > 0; }
    bool IsCurrentRecordSelected() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void CellColours(int row, int column, bool& selected, QColor& background, QColor& text) const override;
    void AfterFilter() override;
    void DataSetChanged() override;
    void TitleExClick() override;
    void rowHeaderPressed(int row) override;

private:
    // Selects (or toggles) records in one operation, asking every SelectingConfirmRecCount records whether to
    // go on; false when the user stopped it.
    bool CountSelecting(int& counter);
    void RowHeaderAction(Qt::KeyboardModifiers modifiers, const db::Bookmark& before);
    void SelectRange(const db::Bookmark& anchor);
    void SelectionChanged();
    bool CanDeleteSelected() const;

    TBookmarkList m_selected;
    db::Bookmark m_lastSelRow;
    bool m_wasActive = false;
};

} // namespace tp::grid
