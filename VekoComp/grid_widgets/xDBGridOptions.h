#pragma once
// The option groups of the data grid (OptionsEx2) and its footer row, with their defaults.

#include "xdbtool.h"

#include <QColor>
#include <QStringList>

namespace tp::grid {

enum class TLookupCondition { lcNever, lcBrowse, lcNotEdit, lcBrowseFilter, lcNotEditFilter };

struct TOptionsFixedCell {
    bool TitleExBtn = true;
    bool TitleExBtnSelectAll = true;
    bool TitleExBtnHintRecCount = false;
    bool TitleBtn = true;
    bool FixedColBtn = true;
    bool TitlePopup = true;
    bool TitlePopupDistinctValues = false;
    int TitleImageSpace = 3;
    int TitleTextMinWidth = 16;
    int FixedCols = 0;
};

struct TOptionsEditors {
    bool BoolGlyphs = true;
    bool AllowPasteMultipleCells = false;
    bool NotProcDblClick = false;
    bool NotProcMemoDblClick = false;
    bool NotProcGraphicDblClick = false;
    bool BlockInsertByKey = false;
};

struct TOptionsAppearance {
    bool ActiveRowGradient = false;
    bool SkipCellHighlight = false;
    bool DrawRowFocus = false;
    bool DrawColoredRow = false;
    bool HighlightMultiselect = true;
    bool HideHScrollBar = false;
    bool StandardTabKey = false;
    bool ReturnAsTabKey = false;
    int HintMaxLength = 2000;
    int ColumnMinWidth = 40;
    int ColumnMaxWidth = 200;
    int ColumnWidthMaxRecordsSearch = 2000;
    int LookupResetDelay = 2500;
    bool PreferColumnColor = true;
};

// The filter options of the column filter language plus the title area's filter controls.
struct TOptionsFiltersEx : TOptionsFilters {
    // The dataset's own LIKE and "=" tell case apart; the grid's filters do not, as the operator expects.
    TOptionsFiltersEx() { FilterCaseSensitivity = fcsCaseInsensitive; }
    bool FunnelBtn = false;
    bool FunnelBtnActiveOnly = false;
    bool TextBar = false;
    bool TextBarTopLayout = false;
    int TextMarginX = 2;
    int TextMarginY = 1;
    bool TextListAutoLoad = false;
    bool TextListAddFilter = true;
    int SetFilterDelay = 1000;
    bool FilterPanel = false; // a footer with the filter conditions (kept; the grid draws no such footer yet)
};

struct TOptionsEx2 {
    TOptionsFixedCell FixedCell;
    TOptionsEditors Editors;
    TOptionsAppearance Appearance;
    TOptionsFiltersEx Filters;
};

// The footer row under the data.
struct TFooterRow {
    bool FooterVisible = false;
    int FooterHeight = 0; // 0: one row height
    bool BoldText = false;
    QColor Color; // invalid: the title colour
    QString FixedColText;
    QString SimpleText; // one text across the whole footer
    // field=mask[;L|R|C][;B]: the mask filled with the field's statistics, its alignment and bold text.
    QStringList FieldFooterDefs;
    bool RecalculateAfterOpen = false;
    bool RecalculateAfterFilter = false;
    bool RecalculateAfterMultiselect = false;
    bool RefreshAfterScroll = false;
};

} // namespace tp::grid
