/*
 * Writes a dataset's new, changed and deleted records to the table behind it, taking values from
 * an edit buffer and a row store and telling a host which rows to show, drop or put back. Single
 * writes go through prepared statements that the connection caches under a "shape" key built from
 * the columns, null pattern and table. While batched appends are on, new rows wait in m_pending
 * and go out together: on MySQL as LOAD DATA or multi-row INSERTs, otherwise as a COPY streamed in
 * parts as rows arrive. A failed batch is halved until the refused rows are found. On PostgreSQL,
 * updates can be sent without waiting for answers or grouped under a savepoint. The writer
 * registers as the connection's open stream while a COPY, pipeline or group is open, so endStream
 * settles it before other commands, and flushAppends finishes and reports all waiting writes.
 */
#include "RecordWriter.h"

#include "BaseTable.h"
#include "Connection.h"
#include "Field.h"
#include "MysqlLoad.h"
#include "PgCopy.h"
#include "Statement.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <algorithm>
#include <limits>

namespace tp::db {

namespace {

// Row value meaning "no row": insertRecord returns it for a record written but not kept, and
// flushAppends restores the host's current row only when it is not this.
constexpr RowId kNoRow = 0xffffffffu;
// Inserts that wait for one COPY at most.
constexpr std::size_t kAppendBatch = 10000;
// Rows of a COPY sent at a time: the server takes them in while the next ones are made.
constexpr std::size_t kCopyPart = 128;
// Values of one multi-row INSERT (MariaDB) at most: the protocol numbers the parameters of a statement in
// 16 bits, and a statement of some thousand values is past the point where longer ones gain.
constexpr std::size_t kValuesPerInsert = 8000;

} // namespace

// A COPY kept open across calls to queue: opened by streamRows, filled by addCopyRows, ended by
// endCopy or dropped by dropCopy. Members are built in declaration order, so the atomic write is
// opened before the COPY is constructed.
struct RecordWriter::CopyStream {
    CopyStream(Connection& con, const QString& table, const QStringList& columns)
        : atomic(con, true), copy(con.database(), table, columns, con.watchdog(), con.commandTimeout()) {
        // queue reads this to end a COPY that has been open too long.
        opened.start();
    }
    // Undone when the stream is given up: the atomic write outlives the COPY inside it.
    Connection::AtomicWrite atomic;
    PgCopy copy;
    // addCopyRows starts from this index, so each call adds only rows queued since the last one.
    std::size_t sent = 0; // rows of the batch in the COPY
    QElapsedTimer opened;
};

// A connection error marks the batch lost, so its rows are dropped and the error rethrown. Any
// other error is a refusal, and the rows are then searched one part at a time.
RecordWriter::CopyEnd RecordWriter::CopyEnd::Failed(const std::exception& error) {
    return {false, dynamic_cast<const DbConnectionError*>(&error) != nullptr,
            QString::fromUtf8(error.what())};
}

RecordWriter::RecordWriter(const FieldList& fields, RowStore& store, RowStore& scratch, EditBuffer& buffer,
                           Host& host)
    : m_fields(fields), m_store(store), m_scratch(scratch), m_buffer(buffer), m_host(host) {}

// An unfinished COPY is dropped without being kept, and an open group of updates has its savepoint
// released.
RecordWriter::~RecordWriter() {
    dropCopy();
    releaseUpdateGroup();
}

// Only for SQLite with a row-id name: BaseTable finds where the select list ends. When it cannot
// (columnsEnd < 0) the SQL is unchanged and m_rowIdName stays empty, so rowIdOf yields no id
// later. Example: with row-id name R, "SELECT a, b FROM t" becomes "SELECT a, b, R FROM t".
QString RecordWriter::readSql(const QString& sql, const TableInfo* info) {
    m_rowIdName.clear();
    if (!info || info->rowIdName.isEmpty() || connection().engine() != Engine::SQLite)
        return sql;
    const BaseTableOf base = BaseTable(sql);
    if (base.columnsEnd < 0)
        return sql;
    // The row id comes last, after the columns asked for, and is kept out of the fields.
    m_rowIdName = info->rowIdName;
    return sql.left(base.columnsEnd) + QStringLiteral(", ") + m_rowIdName + sql.mid(base.columnsEnd);
}

void RecordWriter::setTable(const QString& table, const QStringList& primaryKey) {
    m_table = table;
    m_primaryKey = primaryKey;
}

void RecordWriter::reset() {
    dropCopy();
    releaseUpdateGroup();
    if (m_pipelined)
        m_pipelined->abandon();
    m_refusals.clear();
    m_reportedWrites.clear();
    m_waitingPlaces = 0;
    m_copyEnd.reset();
    m_pending = {};
    m_table.clear();
    m_primaryKey.clear();
    m_rowIdName.clear();
}

// The row id is held in the store column just past the fields (index fieldCount()), filled by the
// read or by storeInserted.
std::optional<qint64> RecordWriter::rowIdOf(RowId row) const {
    if (m_rowIdName.isEmpty() || m_store.isNull(row, fieldCount()))
        return std::nullopt;
    return m_store.intAt(row, fieldCount());
}

// Field names match regardless of case, since primary key names come from the table info rather
// than the dataset.
int RecordWriter::indexOf(const QString& name) const {
    const auto f = std::find_if(m_fields.begin(), m_fields.end(), [&](const auto& field) {
        return field->fieldName().compare(name, Qt::CaseInsensitive) == 0;
    });
    return (*f)->index();
}

// The UTF-8 name is remade only when m_table differs from the name it was made from, so it is not
// rebuilt for every statement shape.
const QByteArray& RecordWriter::tableKey() {
    if (m_tableKeyOf != m_table) {
        m_tableKeyOf = m_table;
        m_tableKey = m_table.toUtf8();
    }
    return m_tableKey;
}

bool RecordWriter::insertsValue(const Field& f) const {
    // A generated key given as null is left to the engine, as when it is not given.
    return m_buffer.assigned(f.index()) &&
           !(f.dataType() == FieldType::AutoInc && !m_buffer.hasValue(f.index()));
}

// Fills m_insertCols, m_insertReturning and m_insertShape, the key of the cached INSERT. Each
// writable field adds 'a' when given, 'r' when the table generates it, or '-' otherwise. Example:
// a table-generated k left out, name given, note not given gives "Ira-". That record reads k back,
// so it is not batched. A batched shape is "B" plus one 'a' per writable field.
bool RecordWriter::planInsert() {
    const bool returns = connection().supportsReturning();
    std::vector<int>& cols = m_insertCols;
    QByteArray& shape = m_insertShape;
    cols.clear();
    m_insertReturning.clear();
    shape.resize(0);
    shape += 'I';
    bool readBack = false;
    for (const auto& f : m_fields) {
        if (!f->isWritable())
            continue;
        const bool assigned = insertsValue(*f);
        if (assigned)
            cols.push_back(f->index());
        else if (returns && f->generatedByTable())
            m_insertReturning.push_back(f->index());
        // A table-generated value left out must be read back even without RETURNING, because
        // rereadInserted then fetches it.
        readBack = readBack || (!assigned && f->generatedByTable());
        shape += assigned ? 'a' : f->generatedByTable() ? 'r' : '-';
    }
    // A batched insert writes every column: when nothing is to be read back, the columns left out have no
    // default and are null either way, and one column list serves every row of the batch.
    const bool batched = m_batchAppends && !readBack && !cols.empty();
    if (batched) {
        cols.clear();
        shape.resize(0);
        shape += 'B';
        for (const auto& f : m_fields) {
            if (f->isWritable()) {
                cols.push_back(f->index());
                shape += 'a';
            }
        }
    }
    return batched;
}

// The shape gets '|' and the table name, so each table has its own cached INSERT. A value comes
// straight from a referenced store cell when the buffer holds a reference, otherwise from the held
// QVariant. The atomic write is kept only once execute and reading the returned row both succeed.
// Returned values go back into the buffer in the order of m_insertReturning.
Statement& RecordWriter::writeOne() {
    Connection& con = connection();
    const std::vector<int>& cols = m_insertCols;
    m_insertShape += '|';
    m_insertShape += tableKey();
    Statement& st = con.statement(m_insertShape, [&] { return insertSql(cols, m_insertReturning); });
    for (std::size_t k = 0; k < cols.size(); ++k) {
        const int c = cols[k];
        if (const EditBuffer::CellRef* ref = m_buffer.ref(c))
            st.bindCell(static_cast<int>(k), *ref->store, ref->row, ref->col, m_fields[c]->dataType());
        else
            st.bind(static_cast<int>(k), m_buffer.held(c), m_fields[c]->dataType());
    }
    QVariantList back;
    Connection::AtomicWrite atomic(con, false);
    st.execute();
    st.returnedRow(back);
    atomic.keep();
    for (int k = 0; k < back.size() && k < static_cast<int>(m_insertReturning.size()); ++k)
        readBackInto(m_insertReturning[k], back[k]);
    if (!con.supportsReturning())
        rereadInserted(st);
    return st;
}

// Checks required fields before anything is written. Records that are not batched are written at
// once. Batched records are not written here: written stays null and the row is only added to the
// store.
RecordWriter::Inserted RecordWriter::insertRecord() {
    for (const auto& f : m_fields) {
        if (f->required() && f->isWritable() && !m_buffer.hasValue(f->index()))
            throw DbError(QStringLiteral("Field \"%1\" must have a value.").arg(f->fieldName()));
    }
    if (!connection().supportsReturning())
        m_buffer.resolveRefs(); // the record is read back by its key
    const bool batched = planInsert();
    // Records wait only while batches are on (turning them off writes those waiting).
    if (m_batchAppends && (!batched || (!m_pending.rows.empty() && m_pending.shape != m_insertShape)))
        flushAppends();
    // With m_keepsWritten off, the written record is not added to the store and the sentinel row
    // is returned.
    Statement* written = batched ? nullptr : &writeOne();
    if (written && !m_keepsWritten) {
        m_buffer.dropRefs();
        return {kNoRow, false, false};
    }
    return {storeInserted(written), batched};
}

// Each field is copied from the buffer: referenced cells directly, held values through setValue.
// Invalid held values leave the new row's cell as appendRow made it. A row id is taken only for a
// record written by a statement here.
RowId RecordWriter::storeInserted(Statement* written) {
    const RowId row = m_store.appendRow();
    for (int i = 0; i < fieldCount(); ++i) {
        if (const EditBuffer::CellRef* ref = m_buffer.ref(i))
            m_store.copyCell(row, i, *ref->store, ref->row, ref->col);
        else if (const QVariant& v = m_buffer.held(i); v.isValid())
            m_store.setValue(row, i, v);
    }
    if (written && !m_rowIdName.isEmpty()) {
        const QVariant id = written->lastInsertId();
        if (id.isValid())
            m_store.setInt(row, fieldCount(), id.toLongLong());
    }
    m_buffer.dropRefs(); // the values keep their places for the next record
    return row;
}

// Gives each record a place, its position among the writes waiting for an answer, which orders
// refusal reports and undos. Returns true when the caller should flush: at kAppendBatch rows or
// when the open COPY is too old.
bool RecordWriter::queue(RowId row) {
    const int place = m_waitingPlaces++;
    // While writes wait for their answers, the new records follow them there.
    if (m_pipelined && m_pipelined->sending() && m_pending.rows.empty() &&
        sendInsert(row, place, m_insertCols, m_insertShape))
        return false;
    // Every record of a batch has its shape (another shape writes the batch first).
    if (m_pending.rows.empty()) {
        m_pending.columns = m_insertCols;
        m_pending.shape = m_insertShape;
    }
    m_pending.rows.push_back(row);
    m_pending.places.push_back(place);
    // Streams every kCopyPart unsent rows. With 128 already sent, the 256th queued row sends the
    // next 128. Streaming stops once a COPY end is recorded.
    if (connection().engine() == Engine::PostgreSQL && !m_copyEnd &&
        m_pending.rows.size() - (m_copy ? m_copy->sent : 0) >= kCopyPart)
        streamRows(m_pending);
    // A COPY is one statement: it ends well within the command time-out.
    const int timeout = connection().commandTimeout();
    // Example: a command time-out of 30 ends the COPY once elapsed() reaches 15000.
    const bool longOpen = m_copy && timeout > 0 && m_copy->opened.elapsed() >= timeout * 500LL;
    return m_pending.rows.size() >= kAppendBatch || longOpen;
}

// A generated AutoInc value comes from the statement's lastInsertId, falling back to the
// connection's lastGeneratedId. Other defaults are fetched by one SELECT on the primary key,
// cached under "R" plus the missing indices and the table. Nothing is read when there is no
// primary key, a key value is not held, or no row comes back.
void RecordWriter::rereadInserted(Statement& insert) {
    // Without RETURNING: the generated key from the engine, then the other columns the insert left to the
    // table's defaults, read back by the primary key.
    std::vector<int> missing;
    for (const auto& f : m_fields) {
        if (!f->isWritable() || insertsValue(*f) || !f->generatedByTable())
            continue;
        if (f->dataType() == FieldType::AutoInc) {
            QVariant id = insert.lastInsertId();
            if (!id.isValid())
                id = connection().lastGeneratedId();
            if (id.isValid())
                m_buffer.putBack(f->index(), QVariant(id.toLongLong()));
        } else {
            missing.push_back(f->index());
        }
    }
    if (missing.empty() || m_primaryKey.isEmpty())
        return;
    std::vector<int> keys;
    for (const QString& k : m_primaryKey) {
        const int i = indexOf(k);
        if (!m_buffer.held(i).isValid())
            return;
        keys.push_back(i);
    }
    Connection& con = connection();
    QByteArray shape("R");
    for (int i : missing)
        shape += QByteArray::number(i) + ',';
    Statement& sel = con.statement(shape + m_table.toUtf8(), [&] {
        QStringList cols, where;
        for (int i : missing)
            cols << con.quote(m_fields[i]->baseColumn());
        for (int i : keys)
            where << con.quote(m_fields[i]->baseColumn()) + QStringLiteral(" = ?");
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3")
            .arg(cols.join(u','), con.quote(m_table), where.join(QStringLiteral(" AND ")));
    });
    for (std::size_t k = 0; k < keys.size(); ++k)
        sel.bind(static_cast<int>(k), m_buffer.held(keys[k]), m_fields[keys[k]]->dataType());
    sel.execute();
    QVariantList back;
    if (!sel.returnedRow(back))
        return;
    for (int k = 0; k < back.size() && k < static_cast<int>(missing.size()); ++k)
        readBackInto(missing[k], back[k]);
}

// The value is written into row 0 of the scratch store and read back, which converts it to the
// field's stored form. When the store refuses it, the raw value is kept.
void RecordWriter::readBackInto(int field, const QVariant& value) {
    // Held as the store would hold it, where the field can take it.
    try {
        m_scratch.recycleArena();
        m_scratch.setValue(0, field, value);
        m_buffer.putBack(field, m_scratch.value(0, field));
    } catch (const DbError&) {
        m_buffer.putBack(field, value);
    }
}

// With no columns, MySQL gets "() VALUES ()" and others get "DEFAULT VALUES". Example: columns a,
// b and returning id give INSERT INTO t (a,b) VALUES (?,?) RETURNING id, with each name quoted by
// the connection.
QString RecordWriter::insertSql(const std::vector<int>& columns, const std::vector<int>& returning) const {
    const Connection& con = connection();
    QStringList names, marks, ret;
    for (int i : columns) {
        names << con.quote(m_fields[i]->baseColumn());
        marks << QStringLiteral("?");
    }
    for (int i : returning)
        ret << con.quote(m_fields[i]->baseColumn());
    QString sql = QStringLiteral("INSERT INTO %1 ").arg(con.quote(m_table));
    if (columns.empty())
        sql +=
            con.engine() == Engine::MySQL ? QStringLiteral("() VALUES ()") : QStringLiteral("DEFAULT VALUES");
    else
        sql += QStringLiteral("(%1) VALUES (%2)").arg(names.join(u','), marks.join(u','));
    if (!ret.isEmpty())
        sql += QStringLiteral(" RETURNING ") + ret.join(u',');
    return sql;
}

// Waiting rows are flushed before anything changes. Batching starts off and is turned on only on a
// live connection: PostgreSQL needs COPY, and MySQL needs the table to undo failed statements,
// since a failed multi-row INSERT must leave none of its rows. LOAD DATA is tried only for MySQL
// batches. The pipeline is made only for PostgreSQL update groups with an error handler, and
// writeAlone runs the writes it does not pipeline.
void RecordWriter::setBatchedAppends(bool on, AppendErrorHandler onError) {
    // Records waiting go first: they wait only while batches are on.
    flushAppends();
    if (!on)
        releaseUpdateGroup();
    m_batchAppends = false;
    m_groupsUpdates = on && m_connection && m_connection->engine() == Engine::PostgreSQL;
    if (on && m_connection && m_connection->isConnected()) {
        if (m_connection->engine() == Engine::PostgreSQL)
            m_batchAppends = PgCopy::Available(m_connection->database());
        else if (m_connection->engine() == Engine::MySQL && !m_table.isEmpty())
            m_batchAppends = m_connection->undoesFailedStatements(m_table);
        m_loadData = m_batchAppends && m_connection->engine() == Engine::MySQL &&
                     MysqlLoad::Available(m_connection->database());
    }
    m_appendError = on ? std::move(onError) : AppendErrorHandler();
    // Updates wait for their answers only where someone takes their refusals.
    m_pipelined.reset();
    if (m_groupsUpdates && m_appendError && PgCopy::Available(m_connection->database())) {
        const auto writeAlone = [this](const PipelinedWrites::Write& w, const QString& sql) {
            this->writeAlone(w, sql);
        };
        m_pipelined = std::make_unique<PipelinedWrites>(*m_connection, writeAlone);
    }
}

// An edit must write first when its row is itself waiting, or when appends wait and updates are
// not pipelined behind them.
bool RecordWriter::writesBeforeEdit(RowId row) const {
    if (waits(row))
        return true;
    return !pipelinesUpdates() && pendingAppends() > 0;
}

bool RecordWriter::waits(RowId row) const {
    if (m_pipelined && m_pipelined->waits(row))
        return true;
    // Rows before the first waiting one skip the search.
    return !m_pending.rows.empty() && row >= m_pending.rows.front() &&
           std::find(m_pending.rows.begin(), m_pending.rows.end(), row) != m_pending.rows.end();
}

// The shape holds the row count, so each batch size has its own statement. Example: 3 rows of 2
// columns give "... VALUES (?,?),(?,?),(?,?)" with 6 values bound row by row, straight from the
// store's cells.
void RecordWriter::insertMany(const PendingAppends& batch, std::size_t first, std::size_t count) {
    Connection& con = connection();
    const std::size_t width = batch.columns.size();
    QByteArray shape = 'M' + QByteArray::number(qulonglong(count)) + batch.shape;
    shape += '|';
    shape += m_table.toUtf8();
    Statement& st = con.statement(shape, [&] {
        QString sql = insertSql(batch.columns, {});
        const QString marks =
            QStringLiteral(",(") + QStringLiteral("?,").repeated(int(width)).chopped(1) + u')';
        sql.reserve(sql.size() + marks.size() * qsizetype(count));
        for (std::size_t r = 1; r < count; ++r)
            sql += marks;
        return sql;
    });
    int k = 0;
    for (std::size_t r = first; r < first + count; ++r) {
        for (int c : batch.columns)
            st.bindCell(k++, m_store, batch.rows[r], c, m_fields[c]->dataType());
    }
    con.runAtomic(false, [&] { st.execute(); });
}

// A connection error drops this row and every later row of the whole batch from the host, then
// rethrows. Any other error drops only this row. With a handler, refusals of earlier places are
// reported first, so reports come in order. Without one, only the first error is kept for the
// caller.
void RecordWriter::insertOneByOne(const PendingAppends& batch, std::size_t first, std::size_t count,
                                  std::optional<DbError>& firstError) {
    for (std::size_t k = first; k < first + count; ++k) {
        const RowId row = batch.rows[k];
        try {
            insertStored(row, batch.columns, batch.shape);
        } catch (const DbConnectionError&) {
            for (std::size_t rest = k; rest < batch.rows.size(); ++rest)
                m_host.removeRow(batch.rows[rest]);
            throw;
        } catch (const std::exception& e) {
            if (m_appendError) {
                reportRefusals(batch.places[k]);
                m_host.showRow(row);
                m_appendError(batch.places[k], e);
            } else if (!firstError) {
                firstError.emplace(QString::fromUtf8(e.what()));
            }
            m_host.removeRow(row);
        }
    }
}

void RecordWriter::insertStored(RowId row, const std::vector<int>& columns, const QByteArray& shape) {
    Connection& con = connection();
    Statement& st = con.statement(shape + m_table.toUtf8(), [&] { return insertSql(columns, {}); });
    for (std::size_t k = 0; k < columns.size(); ++k)
        st.bind(static_cast<int>(k), m_store.value(row, columns[k]), m_fields[columns[k]]->dataType());
    con.runAtomic(false, [&] { st.execute(); });
}

// A lost pipeline is reported first and cleared. With nothing waiting, only the place counter is
// reset. The host's current row is restored however the flush ends. Pipelined writes are settled
// before the batch, so their refusals come first. Non-MySQL batches go by COPY, and MySQL batches
// by LOAD DATA with multi-row INSERTs as the fallback. After that every remaining refusal is
// reported and all reported writes are undone in the dataset.
void RecordWriter::flushAppends() {
    if (!m_pipelineLost.isEmpty())
        throw DbConnectionError(std::exchange(m_pipelineLost, {}));
    if (pendingAppends() == 0 && m_refusals.empty()) {
        m_waitingPlaces = 0;
        return;
    }
    const RowId current = m_host.currentRow();
    auto restore = qScopeGuard([&] {
        if (current != kNoRow && m_host.currentRow() != current)
            m_host.showRow(current);
    });
    settlePipelined();
    if (!m_pending.rows.empty()) {
        // The batch is taken out first, so rows queued by error handlers during the flush start a
        // new batch.
        const PendingAppends batch = std::exchange(m_pending, {});
        if (connection().engine() != Engine::MySQL)
            flushCopy(batch);
        else if (!m_loadData || !flushLoadData(batch))
            flushMultiRow(batch);
    }
    reportRefusals(std::numeric_limits<int>::max());
    undoInDataset(m_reportedWrites);
    m_waitingPlaces = 0;
}

// Waiting inserts are sent first, so the update follows them and does not overtake them. The
// former values of the changed fields are kept so a refused update can be put back. The place is
// used only when the write was sent.
bool RecordWriter::sendUpdate(RowId row, const QByteArray& shape, BoundValues& values,
                              const std::vector<int>& changed, const std::function<QString()>& makeSql) {
    sendWaitingInserts();
    m_connection->setOpenStream(nullptr);
    PipelinedWrites::Write update{m_waitingPlaces, row, false, shape, values, {}};
    for (int i : changed)
        update.former.emplace_back(i, m_store.value(row, i));
    const bool sent = sendWrite(std::move(update), makeSql);
    if (sent)
        ++m_waitingPlaces;
    return sent;
}

// While the pipeline is still sending, the writer is the open stream, so the connection's next
// other command calls endStream to settle it.
bool RecordWriter::sendWrite(PipelinedWrites::Write write, const std::function<QString()>& makeSql) {
    // The writer's own commands go first; the connection ends the writes sent before anything else.
    m_connection->setOpenStream(nullptr);
    const bool sent = m_pipelined->send(std::move(write), makeSql);
    if (m_pipelined->sending())
        m_connection->setOpenStream(this);
    return sent;
}

// Values are taken by value from the store, so the write keeps them while waiting for its answer.
bool RecordWriter::sendInsert(RowId row, int place, const std::vector<int>& columns,
                              const QByteArray& shape) {
    PipelinedWrites::Write insert{place, row, true, shape + tableKey(), {}, {}};
    insert.values.reserve(columns.size());
    for (int c : columns)
        insert.values.emplace_back(m_store.value(row, c), m_fields[c]->dataType());
    return sendWrite(std::move(insert), [&] { return insertSql(columns, {}); });
}

// An open COPY is ended first; if it wrote, endCopyStream has already emptied m_pending. A lost
// COPY drops its rows and throws. After a refusal, rows are sent one at a time until the pipeline
// takes no more, and the rest stay pending with the same columns and shape.
void RecordWriter::sendWaitingInserts() {
    endCopyStream();
    if (m_copyEnd) {
        const CopyEnd ended = *std::exchange(m_copyEnd, std::nullopt);
        if (ended.lost) {
            const PendingAppends lost = std::exchange(m_pending, {});
            for (RowId row : lost.rows)
                m_host.removeRow(row);
            throw DbConnectionError(ended.message);
        }
        // The table refused a row of the COPY: the rows go one by one, each refused alone.
    }
    PendingAppends waiting = std::exchange(m_pending, {});
    std::size_t k = 0;
    while (k < waiting.rows.size() &&
           sendInsert(waiting.rows[k], waiting.places[k], waiting.columns, waiting.shape))
        ++k;
    // Those that cannot be sent so wait for their batch.
    m_pending.rows.assign(waiting.rows.begin() + static_cast<std::ptrdiff_t>(k), waiting.rows.end());
    m_pending.places.assign(waiting.places.begin() + static_cast<std::ptrdiff_t>(k), waiting.places.end());
    m_pending.columns = std::move(waiting.columns);
    m_pending.shape = std::move(waiting.shape);
}

// Runs one write as an ordinary statement, as given to PipelinedWrites in setBatchedAppends. An
// update must change exactly one row.
void RecordWriter::writeAlone(const PipelinedWrites::Write& write, const QString& sql) {
    Connection& con = connection();
    Statement& st = con.statement(write.shape, [&] { return sql; });
    for (std::size_t k = 0; k < write.values.size(); ++k)
        st.bind(static_cast<int>(k), write.values[k].first, write.values[k].second);
    con.runAtomic(false, [&] {
        const qint64 rows = st.execute();
        if (!write.insert)
            checkOneUpdated(rows);
    });
}

// Clearing the open stream first keeps the settling from calling back into endStream. Refusals
// collect in m_refusals until reported.
void RecordWriter::settlePipelined() {
    if (!m_pipelined)
        return;
    if (m_pipelined->sending()) {
        m_connection->setOpenStream(nullptr);
        m_pipelined->settle();
    }
    for (PipelinedWrites::Refusal& r : m_pipelined->takeRefusals())
        m_refusals.push_back(std::move(r));
}

// Reports leading refusals in turn and stops at the first whose place is not below beforePlace, so
// later ones stay for their turn. Each refused row is shown, the handler is called, and the write
// moves to m_reportedWrites to be undone.
void RecordWriter::reportRefusals(int beforePlace) {
    std::size_t n = 0;
    for (; n < m_refusals.size() && m_refusals[n].write.place < beforePlace; ++n) {
        PipelinedWrites::Refusal& r = m_refusals[n];
        m_host.showRow(r.write.row);
        if (m_appendError)
            m_appendError(r.write.place, DbError(r.message));
        m_reportedWrites.push_back(std::move(r.write));
    }
    m_refusals.erase(m_refusals.begin(), m_refusals.begin() + static_cast<std::ptrdiff_t>(n));
}

// Writes are undone latest first. For an insert at place 3 and an update of the same row at place
// 5, the update's former values are restored before the row is removed.
void RecordWriter::undoInDataset(std::vector<PipelinedWrites::Write>& writes) {
    std::sort(writes.begin(), writes.end(), [](const auto& a, const auto& b) { return a.place > b.place; });
    for (const PipelinedWrites::Write& w : writes) {
        if (w.insert)
            m_host.removeRow(w.row);
        else
            m_host.putBack(w.row, w.former);
    }
    writes.clear();
}

// Returns false when a row cannot be added, when the server takes no local load, or when the load
// was not fully loaded. The atomic write is then not kept and the caller writes by INSERT. A
// connection error drops every row of the batch.
bool RecordWriter::flushLoadData(const PendingAppends& batch) {
    Connection& con = connection();
    QStringList names;
    for (int i : batch.columns)
        names << con.quote(m_fields[i]->baseColumn());
    MysqlLoad load(con.database(), con.quote(m_table), names);
    for (RowId row : batch.rows) {
        if (!load.addStoredRow(m_store, row, batch.columns))
            return false;
    }
    try {
        // Undone when the table skipped or warned about a row: the INSERTs then report each refusal.
        Connection::AtomicWrite atomic(con, true);
        const MysqlLoad::Outcome outcome = load.send();
        // Where the server takes no local loads (local_infile off), every batch goes by INSERT.
        m_loadData = outcome != MysqlLoad::Outcome::NotTaken;
        if (outcome != MysqlLoad::Outcome::Loaded)
            return false;
        atomic.keep();
        return true;
    } catch (const DbConnectionError&) {
        for (RowId row : batch.rows)
            m_host.removeRow(row);
        throw;
    } catch (const DbError&) {
        return false; // a row refused: the INSERTs find it
    }
}

// Example: 3 columns give 8000 / 3 = 2666 rows per statement, so 10000 rows go in 4 statements,
// the last with 2002. A refused part is searched. Other parts still go, and the first refusal is
// thrown at the end.
void RecordWriter::flushMultiRow(const PendingAppends& batch) {
    // Multi-row INSERTs; the table undoes a failed one whole, whose rows are then searched for the refused.
    std::optional<DbError> firstError;
    const std::size_t per = std::max<std::size_t>(1, kValuesPerInsert / batch.columns.size());
    for (std::size_t at = 0; at < batch.rows.size(); at += per) {
        const std::size_t count = std::min(per, batch.rows.size() - at);
        try {
            if (!writePart(batch, at, count))
                findRefusedRows(batch, at, count, firstError);
        } catch (const DbConnectionError&) {
            for (std::size_t rest = at; rest < batch.rows.size(); ++rest)
                m_host.removeRow(batch.rows[rest]);
            throw;
        }
    }
    if (firstError)
        throw *firstError;
}

// The COPY may already have ended through endCopyStream, which leaves its outcome in m_copyEnd. A
// written COPY needs nothing more.
void RecordWriter::flushCopy(const PendingAppends& batch) {
    if (!m_copyEnd)
        endCopy(batch);
    const CopyEnd ended = *std::exchange(m_copyEnd, std::nullopt);
    if (ended.written)
        return;
    if (ended.lost) {
        // A lost connection or a database that takes no writes ends the batch: the waiting rows are let go.
        for (RowId row : batch.rows)
            m_host.removeRow(row);
        throw DbConnectionError(ended.message);
    }
    // One refused row fails the whole COPY: its rows are searched for the refused.
    std::optional<DbError> firstError;
    try {
        findRefusedRows(batch, 0, batch.rows.size(), firstError);
        settlePipelined();
    } catch (const DbConnectionError&) {
        // The transaction is lost with what it held of the batch.
        for (RowId row : batch.rows)
            m_host.removeRow(row);
        throw;
    }
    if (firstError)
        throw *firstError;
}

// Halves a failing part. Example: 100 rows are written as 50 and 50; a failing 50 is split into 25
// and 25, which go row by row. With a pipeline, rows are sent until it takes no more, and the rest
// are inserted one by one.
void RecordWriter::findRefusedRows(const PendingAppends& batch, std::size_t first, std::size_t count,
                                   std::optional<DbError>& firstError) {
    // Parts this small are written row by row: without waiting for each answer where the pass takes
    // refusals later.
    constexpr std::size_t kRowByRow = 32;
    if (count > kRowByRow) {
        const std::size_t half = count / 2;
        if (!writePart(batch, first, half))
            findRefusedRows(batch, first, half, firstError);
        if (!writePart(batch, first + half, count - half))
            findRefusedRows(batch, first + half, count - half, firstError);
        return;
    }
    std::size_t sent = 0;
    if (pipelines()) {
        while (sent < count &&
               sendInsert(batch.rows[first + sent], batch.places[first + sent], batch.columns, batch.shape))
            ++sent;
    }
    insertOneByOne(batch, first + sent, count - sent, firstError);
}

// MySQL writes the part as one multi-row INSERT. Otherwise it is a COPY of its own in an atomic
// write kept only after finish. Connection errors propagate; a refusal returns false so the caller
// splits the part.
bool RecordWriter::writePart(const PendingAppends& batch, std::size_t first, std::size_t count) {
    Connection& con = connection();
    try {
        if (con.engine() == Engine::MySQL) {
            insertMany(batch, first, count);
            return true;
        }
        // Ends what the connection has open first (the rows sent row by row before).
        Connection::AtomicWrite atomic(con, true);
        PgCopy copy(con.database(), con.quote(m_table), copyColumns(batch), con.watchdog(),
                    con.commandTimeout());
        copy.begin();
        for (std::size_t k = first; k < first + count; ++k)
            copy.addStoredRow(m_store, batch.rows[k], batch.columns);
        copy.finish();
        atomic.keep();
        return true;
    } catch (const DbConnectionError&) {
        throw;
    } catch (const DbError&) {
        return false;
    }
}

QStringList RecordWriter::copyColumns(const PendingAppends& batch) const {
    QStringList names;
    for (int i : batch.columns)
        names << connection().quote(m_fields[i]->baseColumn());
    return names;
}

// Continues from stream.sent, so repeated calls on a growing batch add each row once.
void RecordWriter::addCopyRows(const PendingAppends& batch) {
    CopyStream& stream = *m_copy;
    for (; stream.sent < batch.rows.size(); ++stream.sent)
        stream.copy.addStoredRow(m_store, batch.rows[stream.sent], batch.columns);
}

// Opening the COPY registers the writer as the open stream, so another command first ends it. Any
// failure is recorded in m_copyEnd and the stream dropped. queue then streams no more, and
// flushCopy acts on the record.
void RecordWriter::streamRows(const PendingAppends& batch) {
    try {
        if (!m_copy) {
            Connection& con = connection();
            m_copy = std::make_unique<CopyStream>(con, con.quote(m_table), copyColumns(batch));
            m_copy->copy.begin();
            con.setOpenStream(this);
        }
        addCopyRows(batch);
        m_copy->copy.send();
    } catch (const std::exception& e) {
        m_copyEnd = CopyEnd::Failed(e);
        dropCopy();
    }
}

// Registration ends before finishing, because finishing runs commands on the connection. The
// outcome is always recorded in m_copyEnd, and the stream is dropped after either outcome.
void RecordWriter::endCopy(const PendingAppends& batch) {
    if (!m_copy)
        streamRows(batch);
    if (!m_copy)
        return; // it failed to open; the failure is kept
    // What follows runs commands of its own on the connection.
    m_connection->setOpenStream(nullptr);
    try {
        addCopyRows(batch);
        m_copy->copy.finish();
        m_copy->atomic.keep();
        m_copyEnd = CopyEnd();
    } catch (const std::exception& e) {
        m_copyEnd = CopyEnd::Failed(e);
    }
    dropCopy();
}

// Unregisters before destroying, so the connection no longer calls endStream for a COPY that is
// gone.
void RecordWriter::dropCopy() {
    if (!m_copy)
        return;
    m_connection->setOpenStream(nullptr);
    m_copy.reset();
}

// Ends the open COPY with the rows queued so far. A failure stays in m_copyEnd for flushCopy or
// sendWaitingInserts.
void RecordWriter::endCopyStream() {
    if (!m_copy)
        return;
    endCopy(m_pending);
    if (m_copyEnd && m_copyEnd->written) {
        m_pending.rows.clear();
        m_pending.places.clear();
        m_copyEnd.reset();
    }
}

// Cannot throw: a settling error is kept in m_pipelineLost and thrown by the next flushAppends.
// The update group is kept while the writer's own grouped update is fetching its statement.
void RecordWriter::endStream() noexcept {
    // The connection is about to run another command: the rows waiting so far go to the table now, the
    // answers to the updates sent are read, and the savepoint of the updates is released.
    endCopyStream();
    if (m_pipelined && m_pipelined->sending()) {
        try {
            m_pipelined->settle();
        } catch (const std::exception& e) {
            m_pipelineLost = QString::fromUtf8(e.what());
        }
    }
    if (!m_writingGrouped)
        releaseUpdateGroup();
}

namespace {

const QString kUpdateGroupSavepoint = QStringLiteral("tp_updates");

} // namespace

void RecordWriter::checkOneUpdated(qint64 rows) const {
    checkOneRow(rows, QStringLiteral("the update would change %1 rows."));
}

// The group's first update sets the savepoint. Each update that changed one row is kept with its
// statement and values for replay. A failure or a count above one rolls back and replays the
// others before the error. After 2000 kept updates the savepoint is released, so later updates
// start a new group.
void RecordWriter::writeGrouped(Statement& st, BoundValues values) {
    Connection& con = connection();
    if (!m_updateGroupOpen) {
        con.setSavepoint(kUpdateGroupSavepoint);
        m_updateGroupOpen = true;
        m_groupedUpdates.clear();
    }
    // However the update ends, a group still set is released by the connection's next other command.
    auto keepGroup = qScopeGuard([this, &con] {
        if (m_updateGroupOpen)
            con.setOpenStream(this);
    });
    qint64 rows = 0;
    try {
        rows = st.execute();
    } catch (const DbConnectionError&) {
        throw;
    } catch (const DbError&) {
        undoToUpdateGroup(); // the server's transaction took the failure
        throw;
    }
    if (rows > 1)
        undoToUpdateGroup();
    else if (rows == 1)
        m_groupedUpdates.push_back({&st, std::move(values)});
    // A group holds some thousand updates: one refused late writes no more than these again.
    constexpr std::size_t kUpdateGroup = 2000;
    if (m_groupedUpdates.size() >= kUpdateGroup)
        releaseUpdateGroup();
    checkOneUpdated(rows);
}

// Rolling back to the savepoint undoes the group's earlier updates too, so each is bound again and
// re-executed. The savepoint stays set after rolling back to it, so the group goes on. If any
// replay fails, the group ends and the error becomes a connection error.
void RecordWriter::undoToUpdateGroup() {
    Connection& con = connection();
    try {
        con.rollbackToSavepoint(kUpdateGroupSavepoint);
        for (const GroupedUpdate& u : m_groupedUpdates) {
            for (std::size_t k = 0; k < u.values.size(); ++k)
                u.statement->bind(static_cast<int>(k), u.values[k].first, u.values[k].second);
            checkOneUpdated(u.statement->execute());
        }
    } catch (const std::exception& e) {
        m_updateGroupOpen = false;
        m_groupedUpdates.clear();
        throw DbConnectionError(
            QStringLiteral("The updates written before a refused one could not be written again: %1")
                .arg(QString::fromUtf8(e.what())));
    }
}

// The flags are cleared before the release, so a failed release still leaves no group.
void RecordWriter::releaseUpdateGroup() noexcept {
    if (!m_updateGroupOpen)
        return;
    m_updateGroupOpen = false;
    m_groupedUpdates.clear();
    try {
        m_connection->setOpenStream(nullptr);
        m_connection->releaseSavepoint(kUpdateGroupSavepoint);
    } catch (const std::exception&) {
        // The transaction is lost with the connection: its next command or its end tells so.
    }
}

// Drops the open COPY and abandons pipelined writes. Everything sent or refused is undone in the
// dataset, and rows still pending are removed from the host.
void RecordWriter::discardAppends() {
    dropCopy();
    m_copyEnd.reset();
    if (m_pipelined) {
        for (PipelinedWrites::Write& w : m_pipelined->abandon())
            m_reportedWrites.push_back(std::move(w));
    }
    for (PipelinedWrites::Refusal& r : m_refusals)
        m_reportedWrites.push_back(std::move(r.write));
    m_refusals.clear();
    undoInDataset(m_reportedWrites);
    m_pipelineLost.clear();
    m_waitingPlaces = 0;
    const PendingAppends batch = std::exchange(m_pending, {});
    for (RowId row : batch.rows)
        m_host.removeRow(row);
}

// A field is left out of the keys when its value is stored as bytes or its type is Single. With a
// primary key or row id, the key fields come first, then the comparable changed fields. Example:
// key id, changed name and a bytes field give id, name. With no primary key and no row id, every
// writable comparable field is used.
std::vector<int> RecordWriter::keyFieldsFor(const std::vector<int>& changed, bool byRowId) const {
    const auto comparable = [](const Field& f) {
        return StorageOf(f.dataType()) != Storage::Bytes && f.dataType() != FieldType::Single;
    };
    std::vector<int> keys;
    if (!m_primaryKey.isEmpty() || byRowId) {
        for (const QString& k : m_primaryKey)
            keys.push_back(indexOf(k));
        // The former values of the changed fields too, so that a change made elsewhere is not overwritten.
        for (int c : changed) {
            if (std::find(keys.begin(), keys.end(), c) == keys.end() && comparable(*m_fields[c]))
                keys.push_back(c);
        }
        return keys;
    }
    for (const auto& f : m_fields) {
        if (f->isWritable() && comparable(*f))
            keys.push_back(f->index());
    }
    return keys;
}

// A null cell gives IS NULL with no parameter, since "= ?" with null matches no row. The 'n'/'v'
// letters keep statements with different null patterns apart. Example: id 5 and note null give "id
// = ? AND note IS NULL", params [5], and shape "vn".
QString RecordWriter::whereClause(RowId row, const std::vector<int>& fields, QVariantList& params,
                                  QByteArray& shape) const {
    QStringList parts;
    for (int i : fields) {
        const QString col = connection().quote(m_fields[i]->baseColumn());
        if (m_store.isNull(row, i)) {
            parts << col + QStringLiteral(" IS NULL");
            shape += 'n';
        } else {
            parts << col + QStringLiteral(" = ?");
            params << m_store.value(row, i);
            shape += 'v';
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

// The row id goes first, both as term and as parameter, so the parameters keep the clause's order.
QString RecordWriter::rowIdWhere(std::optional<qint64> rowId, const QString& where, QVariantList& params,
                                 QByteArray& shape) const {
    if (!rowId)
        return where;
    params.prepend(QVariant(*rowId));
    shape += 'R';
    const QString term = m_rowIdName + QStringLiteral(" = ?");
    return where.isEmpty() ? term : term + QStringLiteral(" AND ") + where;
}

// A field counts as changed when it is assigned, writable, and its held value differs from the
// stored one.
std::vector<int> RecordWriter::changedFields(RowId row) const {
    std::vector<int> changed;
    for (const auto& f : m_fields) {
        const int i = f->index();
        if (m_buffer.assigned(i) && f->isWritable() && m_buffer.held(i) != m_store.value(row, i))
            changed.push_back(i);
    }
    return changed;
}

// Example shape: changed field 2, keys 0 and 2 both non-null, no row id, table t gives
// "U2,|vv0,2,t". Bound values are the SET values then the WHERE parameters. A pipelined update
// returns once sent. A grouped one needs PostgreSQL grouping, rows found by key and an open
// transaction.
void RecordWriter::updateRecord(RowId row, const std::vector<int>& changed) {
    for (int i : changed) {
        if (m_fields[i]->required() && !m_buffer.held(i).isValid())
            throw DbError(QStringLiteral("Field \"%1\" must have a value.").arg(m_fields[i]->fieldName()));
    }
    Connection& con = connection();
    const std::optional<qint64> rowId = rowIdOf(row);
    const std::vector<int> keys = keyFieldsFor(changed, rowId.has_value());
    QVariantList whereParams;
    QByteArray shape("U");
    for (int i : changed)
        shape += QByteArray::number(i) + ',';
    shape += '|';
    const QString where = rowIdWhere(rowId, whereClause(row, keys, whereParams, shape), whereParams, shape);
    for (int i : keys)
        shape += QByteArray::number(i) + ',';
    const bool grouped = m_groupsUpdates && findsRowsByKey() && con.inTransaction();
    shape += tableKey();
    const auto makeSql = [&] {
        QStringList sets;
        for (int i : changed)
            sets << con.quote(m_fields[i]->baseColumn()) + QStringLiteral(" = ?");
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(con.quote(m_table), sets.join(u','), where);
    };
    BoundValues values;
    values.reserve(changed.size() + std::size_t(whereParams.size()));
    for (int i : changed)
        values.emplace_back(m_buffer.held(i), m_fields[i]->dataType());
    for (const QVariant& p : whereParams)
        values.emplace_back(p, FieldType::Unknown);
    if (pipelinesUpdates() && sendUpdate(row, shape, values, changed, makeSql))
        return;
    // Getting the statement ends what is open on the connection, but not the writer's group of updates.
    m_writingGrouped = grouped;
    auto groupedDone = qScopeGuard([this] { m_writingGrouped = false; });
    Statement& st = con.statement(shape, makeSql);
    for (std::size_t k = 0; k < values.size(); ++k)
        st.bind(static_cast<int>(k), values[k].first, values[k].second);
    if (grouped) {
        writeGrouped(st, std::move(values));
        return;
    }
    con.runAtomic(!findsRowsByKey(), [&] { checkOneUpdated(st.execute()); });
}

// The shape is "D", the null pattern, 'R' for a row id, the key indices and the table, as in
// updateRecord without changed fields.
void RecordWriter::deleteRecord(RowId row) {
    Connection& con = connection();
    // A delete is keyed by the primary key (or row id) alone, so a row changed elsewhere can still be
    // deleted.
    const std::optional<qint64> rowId = rowIdOf(row);
    const std::vector<int> keys = keyFieldsFor({}, rowId.has_value());
    QVariantList params;
    QByteArray shape("D");
    const QString where = rowIdWhere(rowId, whereClause(row, keys, params, shape), params, shape);
    for (int i : keys)
        shape += QByteArray::number(i) + ',';
    Statement& st = con.statement(shape + m_table.toUtf8(), [&] {
        return QStringLiteral("DELETE FROM %1 WHERE %2").arg(con.quote(m_table), where);
    });
    for (int p = 0; p < params.size(); ++p)
        st.bind(p, params[p], FieldType::Unknown);
    con.runAtomic(!findsRowsByKey(),
                  [&] { checkOneRow(st.execute(), QStringLiteral("the delete would remove %1 rows.")); });
}

// Zero rows means the record was changed or deleted elsewhere. Above one, the count fills the
// caller's text. Example: 3 gives "...: the update would change 3 rows."
void RecordWriter::checkOneRow(qint64 rows, const QString& tooMany) const {
    if (rows == 0)
        throw DbError(QStringLiteral("The record was not found in table \"%1\": it was changed or deleted by "
                                     "another user.")
                          .arg(m_table));
    if (rows > 1)
        throw DbError(
            QStringLiteral("The record is not unique in table \"%1\": %2").arg(m_table, tooMany.arg(rows)));
}

} // namespace tp::db
