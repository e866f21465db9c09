/*
 * Presents a query dataset as a flat Qt table model and keeps Qt's row and column counts in step
 * with it. The counts are cached in m_rows and m_columns, so Qt's begin and end notification pairs
 * see a consistent shape while the dataset changes underneath. The dataset pushes events through
 * dataSetEvent, which turns resets, single-row inserts and removals, and record changes into the
 * matching model calls. Cells are shown through Field::formatText, edits run as move to record,
 * edit, set value, post, and sort hands the dataset a bracketed sort text. Failures of edits and
 * sorts are kept as text in m_lastError and are not passed on to Qt.
 */
#include "DataSetModel.h"

#include "DbError.h"
#include "QueryDataSet.h"

namespace tp::db {

DataSetModel::DataSetModel(QueryDataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet) {
    // The counts are filled before the model registers as an observer, so they are valid from
    // construction.
    refreshShape();
    if (m_dataSet)
        m_dataSet->addObserver(this);
}

DataSetModel::~DataSetModel() {
    // m_dataSet is set to null by the Destroyed event, so a dataset that has already gone is not
    // touched here.
    if (m_dataSet)
        m_dataSet->removeObserver(this);
}

void DataSetModel::refreshShape() {
    // A missing or inactive dataset gives a 0 by 0 table.
    const bool active = m_dataSet && m_dataSet->isActive();
    m_rows = active ? m_dataSet->recordCount() : 0;
    m_columns = active ? m_dataSet->fieldCount() : 0;
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
    // Only the invisible root has children; any valid parent has none, which keeps the model flat.
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    // The cached counts can lag behind the dataset's own field count during a reset, so both are
    // checked before field() is called.
    if (!m_dataSet || !index.isValid() || index.row() >= m_rows || index.column() >= m_columns ||
        index.column() >= m_dataSet->fieldCount())
        return {};
    const Field* f = m_dataSet->field(index.column());
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant v = m_dataSet->valueAt(index.row(), index.column());
        // A null (invalid) value shows as an empty cell rather than as formatted text.
        return v.isValid() ? QVariant(Field::formatText(v, f->dataType(), f->displayFormat())) : QVariant();
    }
    case Qt::EditRole:
        // Editors get the raw value, not the display text.
        return m_dataSet->valueAt(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(f->alignment());
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (!m_dataSet || section < 0 || section >= m_columns || section >= m_dataSet->fieldCount())
        return {};
    return m_dataSet->field(section)->displayLabel();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    if (!m_dataSet || !index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    // A cell is editable only when the dataset can be modified and the field is neither read-only
    // nor unwritable.
    if (index.column() < m_dataSet->fieldCount() && m_dataSet->canModify() &&
        !m_dataSet->field(index.column())->readOnly() && m_dataSet->field(index.column())->isWritable())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Going through flags() also rejects invalid indexes and a null dataset before m_dataSet is
    // used.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    try {
        // Record numbers are 1-based, so row 0 moves to record 1.
        m_dataSet->setRecNo(index.row() + 1);
        m_dataSet->edit();
        m_dataSet->field(index.column())->setValue(value);
        m_dataSet->post();
        m_lastError.clear();
        return true;
    } catch (const DbError& e) {
        m_lastError = e.message();
        // Cancel drops the half-made edit so that the stored record stays as it was.
        m_dataSet->cancel();
        return false;
    }
}

void DataSetModel::sort(int column, Qt::SortOrder order) {
    if (!m_dataSet || column < 0 || column >= m_dataSet->fieldCount())
        return;
    QString name = m_dataSet->field(column)->fieldName();
    // Closing brackets are doubled so the name stays one bracketed token: a field a]b becomes
    // [a]]b].
    name.replace(QStringLiteral("]"), QStringLiteral("]]"));
    try {
        // For example, column Name sorted descending gives "[Name] DESC".
        m_dataSet->setSort(QStringLiteral("[%1]%2").arg(
            name, order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString()));
    } catch (const DbError& e) {
        // Only the message is kept; the exception does not reach the view.
        m_lastError = e.message();
    }
}

void DataSetModel::dataSetEvent(DataEvent event, int position) {
    switch (event) {
    case DataEvent::AboutToReset:
        // m_resetting pairs one beginResetModel with one endResetModel even when AboutToReset
        // arrives twice; a Reset with no open reset is ignored.
        if (!m_resetting) {
            m_resetting = true;
            beginResetModel();
        }
        break;
    case DataEvent::Reset:
        if (m_resetting) {
            // The shape is refreshed before endResetModel, so the view reads the new counts.
            refreshShape();
            m_resetting = false;
            endResetModel();
        }
        break;
    case DataEvent::AboutToInsert:
        beginInsertRows({}, position, position);
        break;
    case DataEvent::Inserted:
        // The count is adjusted before endInsertRows, so Qt sees the new size when it queries the
        // model.
        ++m_rows;
        endInsertRows();
        break;
    case DataEvent::AboutToRemove:
        beginRemoveRows({}, position, position);
        break;
    case DataEvent::Removed:
        --m_rows;
        endRemoveRows();
        break;
    case DataEvent::Destroyed:
        // Destroyed can arrive in the middle of a reset; a reset is opened only if none is open,
        // then closed with the dataset gone, which leaves a 0 by 0 table.
        if (!m_resetting)
            beginResetModel();
        m_dataSet = nullptr;
        m_resetting = false;
        refreshShape();
        endResetModel();
        break;
    case DataEvent::RecordChanged:
        // A change at a position outside the cached rows, or in a table with no columns, is
        // dropped.
        if (position >= 0 && position < m_rows && m_columns > 0)
            emit dataChanged(index(position, 0), index(position, m_columns - 1));
        break;
    default:
        break;
    }
}

} // namespace tp::db
