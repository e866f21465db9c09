#pragma once
// A client-side record set over a SQL statement of a connection: loads the whole result into compact rows
// (or a chunk at a time, forward-only), keeps a current record and bookmarks, and shows its records through
// a view (filter, sort, locate) and writes edits back through a writer.

#include "DataSetObserver.h"
#include "DataSetView.h"
#include "DbError.h"
#include "EditBuffer.h"
#include "Field.h"
#include "RecordFilter.h"
#include "RecordWriter.h"
#include "RowSource.h"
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
struct TableInfo;

enum class DataSetState { Inactive, Browse, Edit, Insert };

// A record's identity that survives sorting and filtering; null when it names no record.
struct Bookmark {
    qint64 row = -1;
    bool isNull() const { return row < 0; }
    bool operator==(const Bookmark&) const = default;
};

class QueryDataSet final : public FieldRecord, private RecordWriter::Host {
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
    int recordCount() const { return m_streamTotal >= 0 ? static_cast<int>(m_streamTotal) : m_view.size(); }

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
    // the waiting records; without a handler the first refusal is thrown once the others are written. With a
    // handler, PostgreSQL updates (in a transaction) wait for their answers too, the table still seeing every
    // write in the order of the records: a refused update is given to onError the same way, and its record
    // gets its former values back.
    using AppendErrorHandler = RecordWriter::AppendErrorHandler;
    void setBatchedAppends(bool on, AppendErrorHandler onError = {});
    int pendingAppends() const { return m_writer.pendingAppends(); }
    // The index onError gets for the next record that waits (see RecordWriter::nextWaitingPlace).
    int nextWaitingPlace() const { return m_writer.nextWaitingPlace(); }
    void flushAppends();
    // Lets the waiting new records go without writing them (the connection that would take them is lost).
    void discardAppends();
    // Whether a posted new record stays in the dataset (the default). Without, a record written at once goes
    // only to the table and the dataset stays on the record it was on: a load that nobody browses keeps no
    // memory for the records it wrote. Records waiting for their batch stay in the dataset.
    void setKeepsPostedAppends(bool keep) { m_writer.setKeepsWritten(keep); }

    // The filter text; while filtering is on, an invalid text throws DbError and nothing changes.
    void setFilter(const QString& text);
    QString filter() const { return m_view.filterText(); }
    void setFiltered(bool on);
    bool filtered() const { return m_view.filtered(); }
    void setFilterOptions(const FilterOptions& options);
    FilterOptions filterOptions() const { return m_view.filterOptions(); }

    // Moves to the first record, in the current order, whose fields (names separated by ";") equal the
    // values.
    bool locate(const QString& keyFields, const QVariantList& values, const LocateOptions& options = {});
    // Lets the locate indexes go; the next locate builds its index again.
    void dropLocateIndexes() { m_view.dropIndexes(); }

    // "A, [B C] DESC": the order of the records; an empty text restores the natural order.
    void setSort(const QString& text);
    QString sort() const { return m_view.sortText(); }

    // Reads the result again; returns to the former current record when it still exists (true), else to
    // the record at the former position.
    bool requery();

    // For views: the value of a field of the record at a position of the current order.
    QVariant valueAt(int position, int field) const;
    // For views: the stored UTF-8 bytes of a text field's value at a position of the current order, read in
    // place; none for a null, a field held otherwise, and the record being edited.
    std::optional<QByteArrayView> rawTextAt(int position, int field) const;
    // The table that posts write to; empty when the result cannot be written back.
    QString tableName() const { return m_writer.table(); }
    // Whether an update or delete finds its row by a key (the primary key, or the engine's own row identity
    // such as SQLite's rowid); false when it finds it by the former values of all columns, which makes the
    // engine scan the table for each one.
    bool findsRowsByKey() const { return m_writer.findsRowsByKey(); }

    // Used by Field.
    QVariant fieldValue(int field) const override;
    bool fieldIsNull(int field) const override;
    QString fieldText(int field) const override;
    qsizetype fieldTextBytes(int field) const override;
    void setFieldValue(int field, const QVariant& value) override;
    // The value as the field would hold it once assigned (converted to its type); throws DbError when the
    // field cannot take it.
    QVariant convertedValue(int field, const QVariant& value) const override;
    // Sets a field of the record being inserted to the value of a field of another dataset's current record;
    // between fields held alike the stored value is written as it is, without conversion (a date-time into a
    // text column as its wall-clock text). The source must not change or close before the record is posted
    // or cancelled.
    void copyFieldValue(int field, const QueryDataSet& source, int sourceField);
    // What takeStoredCell did: copied the value, left the field null for a null or empty text, or left it
    // to the caller (no record being inserted, no current source record, a field that cannot take the cell
    // as stored, or a text longer than maxTextBytes when that is above 0).
    enum class CellTaken { Value, Null, NotTaken };
    // The import's copy of one value into a new record, for a field still null: copyFieldValue of a stored
    // cell without going through the fields.
    CellTaken takeStoredCell(int field, const QueryDataSet& source, int sourceField, qsizetype maxTextBytes);
    void assignField(int field, const Field& source) override;
    bool fieldHoldsStoredValueOf(int field, const Field& source) const override;
    // Whether the field of the current record holds the very value the field of another dataset's current
    // record holds: both browsed, both with a value, held alike (StoredAlike) and the stored cells equal
    // (doubles bit for bit), or a date-time and a text column holding its wall-clock text. False means "not
    // known so": the caller compares converted values then.
    bool holdsStoredValueOf(int field, const QueryDataSet& source, int sourceField) const;

private:
    // What the writer asks of the dataset.
    RowId currentRow() const override;
    void showRow(RowId row) override;
    void removeRow(RowId row) override;
    void putBack(RowId row, const std::vector<std::pair<int, QVariant>>& values) override;

    void notify(DataEvent event, int position = -1);
    void ensureActive() const;
    // Posts a pending edit or insert, as every move, filter, sort and locate does first.
    void ensureBrowse();
    // Reads the result (open and requery): fields, rows, the table written to, the view.
    void load(RowSource& source, const TableInfo* info);
    void loadRows(RowSource& source, const TableInfo* info);
    // The same columns as before keep their Field objects, so pointers to them and their display settings
    // survive a re-query.
    void defineFields(const QList<ColumnInfo>& columns);
    void clearRows();
    // Forward-only reading: whether records are read a chunk at a time; the next chunk in place of the
    // records held (false at the end of the result); the whole result read in place of the chunks.
    bool streaming() const { return m_streamTotal >= 0; }
    bool readNextChunk();
    void readWholeResult();
    const TableInfo* baseTableInfo() const;
    void mapBaseTable(const TableInfo* info);
    void rebuildView(RowId keep);
    void setPosition(int pos);
    void postInsert();
    void postEdit();
    // Sets a field of the record being inserted to the wall-clock text of a stored date-time, kept as a made
    // cell; false when it has no such text or the text is longer than maxTextBytes (above 0).
    bool assignStampText(int field, std::int64_t stamp, qsizetype maxTextBytes);
    // Leaves the insert state for the record that was current before it (the new record is not shown).
    void backToRecordBeforeInsert();
    std::vector<int> fieldIndexes(const QString& names, const char* what) const;

    Connection* m_connection;
    QString m_sql;
    DataSetState m_state = DataSetState::Inactive;
    std::vector<std::unique_ptr<Field>> m_fields;
    RowStore m_store;
    // The rows in the order the result gave them (and new records where they were inserted).
    RowList m_natural;
    DataSetView m_view{m_store, m_natural};
    int m_pos = -1;
    bool m_bof = true;
    bool m_eof = true;
    // One row of the fields' types, for converting values and locate keys.
    mutable RowStore m_scratch;
    // One row of the fields' types holding values made for the record being inserted (a date-time's text
    // for a text field), which its edit buffer refers to as cells.
    RowStore m_madeCells;
    EditBuffer m_buffer;
    RecordWriter m_writer{m_fields, m_store, m_scratch, m_buffer, *this};
    int m_insertPos = -1;
    bool m_appending = false;
    int m_posBeforeInsert = -1;

    bool m_forwardOnly = false;
    std::unique_ptr<RowSource> m_stream;
    qint64 m_streamTotal = -1; // the result's size while reading forward-only, else -1
    qint64 m_streamBase = 0;   // the result's row number of the first record held
    std::function<void()> m_beforeRelease;

    int m_disabled = 0;
    std::vector<DataSetObserver*> m_observers;
};

} // namespace tp::db
