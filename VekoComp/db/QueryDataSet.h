#pragma once
// A client-side record set over a SQL statement of a connection: loads the whole result into compact rows,
// keeps a current record, bookmarks, filter, sort and locate, and writes edits back with generated SQL.

#include "DataSetObserver.h"
#include "DbError.h"
#include "Field.h"
#include "RecordFilter.h"
#include "RowStore.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tp::db {

class Connection;
class LocateIndex;
class Statement;

enum class DataSetState { Inactive, Browse, Edit, Insert };

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false; // text keys match values that begin with them
};

// A record's identity that survives sorting and filtering; null when it names no record.
struct Bookmark {
    qint64 row = -1;
    bool isNull() const { return row < 0; }
    bool operator==(const Bookmark&) const = default;
};

class QueryDataSet final : public FieldRecord {
public:
    explicit QueryDataSet(Connection* connection = nullptr);
    ~QueryDataSet();
    QueryDataSet(const QueryDataSet&) = delete;
    QueryDataSet& operator=(const QueryDataSet&) = delete;

    void setConnection(Connection* connection);
    Connection* connection() const { return m_connection; }
    void setSql(const QString& sql);
    QString sql() const { return m_sql; }

    void open();
    void close();
    // Forward-only reading, set before open: a result whose size its source knows up front (a file's table)
    // is read a chunk at a time as next() reaches the end of the records held, and the records passed are
    // let go, so that a large result takes little memory. recordCount() counts the whole result. Anything
    // else than first(), next() and bookmarks of records still held (moving back, filters, sorts, locate,
    // requery) reads the whole result first, as a dataset that is not forward-only does.
    void setForwardOnly(bool on) { m_forwardOnly = on; }
    bool forwardOnly() const { return m_forwardOnly; }
    // Called before records are let go (forward-only reading), while they can still be visited.
    void setBeforeRelease(std::function<void()> beforeRelease) { m_beforeRelease = std::move(beforeRelease); }
    bool isActive() const override { return m_state != DataSetState::Inactive; }
    void setActive(bool on) { on ? open() : close(); }
    int recordCount() const {
        return m_streamTotal >= 0 ? static_cast<int>(m_streamTotal) : static_cast<int>(m_view.size());
    }

    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    Field* field(int index) const { return m_fields.at(index).get(); }
    Field* findField(const QString& name) const override;
    Field& fieldByName(const QString& name) const;

    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    bool isEmpty() const { return m_view.empty() && m_state != DataSetState::Insert; }
    // 1-based position of the current record; 0 when there is none.
    int recNo() const { return m_pos < 0 ? 0 : static_cast<int>(m_streamBase) + m_pos + 1; }
    void setRecNo(int recNo);

    Bookmark bookmark() const;
    // The bookmark of the record at a position of the current order (views: without moving); null outside.
    Bookmark bookmarkAt(int position) const;
    void gotoBookmark(const Bookmark& bookmark);
    void freeBookmark(Bookmark& bookmark) { bookmark = Bookmark(); }
    bool bookmarkValid(const Bookmark& bookmark) const;
    // Orders two bookmarks (-1, 0, 1) in the dataset's fixed bookmark order; a null bookmark comes first.
    int compareBookmarks(const Bookmark& a, const Bookmark& b) const;

    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }
    void addObserver(DataSetObserver* observer);
    void removeObserver(DataSetObserver* observer);

    DataSetState state() const { return m_state; }
    bool canModify() const;
    void edit();
    void append();
    void insert();
    void post();
    void cancel();
    void deleteRecord();

    // Batched inserts (PostgreSQL; MariaDB into a table that undoes a failed statement, InnoDB): while on, a
    // posted new record that needs nothing read back from the table stays in the dataset and is written later
    // together with the others, in one COPY or in multi-row INSERTs: when 10,000 wait, before any other
    // write, requery or close, and at flushAppends(). A record the table refuses is
    // then removed from the dataset and given to onError (the dataset positioned on it) with its index among
    // the waiting records; without a handler the first refusal is thrown once the others are written.
    using AppendErrorHandler = std::function<void(int pendingIndex, const std::exception& error)>;
    void setBatchedAppends(bool on, AppendErrorHandler onError = {});
    int pendingAppends() const { return static_cast<int>(m_pending.rows.size()); }
    void flushAppends();
    // Lets the waiting new records go without writing them (the connection that would take them is lost).
    void discardAppends();

    // The filter text; while filtering is on, an invalid text throws DbError and nothing changes.
    void setFilter(const QString& text);
    QString filter() const { return m_filterText; }
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }
    void setFilterOptions(const FilterOptions& options);
    FilterOptions filterOptions() const { return m_filterOptions; }

    // Moves to the first record, in the current order, whose fields (names separated by ";") equal the
    // values.
    bool locate(const QString& keyFields, const QVariantList& values, const LocateOptions& options = {});

    // "A, [B C] DESC": the order of the records; an empty text restores the natural order.
    void setSort(const QString& text);
    QString sort() const { return m_sortText; }

    // Reads the result again; returns to the former current record when it still exists (true), else to
    // the record at the former position.
    bool requery();

    // For views: the value of a field of the record at a position of the current order.
    QVariant valueAt(int position, int field) const;
    // For views: the stored UTF-8 bytes of a text field's value at a position of the current order, read in
    // place; none for a null, a field held otherwise, and the record being edited.
    std::optional<QByteArrayView> rawTextAt(int position, int field) const;
    // The table that posts write to; empty when the result cannot be written back.
    QString tableName() const { return m_table; }
    // Whether an update or delete finds its row by a key (the primary key, or the engine's own row identity
    // such as SQLite's rowid); false when it finds it by the former values of all columns, which makes the
    // engine scan the table for each one.
    bool findsRowsByKey() const;

    // Used by Field.
    QVariant fieldValue(int field) const override;
    bool fieldIsNull(int field) const override;
    qsizetype fieldTextBytes(int field) const override;
    void setFieldValue(int field, const QVariant& value) override;
    // The value as the field would hold it once assigned (converted to its type); throws DbError when the
    // field cannot take it.
    QVariant convertedValue(int field, const QVariant& value) const override;
    // Sets a field of the record being inserted to the value of a field of another dataset's current record;
    // between fields held alike the stored value is written as it is, without conversion. The source must not
    // change or close before the record is posted or cancelled.
    void copyFieldValue(int field, const QueryDataSet& source, int sourceField);
    void assignField(int field, const Field& source) override;
    bool fieldHoldsStoredValueOf(int field, const Field& source) const override;
    // Whether the field of the current record holds the very value the field of another dataset's current
    // record holds: both browsed, both with a value, held alike (StoredAlike) and the stored cells equal
    // (doubles bit for bit), or a date-time and a text column holding its wall-clock text. False means "not
    // known so": the caller compares converted values then.
    bool holdsStoredValueOf(int field, const QueryDataSet& source, int sourceField) const;

private:
    void notify(DataEvent event, int position = -1);
    void ensureActive() const;
    // Posts a pending edit or insert, as every move, filter, sort and locate does first.
    void ensureBrowse();
    void loadFrom(class RowSource& source, const struct TableInfo* info);
    void loadRows(class RowSource& source, const struct TableInfo* info);
    // Forward-only reading: whether records are read a chunk at a time; the next chunk in place of the
    // records held (false at the end of the result); the whole result read in place of the chunks.
    bool streaming() const { return m_streamTotal >= 0; }
    bool readNextChunk();
    void readWholeResult();
    const TableInfo* baseTableInfo() const;
    void mapBaseTable(const TableInfo* info);
    void prepareViewSettings();
    std::vector<std::pair<int, bool>> parseSort(const QString& text) const;
    void rebuildView(RowId keep);
    void setPosition(int pos);
    RowId currentRow() const;
    void postInsert();
    void rereadInserted(Statement& insert);
    // Whether an insert writes the field's value (else the table generates or defaults it).
    bool insertsValue(const Field& f) const;
    void storeInBuffer(int field, const QVariant& value);
    void postEdit();
    QString insertSql(const std::vector<int>& columns, const std::vector<int>& returning) const;
    // Writes a row already in the store with a single INSERT of the columns.
    void insertStored(RowId row, const std::vector<int>& columns, const QByteArray& shape);
    // Takes a row out of the dataset without touching the table.
    void removeLocally(RowId row);
    // An update or delete must touch exactly one row; otherwise it is an error (tooMany has %1 for the
    // count).
    void checkOneRow(qint64 rows, const QString& tooMany) const;
    QString whereClause(RowId row, const std::vector<int>& fields, QVariantList& params,
                        QByteArray& shape) const;
    // The fields an update or delete is keyed by: the primary key (none when keyed by the row id) and the
    // former values of the changed fields; without either, every column.
    std::vector<int> keyFieldsFor(const std::vector<int>& changed, bool byRowId) const;
    // The statement that reads the result: the row id added after the columns where the table has one and
    // no primary key (sets m_rowIdName).
    QString readSql(const struct TableInfo* info);
    // The engine's row id of a record, held in the store's column after the fields.
    std::optional<qint64> rowIdOf(RowId row) const;
    // The row-id term put before a WHERE text (its value before the other parameters).
    QString rowIdWhere(std::optional<qint64> rowId, const QString& where, QVariantList& params,
                       QByteArray& shape) const;
    void dropIndexes();
    void indexRemove(RowId row);
    void indexAdd(RowId row);
    void ensurePositions() const;
    std::vector<int> fieldIndexes(const QString& names, const char* what) const;

    Connection* m_connection;
    QString m_sql;
    DataSetState m_state = DataSetState::Inactive;
    std::vector<std::unique_ptr<Field>> m_fields;
    RowStore m_store;
    std::vector<RowId> m_natural;
    std::vector<RowId> m_view;
    int m_pos = -1;
    bool m_bof = true;
    bool m_eof = true;
    // The record being edited or inserted.
    QVariantList m_buffer;
    // Values of the record being inserted that are cells of another dataset's store (copyFieldValue); a
    // field with a cell here has no value in m_buffer.
    struct CellRef {
        const RowStore* store = nullptr;
        RowId row = 0;
        int col = 0;
    };
    std::vector<CellRef> m_refs;
    // Whether the field of the record being edited or inserted has a value.
    bool bufferHasValue(int field) const {
        return m_buffer[field].isValid() || (field < static_cast<int>(m_refs.size()) && m_refs[field].store);
    }
    // Turns the cells of m_refs into values of m_buffer.
    void resolveRefs();
    std::vector<bool> m_assigned;
    int m_insertPos = -1;
    bool m_appending = false;
    int m_posBeforeInsert = -1;
    struct PendingAppends {
        std::vector<RowId> rows;
        std::vector<int> columns;
        QByteArray shape;
    };
    // Writes count waiting rows from first in one INSERT of several rows; throws DbError when the table
    // refuses one of them (and then holds none of them).
    void insertMany(const PendingAppends& batch, std::size_t first, std::size_t count);
    // Writes count waiting rows from first one at a time; a refused one is taken out of the dataset and
    // given to the error handler (else kept in firstError, when it is the first).
    void insertOneByOne(const PendingAppends& batch, std::size_t first, std::size_t count,
                        std::optional<DbError>& firstError);
    std::vector<int> m_insertCols;
    std::vector<int> m_insertReturning;
    QByteArray m_insertShape;
    QString m_tableKeyOf; // the table whose name m_tableKey holds in UTF-8
    QByteArray m_tableKey;
    bool m_batchAppends = false;
    AppendErrorHandler m_appendError;
    PendingAppends m_pending;

    QString m_filterText;
    bool m_filtered = false;
    FilterOptions m_filterOptions;
    RecordFilter m_filter;
    QString m_sortText;
    std::vector<std::pair<int, bool>> m_sortFields;

    QString m_table;
    QStringList m_primaryKey;
    QString m_rowIdName; // the name that reads the table's row id; empty when the result holds none
    std::vector<std::unique_ptr<LocateIndex>> m_indexes;
    QString m_locateFields;
    std::vector<int> m_locateColumns;
    mutable std::vector<std::int32_t> m_positions;
    mutable bool m_positionsValid = false;
    std::unique_ptr<RowStore> m_keyStore;

    bool m_forwardOnly = false;
    std::unique_ptr<class RowSource> m_stream;
    qint64 m_streamTotal = -1; // the result's size while reading forward-only, else -1
    qint64 m_streamBase = 0;   // the result's row number of the first record held
    std::function<void()> m_beforeRelease;

    int m_disabled = 0;
    std::vector<DataSetObserver*> m_observers;
};

} // namespace tp::db
