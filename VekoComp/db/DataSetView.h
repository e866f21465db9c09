#pragma once
// The records a dataset shows and their order: its filter, its sort, the positions of its rows, and the
// hash indexes that locate records; kept current as records are posted and deleted.

#include "RecordFilter.h"
#include "RowList.h"
#include "RowStore.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace tp::db {

class Field;
class LocateIndex;

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false; // text keys match values that begin with them
};

class DataSetView {
public:
    using FieldList = std::vector<std::unique_ptr<Field>>;
    // Finds a field by name without regard to case; null when there is none.
    using FieldLookup = std::function<Field*(const QString&)>;

    DataSetView(const RowStore& store, const RowList& natural);
    ~DataSetView();
    DataSetView(const DataSetView&) = delete;
    DataSetView& operator=(const DataSetView&) = delete;

    int size() const { return static_cast<int>(m_rows.size()); }
    bool empty() const { return m_rows.empty(); }
    RowId at(int position) const { return m_rows[static_cast<std::size_t>(position)]; }
    // The position of a row of the store; -1 when the view does not show it.
    int positionOf(RowId row) const;

    const QString& filterText() const { return m_filterText; }
    void setFilterText(const QString& text) { m_filterText = text; }
    bool filtered() const { return m_filtered; }
    void setFiltered(bool on) { m_filtered = on; }
    const FilterOptions& filterOptions() const { return m_filterOptions; }
    void setFilterOptions(const FilterOptions& options) { m_filterOptions = options; }
    // Whether the filter selects records: on and with a text.
    bool filtering() const { return m_filtered && !m_filterText.trimmed().isEmpty(); }
    // Compiles a filter text for the fields; throws DbError when it is invalid.
    static RecordFilter Compile(const QString& text, const FieldList& fields);
    void useFilter(RecordFilter filter) { m_filter = std::move(filter); }

    const QString& sortText() const { return m_sortText; }
    // "A, [B C] DESC" as field indexes and whether each is descending; throws DbError for an unknown field or
    // one that cannot be ordered.
    static std::vector<std::pair<int, bool>> ParseSort(const QString& text, const FieldLookup& field);
    void useSort(const QString& text, std::vector<std::pair<int, bool>> fields);
    void setSortText(const QString& text) { m_sortText = text; }

    // Compiles the filter and parses the sort texts for a newly loaded set of fields; a sort text that no
    // longer fits is dropped, an invalid filter text throws.
    void prepare(const FieldList& fields, const FieldLookup& field);
    // Selects and orders the natural rows again; returns the position of keep, else the first (-1 if none).
    int rebuild(RowId keep);
    // Shows the natural rows as they are (a chunk of forward-only reading).
    void showNatural();
    // Puts a row in at a position (at the end when position is size()).
    void insert(int position, RowId row);
    // Takes a row out; returns the position it had, -1 when it was not shown.
    int remove(RowId row);
    // Drops the rows, the compiled filter, the sort and the indexes; the texts stay.
    void clear();

    // The first position whose key columns equal the values held in row 0 of key (a store of the same
    // types); -1 when none does.
    int locate(const std::vector<int>& columns, const RowStore& key, const LocateOptions& options);
    // The columns of the last locate's field list, kept for the next one with the same list.
    const std::vector<int>* locateColumns(const QString& keyFields) const;
    void keepLocateColumns(const QString& keyFields, std::vector<int> columns);
    void dropIndexes();
    void indexRemove(RowId row);
    void indexAdd(RowId row);

private:
    void sortRows();
    // The rows shown changed: the positions are made again when asked for (none while the rows are the
    // store's in order, where a row's position is its number).
    void positionsChanged();
    void ensurePositions() const;
    int scanForPrefix(const std::vector<int>& columns, const RowStore& key,
                      const LocateOptions& options) const;

    const RowStore& m_store;
    const RowList& m_natural;
    RowList m_rows;

    QString m_filterText;
    bool m_filtered = false;
    FilterOptions m_filterOptions;
    RecordFilter m_filter;
    QString m_sortText;
    std::vector<std::pair<int, bool>> m_sortFields;

    std::vector<std::unique_ptr<LocateIndex>> m_indexes;
    QString m_locateFields;
    std::vector<int> m_locateColumns;
    // The position of each row of the store, while the rows shown are not simply the store's in order.
    mutable std::vector<std::int32_t> m_positions;
    mutable bool m_positionsValid = false;
};

} // namespace tp::db
