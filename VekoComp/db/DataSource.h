#pragma once
// Connects a query dataset to views: turns the dataset's events into Qt signals.

#include "DataSetObserver.h"

#include <QObject>

namespace tp::db {

class QueryDataSet;

class DataSource : public QObject, public DataSetObserver {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);
    ~DataSource() override;

    void setDataSet(QueryDataSet* dataSet);
    QueryDataSet* dataSet() const { return m_dataSet; }

    void dataSetEvent(DataEvent event, int position) override;

signals:
    // The content or order changed as a whole (open, close, filter, sort, re-query, controls enabled again).
    void dataSetChanged();
    void recordChanged(int position);
    void recordInserted(int position);
    void recordRemoved(int position);
    void scrolled(int position);
    void stateChanged();

private:
    QueryDataSet* m_dataSet = nullptr;
};

} // namespace tp::db
