#pragma once
// TxDBGrid: the data grid of the system, a table view over a query dataset that sorts by title clicks,
// filters through funnel value lists and a text filter bar, searches as the user types, shows column
// statistics in a title popup and a footer, and fits column widths.

#include "xDBGridCellCond.h"
#include "xDBGridOptions.h"
#include "xDBGridSearch.h"
#include "xDBGridSort.h"
#include "xDBGridSummary.h"
#include "xDBGridView.h"
#include "xDBGridWidths.h"
#include "xdbtool.h"

#include "VekoCompGlobalCfg.h"

#include <QHash>
#include <QTimer>
#include <functional>

class QLabel;
class QMenu;
class QToolButton;

namespace tp::db {
class DataSetModel;
class DataSource;
class Field;
class QueryDataSet;
} // namespace tp::db

namespace tp::grid {

class TxDBGridHeader;
class TxDBGridFooter;
class TxDBGridFilterForm;

// The look of one column beyond its field: background colour and font (none: the grid's) and alignment of
// the cells and the title (none: the field's).
struct TxDBColumnLook {
    QColor Color;
    QFont Font;
    bool OwnFont = false;
    Qt::Alignment Alignment;
};

// How memo cells are shown: nothing, a mark, or their text.
enum class TOptionsBlobType { obtNone, obtGlyph, obtContent };

class TxDBGrid : public TxGridView {
    Q_OBJECT
public:
    explicit TxDBGrid(QWidget* parent = nullptr);
    ~TxDBGrid() override;

    // Shows a dataset through a model of the grid's own; or through a DataSetModel given to setModel (grids
    // may share one).
    void SetDataSet(db::QueryDataSet* dataSet);
    void setModel(QAbstractItemModel* model) override;
    db::QueryDataSet* DataSet() const { return m_dataSet; }
    db::DataSetModel* DataModel() const { return m_model; }

    // Published properties.
    TOptionsEx2 OptionsEx2;
    QColor ColorOddRow{0xC0, 0xDC, 0xC0};
    QColor ColorActiveRow; // invalid: none; the constructor sets the tool-tip background (clInfoBk)
    QColor ColorHotTrackRow;
    QColor ColorRequiredField;
    QColor FontColorFiltered{Qt::darkBlue};
    QColor FontColorLink;     // the constructor sets the highlight colour
    QColor FontColorReadOnly; // the constructor sets the disabled text colour
    TGridSortState Sort;
    TxDBGridCustomSorter* Sorter = nullptr;
    TColumnWidth ColumnWidthAfterDblClick = TColumnWidth::cwDataLabelWidth;
    TLookupCondition LookupCondition = TLookupCondition::lcBrowse;
    TFooterRow FooterRow;
    QStringList TitlePopupItems;
    QStringList TitleHints;         // field=hint
    QStringList FieldsAsLink;       // field names
    QStringList FieldsFilterButton; // when not empty, only these fields get a funnel and a text box
    QStringList FieldsFixedColumnWidth;
    bool ReadOnly = false;     // nothing of the dataset is changed through the grid
    bool AllowEditing = false; // cells are edited in place (the program's grids edit nothing in place)
    bool ConfirmDelete = true;
    // Asks a yes/no question (the confirmations of the grid); tests replace it.
    std::function<bool(const QString& question)> AskQuestion;

    // Events.
    std::function<void(TxDBGrid*, db::QueryDataSet&, const QString& sortFieldName, bool sortDesc,
                       bool& accept)>
        OnChangeSort;
    std::function<void(TxDBGrid*, db::QueryDataSet&, const TSortFieldNames&, const TSortDirections&,
                       bool& accept)>
        OnChangeSortEx;
    std::function<void(TxDBGrid*)> OnTitleExClick;
    std::function<void(TxDBGrid*)> OnRefreshData;
    std::function<void(TxDBGrid*)> OnFilterChanged;
    // Replaces the storing and applying of a column filter; result: whether it was applied.
    std::function<void(TxDBGrid*, db::QueryDataSet&, const db::Field*, const QString& filterString,
                       const QString& filterValue, bool& result)>
        OnSetColumnFilter;
    // Cell colours after the grid's own: font, background, text colour.
    std::function<void(TxDBGrid*, const db::Field*, int row, QFont&, QColor& background, QColor& text)>
        OnGetCellParams;
    std::function<void(TxDBGrid*, int column, bool manualSizing)> OnColWidthChanged;
    std::function<void(TxDBGrid*, int column)> OnFooterCellClick;
    std::function<void(QAction* item)> OnTitlePopupItemClick;
    TGetSummaryResult OnGetSummaryResult;
    // Cell conditions ("Highlight records according data"), evaluated for each painted cell while
    // CellParamsCondList.Active is on, each rule once per painted row.
    TCellParamsCondList CellParamsCondList;
    // The painted cell's colours and font as the cell conditions leave them.
    void ApplyCellConditions(const db::Field& field, int row, bool selected, QFont& font, QColor& background,
                             QColor& text);
    // Before a width is set (geSetColumnWidth): the handler may change the width or veto it.
    std::function<void(TxDBGrid*, int column, int& width, bool& continueEvent)> OnSetColumnWidth;
    std::function<void(TxDBGrid*)> OnDblClick;
    std::function<void(TxDBGrid*, db::QueryDataSet&, int reason)> BeforeScanDataset;
    std::function<void(TxDBGrid*, db::QueryDataSet&, int reason)> AfterScanDataset;

    // Look. After changing these, LookChanged() applies them.
    bool ShowRowLines = true; // lines between the rows (and the columns)
    Qt::PenStyle DataRowLineStyle = Qt::SolidLine;
    QColor DataRowLineColor; // invalid: the grid's default line colour
    controls::TGridDrawingStyle DrawingStyle = controls::VekoCompConfig().xDBGridCfg.DefaultDrawingStyle;
    QColor GradientStartColor{Qt::white}; // titles of the gradient drawing style, from top to bottom
    QColor GradientEndColor{0xD6, 0xD6, 0xD6};
    QColor TitleFontColor; // invalid: the palette's button text
    int RowLines = 1;      // text lines per data row
    int TitleLines = 1;    // text lines of the title row
    QColor FixedColColor;  // background of the frozen columns (OptionsEx2.FixedCell.FixedCols); invalid: none
    TOptionsBlobType Memo = TOptionsBlobType::obtContent;
    controls::TGridLookStyles GridLookStyle = controls::VekoCompConfig().xDBGridCfg.DefaultGridLookStyle;
    // Takes the colours of a look style: title gradient and font, text, background, active and odd rows.
    void SetGridLookStyle(controls::TGridLookStyles style);
    // The background of the data cells; an invalid colour restores the window colour.
    QColor BackgroundColor() const;
    void SetBackgroundColor(const QColor& color);
    QFont TitleFont() const;
    void SetTitleFont(const QFont& font);
    // The look of a column's field (by field name).
    TxDBColumnLook ColumnLook(const QString& fieldName) const;
    void SetColumnLook(const QString& fieldName, const TxDBColumnLook& look);
    // Sets the grid's font and the font of every column.
    void SetGridFont(const QFont& font);
    // Applies the look properties: lines, row and title heights, colours.
    void LookChanged();
    // Whether memo cells show their text (the data row height matters then).
    bool ShowsMemoContent() const { return Memo == TOptionsBlobType::obtContent; }

    // State tests.
    bool IsDatasetLinked() const { return m_dataSet != nullptr; }
    bool IsActive() const;
    bool IsFiltered() const;
    bool IsEmpty() const;
    bool IsNotEmpty() const { return IsActive() && !IsEmpty(); }
    db::Field* ColumnField(int column) const;
    int ColumnOfField(const QString& fieldName) const;

    // Sorting.
    bool ChangeSort(const QString& newSortFieldName, bool newSortDesc);
    bool ChangeSortEx(const QString& newSortFieldNames, const QString& newSortDirections);
    bool ReSort();
    int PosInSortField(const QString& fieldName) const;
    bool GetSortDirection(const QString& fieldName) const;
    bool SortingPossible() const;
    bool SortsEx() const { return Sorter || OnChangeSortEx; }
    // A click on a column title with the modifiers held.
    void TitleClick(int column, Qt::KeyboardModifiers modifiers);

    // Filtering.
    bool CanFilterColumn(int column, bool forTextBox = false) const;
    bool ColumnFilterFromText(int column, const QString& typed);
    bool SetFilterForField(const db::Field* field, const QString& filterString, bool showErrors, bool apply,
                           bool multiField);
    QString GetColumnFilterString();
    void ResetFilter();
    void FilterChangedNotification();
    void RefreshFilteredFieldNames();
    QString FilteredFieldNames() const { return m_filteredFieldNames; }
    bool IsFieldFiltered(const QString& fieldName) const;
    void ShowFunnelFilter(int column);
    void ShowTextFilter(int column);
    void SetTextFilter(int column, const QString& filterText, bool activateFilter);
    QString TextFilterOf(int column) const;
    TxDBGridFilterForm* FilterForm() const { return m_filterForm; }
    // The hint of the top-left button: the record count and, while filtered, the filter.
    QString RecordCountHint() const;
    QToolButton* TitleExButton() const { return m_titleEx; }
    QToolButton* ClearFilterButton() const { return m_clearFilter; }
    TxDBGridHeader* TitleHeader() const { return m_header; }

    // Column widths.
    void SetColumnWidth(TColumnWidth mode, int additionalSpace = 0);
    void SetOneColumnWidth(TColumnWidth mode, int column, int additionalSpace = 0);
    void SetColumnWidthMode(TColumnWidth mode);
    TColumnWidth ColumnWidthMode() const { return m_columnWidthMode; }
    int TitleWidth(int column) const;
    int DataWidth(int column) const;
    int LastChangedColumn() const { return m_lastChangedColumn; }

    // Search.
    QString SearchText() const { return m_search.SearchText(); }
    QString SearchHint() const;
    bool SearchHintVisible() const;
    void EndSearch();

    // Asks the sorter or the host (OnRefreshData) to read the data again (F5).
    void RefreshData();

    // The memo and picture viewers over the field of the current record (modal, run by GridDialogRunModal);
    // their text or picture is read-only when the grid, the dataset or the field is. False when the field
    // is no memo or picture or the dataset is empty.
    bool ShowMemo(db::Field* field);
    bool ShowGraphic(db::Field* field);
    // Opens the viewer for a memo or picture cell of the column; false for other cells.
    bool ShowBlobViewer(int column);

    // Clipboard.
    void CopyCellData();
    bool PasteData(const QString& text);

    // Statistics and footer.
    void RecalculateSummaryResults(bool useCalculatedSummaryForPopup = false);
    TSummaryResults SummaryResults(const db::Field* field) const;
    QString GetFooterText(const db::Field* field) const;
    bool IsFooterDefined(const db::Field* field) const;
    // The title popup of a column, built as a right-click shows it.
    QMenu* BuildTitlePopup(int column);
    TxDBGridFooter* Footer() const { return m_footer; }

    QString GetTitleText(int column) const;
    // Whether the row is one of the selected records (multi-select grids).
    virtual bool IsRowSelected(int) const { return false; }
    // Whether any record is selected, and whether the current one is (multi-select grids).
    virtual bool HasSelection() const { return false; }
    virtual bool IsCurrentRecordSelected() const { return false; }
    // The options changed: repaint and lay the title area, the bar and the footer out again.
    void RefreshLayout();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

    // Whether typing searches instead of editing.
    bool SearchAllowed() const;
    // The grid's own cell colours before OnGetCellParams; multi-select grids add their selection.
    virtual void CellColours(int row, int column, bool& selected, QColor& background, QColor& text) const;
    virtual void AfterFilter();
    virtual void TitleExClick();
    // Whether cells can be changed through the grid.
    bool CanEditCells() const;
    // Whether a viewer may change the field through the grid.
    bool CanChangeField(const db::Field& field) const;
    virtual void DataSetChanged();
    // A scan of the dataset with the grid's events around it (reason: 1 widths, 2 statistics, 3 search).
    void ScanDataSet(int reason, const std::function<void()>& scan);

private:
    friend class TxDBGridDelegate;
    void BindDataSet(db::DataSetModel* model);
    void SyncCurrentFromDataSet();
    void ShowSearchHint();
    void PlaceSearchHint();
    void SearchKey(QKeyEvent* event);
    void ApplyWidth(int column, int width);
    void UpdateFooterGeometry();
    void TitleContextMenu(int column, const QPoint& globalPos);
    void ClearFilterClick();
    void FilterBySearch(bool on);
    // Applies a filter text with the grid's case setting.
    bool ApplyFilterWithCase(const QString& text, bool showErrors);

    db::QueryDataSet* m_dataSet = nullptr;
    db::DataSetModel* m_model = nullptr;
    db::DataSetModel* m_ownModel = nullptr;
    db::DataSource* m_source = nullptr;
    TxDBGridHeader* m_header = nullptr;
    TxDBGridFooter* m_footer = nullptr;
    QToolButton* m_titleEx = nullptr;
    QToolButton* m_clearFilter = nullptr;
    TxDBGridFilterForm* m_filterForm = nullptr;
    QLabel* m_hint = nullptr;
    QTimer m_searchTimer;
    TIncrementalSearch m_search;
    TColumnFilterStore m_columnFilters;
    QString m_filteredFieldNames;
    QList<TSummaryResults> m_summary;
    bool m_summaryForPopup = false;
    TColumnWidth m_columnWidthMode = TColumnWidth::cwNone;
    bool m_settingWidths = false;
    int m_lastChangedColumn = -1;
    bool m_syncing = false;
    bool m_inGeometries = false;
    bool m_showCountHint = false;
    bool m_wasOpen = false;
    QHash<QString, TxDBColumnLook> m_columnLooks; // by lower-cased field name
    QColor m_background;                          // invalid: the palette's base colour
    QColor m_textColor;                           // invalid: the palette's text colour
};

} // namespace tp::grid
