/*
 * Builds the "Data" window: a top-level widget filled edge to edge by one multi-select data grid
 * over the data set passed in. Sorting asked for by a column title is handed to
 * connect::SortADODataSet, and deleting rows asks for confirmation first. A right click opens a
 * popup whose two actions open the grid's field dialog and its properties dialog.
 */
#include "f_grid.h"

#include "xDBFieldsForm.h"
#include "xDBGridPropsForm.h"
#include "xDBGrid_MS.h"
#include "xdbtool_ADO.h"

#include <QMenu>
#include <QVBoxLayout>

namespace tp::app {

TGrid::TGrid(db::QueryDataSet* dataSet, QWidget* parent)
    : QWidget(parent, Qt::Window), m_grid(new grid::TxDBGrid_MS(this)) {
    setObjectName(QStringLiteral("Grid"));
    setWindowTitle(tr("Data"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(554, 320);

    m_grid->setObjectName(QStringLiteral("grData"));
    m_grid->setAccessibleName(tr("Data"));
    m_grid->OptionsEx2.FixedCell.TitleExBtnHintRecCount = true;
    m_grid->OptionsEx2.Filters.FunnelBtn = true;
    m_grid->UseMultiSelect = true;
    m_grid->ConfirmDelete = true;
    // The lambda passes accept on to SortADODataSet, which decides whether the grid takes the new
    // sort.
    m_grid->OnChangeSort = [](grid::TxDBGrid*, db::QueryDataSet& ds, const QString& names, bool desc,
                              bool& accept) { connect::SortADODataSet(ds, names, desc, accept); };
    m_grid->DrawingStyle = controls::TGridDrawingStyle::gdsGradient;
    m_grid->SetDataSet(dataSet);

    // The grid's popup: its column and look dialogs.
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("pmGrid"));
    connect(m_popup->addAction(tr("Fields selection and properties...")), &QAction::triggered, this,
            [this] { grid::ShowFieldsDialog(m_grid, 0, this); });
    connect(m_popup->addAction(tr("Table properties...")), &QAction::triggered, this,
            [this] { grid::ShowGridProperties(m_grid, true, true, true, true, this); });
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is mapped through the viewport, because the popup's place is taken from the
    // grid's viewport.
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_popup->popup(m_grid->viewport()->mapToGlobal(pos)); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
}

TGrid::~TGrid() = default;

// Affects every column at once; column widths set by hand are lost.
void TGrid::ResetColumnWidths() {
    m_grid->SetColumnWidth(grid::TColumnWidth::cwDefaultWidth);
}

} // namespace tp::app
