#pragma once
// Writes a dataset's edits to its table with generated SQL: inserts (one at a time, or batched into COPY or
// multi-row INSERTs), updates and deletes keyed by the primary key, the engine's row id or the former
// values, and reads back what the table generated.

#include "Connection.h"
#include "DbError.h"
#include "EditBuffer.h"
#include "PipelinedWrites.h"
#include "RowStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tp::db {

class Field;
class Statement;
struct TableInfo;

class RecordWriter : private OpenStream {
public:
    using FieldList = std::vector<std::unique_ptr<Field>>;
    using AppendErrorHandler = std::function<void(int pendingIndex, const std::exception& error)>;

    // What the writer asks of the dataset whose records it writes.
    class Host {
    public:
        virtual ~Host() = default;
        // The row of the current record; none (0xffffffff) when there is none.
        virtual RowId currentRow() const = 0;
        // Makes a row the current record, where the dataset shows it.
        virtual void showRow(RowId row) = 0;
        // Takes a row out of the dataset without touching the table (none when it holds the row no more).
        virtual void removeRow(RowId row) = 0;
        // Gives a row back the values (field, value) it held before an update the table refused.
        virtual void putBack(RowId row, const std::vector<std::pair<int, QVariant>>& values) = 0;
    };

    RecordWriter(const FieldList& fields, RowStore& store, RowStore& scratch, EditBuffer& buffer, Host& host);
    ~RecordWriter() override;

    void setConnection(Connection* connection) { m_connection = connection; }

    // The statement that reads a result: the row id added after the columns where the table has one and no
    // primary key (SQLite), so that updates find their row by it.
    QString readSql(const QString& sql, const TableInfo* info);
    // Whether the result holds the row id after its fields (after readSql).
    bool readsRowId() const { return !m_rowIdName.isEmpty(); }
    void forgetRowId() { m_rowIdName.clear(); }
    // The table written to and its primary key (field names); an empty name when nothing can be written.
    void setTable(const QString& table, const QStringList& primaryKey);
    const QString& table() const { return m_table; }
    const QStringList& primaryKey() const { return m_primaryKey; }
    bool findsRowsByKey() const { return !m_primaryKey.isEmpty() || !m_rowIdName.isEmpty(); }

    // Writes the record being inserted, or keeps it for its batch, and adds it to the store; returns its row
    // there. A kept row must be handed to queue() once the dataset shows it.
    struct Inserted {
        RowId row;
        bool waits;
        bool kept = true; // false: written and not kept (row is none)
    };
    Inserted insertRecord();
    // Adds a written-later row to its batch; true when the batch is full and should be written.
    bool queue(RowId row);
    // The fields of the record being edited whose value differs from the stored one.
    std::vector<int> changedFields(RowId row) const;
    // Writes the changed fields of the edited record; the store is left as it was.
    void updateRecord(RowId row, const std::vector<int>& changed);
    void deleteRecord(RowId row);

    void setBatchedAppends(bool on, AppendErrorHandler onError);
    // Whether a record written at once is added to the store (see QueryDataSet::setKeepsPostedAppends).
    void setKeepsWritten(bool keep) { m_keepsWritten = keep; }
    // Refusals of the waiting records are no longer reported (the dataset goes away).
    void forgetErrorHandler() { m_appendError = {}; }
    // The records waiting for the table: new records of a batch, and updates whose answers are not read.
    int pendingAppends() const {
        return static_cast<int>(m_pending.rows.size()) + (m_pipelined ? m_pipelined->waitingCount() : 0);
    }
    // The place the next record that waits gets among those waiting since all were last written: the index
    // the error handler is given for it.
    int nextWaitingPlace() const { return m_waitingPlaces; }
    bool waits(RowId row) const;
    // Whether the waiting records are written before the record of the row is edited: it waits itself, or
    // an update of this pass is not sent after them in their order.
    bool writesBeforeEdit(RowId row) const;
    // Writes the waiting records; the current record stays current where it is still there.
    void flushAppends();
    void discardAppends();
    // Forgets the waiting records, the table and the row id (the dataset closes).
    void reset();

private:
    using BoundValues = PipelinedWrites::BoundValues;
    struct PendingAppends {
        std::vector<RowId> rows;
        std::vector<int> places; // each row's place among the waiting records
        std::vector<int> columns;
        QByteArray shape;
    };
    // The COPY of a batch of waiting records, open while the records after its rows are made (PostgreSQL).
    struct CopyStream;
    // How a batch's COPY ended before the batch was flushed.
    struct CopyEnd {
        bool written = true;
        bool lost = false; // not written: the connection is lost (else the table refused a row)
        QString message;
        static CopyEnd Failed(const std::exception& error);
    };

    Connection& connection() const { return *m_connection; }
    // Whether writes of this pass are sent without waiting for their answers (PostgreSQL with an error
    // handler, in a transaction); updates also need their rows found by key.
    bool pipelines() const { return m_pipelined && m_connection->inTransaction(); }
    bool pipelinesUpdates() const { return pipelines() && findsRowsByKey(); }
    // Sends a write to wait for its answer; false when its statement cannot be sent so.
    bool sendWrite(PipelinedWrites::Write write, const std::function<QString()>& makeSql);
    // Sends an update to wait for its answer, after the new records waiting before it; false when its
    // statement cannot be sent so.
    bool sendUpdate(RowId row, const QByteArray& shape, BoundValues& values, const std::vector<int>& changed,
                    const std::function<QString()>& makeSql);
    // Sends a new record waiting for its batch after the writes sent; false when it cannot be sent so.
    bool sendInsert(RowId row, int place, const std::vector<int>& columns, const QByteArray& shape);
    // The new records waiting for their batch go before an update: the open COPY ends with them, and
    // those not in it (or in a COPY the table refused) are sent one by one.
    void sendWaitingInserts();
    void writeAlone(const PipelinedWrites::Write& write, const QString& sql);
    // Reads the answers to the writes sent; the refusals wait to be reported.
    void settlePipelined();
    // Reports the refused writes whose places come before the given one.
    void reportRefusals(int beforePlace);
    // Takes back in the dataset what refused or let-go writes changed, the last first: an update's row gets
    // its former values, a new record leaves.
    void undoInDataset(std::vector<PipelinedWrites::Write>& writes);
    // Ends the batch's open COPY; its rows, when written, wait no more.
    void endCopyStream();
    // Whether an insert writes the field's value (else the table generates or defaults it).
    bool insertsValue(const Field& f) const;
    // The columns and statement shape of the record being inserted; whether it goes into a batch.
    bool planInsert();
    Statement& writeOne();
    void rereadInserted(Statement& insert);
    void readBackInto(int field, const QVariant& value);
    RowId storeInserted(Statement* written);
    QString insertSql(const std::vector<int>& columns, const std::vector<int>& returning) const;
    // Writes count waiting rows from first in one INSERT of several rows; throws DbError when the table
    // refuses one of them (and then holds none of them).
    void insertMany(const PendingAppends& batch, std::size_t first, std::size_t count);
    // Writes count waiting rows from first one at a time; a refused one is taken out of the dataset and
    // given to the error handler (else kept in firstError, when it is the first).
    void insertOneByOne(const PendingAppends& batch, std::size_t first, std::size_t count,
                        std::optional<DbError>& firstError);
    // Writes a row already in the store with a single INSERT of the columns.
    void insertStored(RowId row, const std::vector<int>& columns, const QByteArray& shape);
    void flushMultiRow(const PendingAppends& batch);
    // Writes the batch with LOAD DATA from the program's own stream (MariaDB); false when the table did not
    // take every row as given (nothing of the batch is then written) or the server takes no such load.
    bool flushLoadData(const PendingAppends& batch);
    void flushCopy(const PendingAppends& batch);
    // Writes count rows of a batch from first, written together before and refused, finding the refused
    // ones: the rows go again in halves, a refused half halved again, down to parts written row by row.
    void findRefusedRows(const PendingAppends& batch, std::size_t first, std::size_t count,
                         std::optional<DbError>& firstError);
    // Writes count rows of a batch from first in one COPY (PostgreSQL) or one multi-row INSERT; false when
    // the table refused one of them (and then holds none of them).
    bool writePart(const PendingAppends& batch, std::size_t first, std::size_t count);
    QStringList copyColumns(const PendingAppends& batch) const;
    // Passes the rows of the batch not yet in its COPY to the server, opening the COPY first; a failure ends
    // the COPY and is kept for the flush.
    void streamRows(const PendingAppends& batch);
    // Ends the batch's COPY with the rows not yet in it: written, or undone with the failure kept.
    void endCopy(const PendingAppends& batch);
    void addCopyRows(const PendingAppends& batch);
    // Gives up the open COPY: the server takes none of its rows.
    void dropCopy();
    void endStream() noexcept override;
    // An update or delete must touch exactly one row; otherwise it is an error (tooMany has %1 for the
    // count).
    void checkOneRow(qint64 rows, const QString& tooMany) const;
    QString whereClause(RowId row, const std::vector<int>& fields, QVariantList& params,
                        QByteArray& shape) const;
    // The fields an update or delete is keyed by: the primary key (none when keyed by the row id) and the
    // former values of the changed fields; without either, every column.
    std::vector<int> keyFieldsFor(const std::vector<int>& changed, bool byRowId) const;
    // The engine's row id of a record, held in the store's column after the fields.
    std::optional<qint64> rowIdOf(RowId row) const;
    // The row-id term put before a WHERE text (its value before the other parameters).
    QString rowIdWhere(std::optional<qint64> rowId, const QString& where, QVariantList& params,
                       QByteArray& shape) const;
    // The index of a field of the primary key.
    int indexOf(const QString& name) const;
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    const QByteArray& tableKey();

    Connection* m_connection = nullptr;
    const FieldList& m_fields;
    RowStore& m_store;
    RowStore& m_scratch;
    EditBuffer& m_buffer;
    Host& m_host;

    QString m_table;
    QStringList m_primaryKey;
    QString m_rowIdName; // the name that reads the table's row id; empty when the result holds none

    // Kept between posts: an import posts a million records of one shape.
    std::vector<int> m_insertCols;
    std::vector<int> m_insertReturning;
    QByteArray m_insertShape;
    QString m_tableKeyOf; // the table whose name m_tableKey holds in UTF-8
    QByteArray m_tableKey;

    bool m_batchAppends = false;
    bool m_keepsWritten = true;
    bool m_loadData = false; // MariaDB batches are tried with LOAD DATA first
    AppendErrorHandler m_appendError;
    PendingAppends m_pending;
    std::unique_ptr<CopyStream> m_copy;
    std::optional<CopyEnd> m_copyEnd;
    int m_waitingPlaces = 0; // places given to waiting records since all were last written

    // PostgreSQL updates of a batched pass with an error handler, and the new records between them, are sent
    // without waiting for each answer; a refused one is reported with the waiting new records, in the order
    // of the records.
    std::unique_ptr<PipelinedWrites> m_pipelined;
    std::vector<PipelinedWrites::Refusal> m_refusals;     // settled, not yet reported
    std::vector<PipelinedWrites::Write> m_reportedWrites; // reported, not yet taken back in the dataset
    QString m_pipelineLost; // the writes could not be settled when the connection ended them

    // PostgreSQL updates of a batched pass share one savepoint, set before the first of them, instead of one
    // savepoint each (a round trip per update): a refused update rolls back to it and the updates written
    // since are written again. Any other command on the connection releases it first (the writer is the
    // connection's open stream while it is set).
    struct GroupedUpdate {
        Statement* statement;
        BoundValues values;
    };
    bool m_groupsUpdates = false;
    bool m_updateGroupOpen = false;
    bool m_writingGrouped = false; // the writer's own commands leave the group set
    std::vector<GroupedUpdate> m_groupedUpdates;
    // Writes a bound update within the group; throws as a single update would.
    void writeGrouped(Statement& st, BoundValues values);
    // Rolls back to the group's savepoint and writes its updates again; throws DbConnectionError when
    // they cannot be.
    void undoToUpdateGroup();
    void releaseUpdateGroup() noexcept;
    // Throws when an update touched no row or more than one.
    void checkOneUpdated(qint64 rows) const;
};

} // namespace tp::db
