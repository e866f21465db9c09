#pragma once
// A Qt table model over a query dataset: one row per record of the current order, one column per field.
// Edits go through the dataset (edit, set value, post).

#include "DataSetObserver.h"

#include <QAbstractTableModel>

namespace tp::db {

class QueryDataSet;

class DataSetModel : public QAbstractTableModel, public DataSetObserver {
    Q_OBJECT
public:
    explicit DataSetModel(QueryDataSet* dataSet, QObject* parent = nullptr);
    ~DataSetModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Writes through the dataset; false (and the record left unchanged) when the post fails.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Sorts the dataset by the column's field; fields that cannot be sorted (memo, binary) leave the order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QueryDataSet* dataSet() const { return m_dataSet; }
    // The text of the last failed edit.
    QString lastError() const { return m_lastError; }

    void dataSetEvent(DataEvent event, int position) override;

private:
    void refreshShape();

    QueryDataSet* m_dataSet;
    int m_rows = 0;
    int m_columns = 0;
    bool m_resetting = false;
    QString m_lastError;
};

} // namespace tp::db
