#pragma once
// The writes of a batched pass on PostgreSQL once it updates: each update, and each new record after it, is
// sent when it is posted without waiting for the server's answer (one savepoint before them); the answers
// are read when the connection is needed for anything else or many writes wait. A write the server refuses,
// or that touches no row or several, is written once more on its own (after an undo to the savepoint and the
// writes before it sent again), so that its refusal is the very one a single write gets; the refusals are
// kept, in the order of the writes, for the writer to report.

#include "FieldType.h"
#include "PgPipeline.h"
#include "RowStore.h"

#include <QHash>
#include <QVariant>
#include <functional>
#include <unordered_map>
#include <vector>

namespace tp::db {

class Connection;

class PipelinedWrites {
public:
    using BoundValues = std::vector<std::pair<QVariant, FieldType>>;
    struct Write {
        int place = 0; // its place among the writer's waiting records
        RowId row = 0;
        bool insert = false; // a new record (else an update)
        QByteArray shape;    // the statement's shape on the connection
        BoundValues values;
        // An update's changed fields: their stored values before it, for a refused one to get back.
        std::vector<std::pair<int, QVariant>> former;
    };
    struct Refusal {
        Write write;
        QString message;
    };
    // Writes on its own at once with the statement of its shape (sql: its text, ? for the values); throws
    // its refusal.
    using WriteAlone = std::function<void(const Write& write, const QString& sql)>;

    PipelinedWrites(Connection& connection, WriteAlone writeAlone);
    ~PipelinedWrites();
    PipelinedWrites(const PipelinedWrites&) = delete;
    PipelinedWrites& operator=(const PipelinedWrites&) = delete;

    // Sends a write; makeSql gives the statement's text (? for the values, in their order) for a shape not
    // seen before. False when the statement cannot be prepared (nothing was sent, and nothing waits: the
    // caller writes at once). Throws DbConnectionError.
    bool send(Write write, const std::function<QString()>& makeSql);
    // Whether writes were sent whose answers are not read yet (the connection takes nothing else meanwhile).
    bool sending() const { return m_pipe.isOpen(); }
    int waitingCount() const { return static_cast<int>(m_round.size() + m_refusals.size()); }
    // Whether a write of the row waits for its answer, or was refused and not yet taken.
    bool waits(RowId row) const { return m_rows.find(row) != m_rows.end(); }
    // Reads every answer and writes the refused ones alone. Throws DbConnectionError when the writes cannot
    // be made (the connection is lost, or a write made before cannot be made again).
    void settle();
    // The refusals since the last call, in the order of the writes.
    std::vector<Refusal> takeRefusals();
    // Lets the writes go: the answers are not read and the refusals not reported (the transaction is about
    // to be rolled back); returns the writes that waited or were refused.
    std::vector<Write> abandon() noexcept;

private:
    struct Prepared {
        QByteArray name; // empty: the statement cannot be prepared
        QString sql;
    };
    const Prepared* prepared(const QByteArray& shape, const std::function<QString()>& makeSql);
    QByteArray executeText(const Write& write) const;
    // Settles the answers to a round of writes sent after the savepoint; what remains after a refusal is
    // sent as a round of its own.
    void settleRound(std::vector<Write> round, std::vector<PgPipeline::Answer> answers, std::size_t lead);
    // Opens a round: the savepoint (after releasing the connection's last one, which would take this one
    // with it). The number of commands sent before the writes.
    std::size_t openRound();
    // Releases or rolls back to the round's savepoint, which ends the savepoints of the writes made
    // alone since.
    void endSavepoint(const QByteArray& how);
    // Makes a write alone; false when the table refused it (kept as a refusal).
    bool writeAlone(Write& write);
    void forgetRow(RowId row);

    Connection& m_connection;
    WriteAlone m_writeAlone;
    PgPipeline m_pipe;
    QHash<QByteArray, Prepared> m_prepared;
    std::vector<Write> m_round;  // sent since the savepoint, in order
    std::size_t m_roundLead = 0; // commands of the round before its writes
    std::vector<Refusal> m_refusals;
    std::unordered_map<RowId, int> m_rows; // rows of the waiting and refused writes: how many each
};

} // namespace tp::db
