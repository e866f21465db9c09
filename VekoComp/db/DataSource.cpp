/*
 * Forwards a query dataset's observer events as Qt signals and follows the dataset's lifetime.
 * setDataSet moves the observer registration from the old dataset to the new one, and the
 * destructor unregisters through it. The about-to events emit nothing; only completed changes are
 * signalled.
 */
#include "DataSource.h"

#include "QueryDataSet.h"

namespace tp::db {

DataSource::DataSource(QObject* parent) : QObject(parent) {}

DataSource::~DataSource() {
    setDataSet(nullptr);
}

void DataSource::setDataSet(QueryDataSet* dataSet) {
    if (m_dataSet)
        m_dataSet->removeObserver(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->addObserver(this);
    emit dataSetChanged();
}

void DataSource::dataSetEvent(DataEvent event, int position) {
    switch (event) {
    case DataEvent::Reset:
        emit dataSetChanged();
        break;
    case DataEvent::Inserted:
        emit recordInserted(position);
        break;
    case DataEvent::Removed:
        emit recordRemoved(position);
        break;
    case DataEvent::RecordChanged:
        emit recordChanged(position);
        break;
    case DataEvent::Scrolled:
        emit scrolled(position);
        break;
    case DataEvent::StateChanged:
        emit stateChanged();
        break;
    case DataEvent::Destroyed:
        // The dataset is going away, so the pointer is cleared without calling removeObserver.
        m_dataSet = nullptr;
        emit dataSetChanged();
        break;
    default:
        break;
    }
}

} // namespace tp::db
