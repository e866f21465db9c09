#pragma once
// What a view of a query dataset is told, and the interface views implement to hear it.

namespace tp::db {

enum class DataEvent {
    AboutToReset,  // the whole content or its order is about to change (open, close, filter, sort, requery)
    Reset,         // ... and has changed
    AboutToInsert, // a record is about to appear at `position`
    Inserted,
    AboutToRemove, // the record at `position` is about to go
    Removed,
    RecordChanged, // values of the record at `position` changed
    Scrolled,      // the current record moved to `position`
    StateChanged,  // browse / edit / insert
    Destroyed,     // the dataset is going away; observers forget it (sent even while controls are off)
};

class DataSetObserver {
public:
    virtual ~DataSetObserver() = default;
    virtual void dataSetEvent(DataEvent event, int position) = 0;
};

} // namespace tp::db
