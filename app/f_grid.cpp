#include "f_grid.h"

#include "DataSetModel.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

namespace tp::app {

TGrid::TGrid(db::QueryDataSet* dataSet, QWidget* parent)
    : QWidget(parent, Qt::Window), m_model(new db::DataSetModel(dataSet, this)),
      m_grid(new QTableView(this)) {
    setObjectName(QStringLiteral("Grid"));
    setWindowTitle(tr("Data"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(554, 320);

    m_grid->setObjectName(QStringLiteral("grData"));
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setAlternatingRowColors(true);
    m_grid->setShowGrid(true);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->horizontalHeader()->setHighlightSections(true);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 4);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);

    connect(m_model, &QAbstractItemModel::modelReset, this, &TGrid::UpdateRecordCountHint);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &TGrid::UpdateRecordCountHint);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &TGrid::UpdateRecordCountHint);
    UpdateRecordCountHint();
}

TGrid::~TGrid() = default;

void TGrid::ResetColumnWidths() {
    QHeaderView* header = m_grid->horizontalHeader();
    for (int column = 0; column < m_model->columnCount(); ++column)
        header->resizeSection(column, header->defaultSectionSize());
}

void TGrid::UpdateRecordCountHint() {
    m_grid->setToolTip(tr("Records: %1").arg(m_model->rowCount()));
}

} // namespace tp::app
