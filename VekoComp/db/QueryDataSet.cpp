/*
 * Runs a dataset's SQL through its Connection and keeps the result in a column store (m_store), a
 * natural row order (m_natural) and a view (m_view) that applies filter and sort; m_pos is a
 * position in that view, and m_bof/m_eof follow the last move. Edit and insert go through a record
 * buffer (m_buffer), and the record writer (m_writer) sends them to the base table, possibly
 * holding new records in a batch that is flushed before edit, delete, locate, requery and close. A
 * forward-only result whose row count hint exceeds one chunk is streamed: only one chunk is held,
 * m_streamBase counts the rows already dropped, and operations that need every row reopen the
 * whole result first. Observers get DataEvents, which are held back while disableControls calls
 * outnumber enableControls calls.
 */
#include "QueryDataSet.h"

#include "BaseTable.h"
#include "Connection.h"
#include "DbError.h"

#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <typeinfo>

namespace tp::db {

namespace {

// Marks "no row": currentRow returns it when m_pos is outside the view, and bookmark returns a
// null bookmark for it, including in Insert state.
constexpr RowId kNoRow = 0xffffffffu;
// Records read at a time by forward-only reading: a few of the reader process's row batches, so that it
// goes on while a chunk is worked on. The end of a chunk is where the new records still waiting for a
// server are written (an import's source keeps their values until then): a server waits for that point
// once per chunk.
constexpr qint64 kStreamChunk = 8192;

// Whether a value is of the kind the store gives back for the type (so that it needs no conversion).
bool HasStoredKind(const QVariant& v, FieldType type) {
    // An invalid (null) variant counts as already of the right kind, so convertedValue passes a
    // null through without touching the scratch store.
    if (!v.isValid())
        return true;
    // Booleans are stored as Int but must come as a Bool variant, and FMTBcd is stored as text but
    // a QString is still converted for it, so it can be normalised.
    switch (StorageOf(type)) {
    case Storage::Int:
        return v.typeId() == (type == FieldType::Boolean ? QMetaType::Bool : QMetaType::LongLong);
    case Storage::Float:
        return v.typeId() == QMetaType::Double;
    case Storage::Date:
        return v.typeId() == QMetaType::QDate;
    case Storage::Time:
        return v.typeId() == QMetaType::QTime;
    case Storage::DateTime:
        // Values in other time specs (local times from drivers) are turned into wall-clock values in UTC.
        return v.typeId() == QMetaType::QDateTime && v.toDateTime().isValid() &&
               v.toDateTime().timeSpec() == Qt::UTC;
    case Storage::Text:
        return v.typeId() == QMetaType::QString && type != FieldType::FMTBcd;
    case Storage::Bytes:
        return v.typeId() == QMetaType::QByteArray;
    }
    // Reached only if StorageOf returns a value not listed in the switch.
    return false;
}

} // namespace

QueryDataSet::QueryDataSet(Connection* connection) : m_connection(connection) {
    // The writer runs its statements on the same connection as the dataset's reading.
    m_writer.setConnection(connection);
}

QueryDataSet::~QueryDataSet() {
    // The append error handler is dropped before the final flush, and any exception from that
    // flush is swallowed because a destructor must not throw.
    m_writer.forgetErrorHandler();
    try {
        m_writer.flushAppends();
    } catch (const std::exception&) {
        // The rows the table refused are not kept: the dataset goes away.
    }
    // Observers are called on a copy of the list, so one that removes itself while handling the
    // event does not break the loop; Destroyed bypasses notify and is sent even while controls are
    // disabled.
    for (DataSetObserver* o : std::vector<DataSetObserver*>(m_observers))
        o->dataSetEvent(DataEvent::Destroyed, -1);
}

void QueryDataSet::setConnection(Connection* connection) {
    // Closing first flushes waiting inserts to the old connection before the writer is switched to
    // the new one.
    close();
    m_connection = connection;
    m_writer.setConnection(connection);
}

void QueryDataSet::setSql(const QString& sql) {
    // The new SQL is only stored; it is read on the next open.
    close();
    m_sql = sql;
}

void QueryDataSet::notify(DataEvent event, int position) {
    // While disabled, events are dropped rather than queued; enableControls makes up for this with
    // a single reset.
    if (m_disabled > 0)
        return;
    for (DataSetObserver* o : std::vector<DataSetObserver*>(m_observers))
        o->dataSetEvent(event, position);
}

void QueryDataSet::addObserver(DataSetObserver* observer) {
    // Adding an observer twice has no effect, so it is called only once per event.
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void QueryDataSet::removeObserver(DataSetObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

// Calls nest: after two disableControls, only the second enableControls sends events.
void QueryDataSet::disableControls() {
    ++m_disabled;
}

void QueryDataSet::enableControls() {
    // A surplus enableControls at zero is ignored, so the counter never goes negative.
    if (m_disabled == 0)
        return;
    if (--m_disabled == 0) {
        // When the count reaches zero, observers get AboutToReset and Reset, because events sent
        // while disabled were lost.
        notify(DataEvent::AboutToReset);
        notify(DataEvent::Reset);
    }
}

void QueryDataSet::ensureActive() const {
    if (m_state == DataSetState::Inactive)
        throw DbError(QStringLiteral("The dataset is not open."));
}

void QueryDataSet::ensureBrowse() {
    // Any move or view change first posts a pending edit or insert, so navigation can throw when
    // the write fails.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        post();
}

void QueryDataSet::open() {
    // Fails before close, so a dataset that is already open stays open when the connection is
    // missing.
    if (!m_connection || !m_connection->isConnected())
        throw DbError(QStringLiteral("The dataset has no open connection."));
    close();
    // Reading is one statement of its own: inside a transaction a failure leaves the transaction usable.
    m_connection->runAtomic(false, [&] {
        // The table's description is read first: some drivers cannot run a second statement while a result
        // streams.
        const TableInfo* info = baseTableInfo();
        // The writer builds the statement it runs from the dataset's SQL and the table
        // description; loadRows drops the extra row-id column it may add.
        std::unique_ptr<RowSource> source = m_connection->query(m_writer.readSql(m_sql, info));
        notify(DataEvent::AboutToReset);
        try {
            // When streaming, the source is kept for later chunks; otherwise it is released when
            // this lambda ends.
            load(*source, info);
            if (streaming())
                m_stream = std::move(source);
            m_state = DataSetState::Browse;
            rebuildView(kNoRow);
        } catch (...) {
            // On failure, the AboutToReset already sent is matched by a Reset, and the dataset is
            // left inactive with no fields.
            m_fields.clear();
            clearRows();
            m_state = DataSetState::Inactive;
            notify(DataEvent::Reset);
            throw;
        }
    });
}

void QueryDataSet::load(RowSource& source, const TableInfo* info) {
    // A source turns a column into text at most once, so this ends.
    for (;;) {
        try {
            // Each retry starts again from the source's current column list, so defineFields and
            // m_store take the retyped columns.
            loadRows(source, info);
            break;
        } catch (const ColumnsRetyped&) {
        }
    }
    // Mapping to the base table and preparing the view happen only after the rows have loaded
    // without a retype.
    mapBaseTable(info);
    // The view is given a name lookup so that its filter and sort texts can resolve field names
    // against the new fields.
    m_view.prepare(m_fields, [this](const QString& name) { return findField(name); });
}

void QueryDataSet::clearRows() {
    m_store.reset({});
    m_natural.clear();
    m_view.clear();
}

void QueryDataSet::defineFields(const QList<ColumnInfo>& columns) {
    // Existing Field objects are kept when the names match in the same order, ignoring case, so
    // Field pointers taken before a requery of the same columns still point at live fields;
    // otherwise every field is replaced.
    bool same = static_cast<int>(m_fields.size()) == columns.size();
    for (int i = 0; same && i < columns.size(); ++i)
        same = m_fields[i]->m_name.compare(columns[i].name, Qt::CaseInsensitive) == 0;
    if (!same)
        m_fields.clear();
    for (int i = 0; i < columns.size(); ++i) {
        if (!same)
            m_fields.push_back(std::make_unique<Field>(this, i));
        Field* f = m_fields[i].get();
        const ColumnInfo& c = columns[i];
        f->m_name = c.name;
        f->m_type = c.type;
        f->m_size = c.size;
        f->m_precision = c.precision;
        f->m_scale = c.scale;
        f->m_required = c.required;
        f->m_readOnly = c.readOnly;
        // The base-table link and the generated flag are cleared on every load; mapBaseTable sets
        // them again.
        f->m_baseColumn.clear();
        f->m_generated = false;
        // An auto-increment integer column becomes AutoInc; a non-integer auto-increment column
        // keeps its own type.
        if (c.autoIncrement && IsIntegerType(c.type))
            f->m_type = FieldType::AutoInc;
    }
}

void QueryDataSet::loadRows(RowSource& source, const TableInfo* info) {
    QList<ColumnInfo> columns = source.columns();
    // The row id read after the columns is no field.
    const bool rowId = m_writer.readsRowId() && !columns.isEmpty();
    if (rowId)
        columns.removeLast();
    else
        m_writer.forgetRowId();
    // Where the engine keeps the declared column types (SQLite through ODBC), they decide the field types.
    if (info && m_connection->engine() == Engine::ODBC) {
        for (ColumnInfo& c : columns) {
            const int t = info->indexOf(c.name);
            if (t >= 0 && info->columns[t].type != FieldType::Unknown) {
                const TableColumn& col = info->columns[t];
                // AutoInc is turned back into Integer here because defineFields and mapBaseTable
                // set AutoInc from the auto-increment flags themselves.
                c.type = col.type == FieldType::AutoInc ? FieldType::Integer : col.type;
                c.size = col.size;
                c.precision = col.precision;
                c.scale = col.scale;
            }
        }
    }
    defineFields(columns);
    std::vector<FieldType> types;
    for (const auto& f : m_fields)
        types.push_back(f->m_type);
    if (rowId)
        types.push_back(FieldType::LargeInt);
    m_store.reset(types);
    m_streamTotal = -1;
    m_streamBase = 0;
    // A filter or sort needs every row, so with either one set the whole result is read even when
    // forward-only.
    const bool viewed = m_view.filtering() || !m_view.sortText().trimmed().isEmpty();
    const qint64 total = m_forwardOnly && !viewed ? source.rowCountHint() : -1;
    // With a hint of 20000, only 8192 rows are read now and m_streamTotal is 20000; with a hint of
    // 5000, or an unknown hint (-1), all rows are read and the dataset is not streaming.
    if (total > kStreamChunk) {
        source.readChunk(m_store, kStreamChunk);
        m_streamTotal = total;
    } else {
        while (source.readInto(m_store)) {
        }
    }
    // The natural order is 0..n-1, the order in which the rows were read.
    m_natural.assignSequence(m_store.rowCount());
    // Both stores hold one row of the field types: m_scratch converts values for convertedValue
    // and locate, and m_madeCells holds the cells made by assignStampText.
    m_scratch.reset(types);
    m_scratch.appendRow();
    m_madeCells.reset(types);
    m_madeCells.appendRow();
}

const TableInfo* QueryDataSet::baseTableInfo() const {
    // File engine datasets get no table description, so they stay read-only.
    if (m_connection->engine() == Engine::File)
        return nullptr;
    const BaseTableOf base = BaseTable(m_sql);
    QString table = base.name;
    if (table.isEmpty())
        return nullptr;
    // PostgreSQL folds unquoted identifiers to lower case, so an unquoted name is looked up in
    // lower case.
    if (!base.quoted && m_connection->dbms().contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
        table = table.toLower();
    try {
        return &m_connection->tableInfo(table);
    } catch (const DbError&) {
        // A table that cannot be described leaves the dataset without a base table, and canModify
        // then returns false.
        return nullptr;
    }
}

void QueryDataSet::mapBaseTable(const TableInfo* info) {
    // The writer's table is cleared first, so every early return leaves the dataset read-only.
    m_writer.setTable({}, {});
    if (!info)
        return;
    bool any = false;
    for (auto& f : m_fields) {
        const int c = info->indexOf(f->m_name);
        // A read-only result column is skipped unless it is AutoInc, so a key the database
        // generates can still be mapped.
        if (c < 0 || (f->m_readOnly && f->m_type != FieldType::AutoInc))
            continue;
        const TableColumn& col = info->columns[c];
        f->m_baseColumn = col.name;
        // Generated columns are filled by the database, so a field with a default, auto-increment
        // or read-only column is not required.
        f->m_generated = col.autoIncrement || col.hasDefault || col.readOnly;
        f->m_required = col.required && !col.hasDefault && !col.autoIncrement && !col.readOnly;
        f->m_readOnly = col.readOnly;
        if (col.autoIncrement && IsIntegerType(f->m_type))
            f->m_type = FieldType::AutoInc;
        any = true;
    }
    if (!any)
        return;
    QStringList primaryKey;
    // The writer gets a primary key only if every key column is a writable field; if one is
    // missing, the key list is left empty.
    for (const QString& k : info->primaryKey) {
        Field* f = findField(k);
        if (!f || !f->isWritable()) {
            primaryKey.clear();
            break;
        }
        primaryKey << f->m_name;
    }
    m_writer.setTable(info->name, primaryKey);
}

void QueryDataSet::close() {
    if (m_state == DataSetState::Inactive)
        return;
    // Waiting inserts are written first; rows the table refuses are reported once the dataset is closed.
    std::exception_ptr refused;
    // A flush failure is held until the state below has been reset, so the dataset is closed even
    // when waiting rows are refused.
    try {
        m_writer.flushAppends();
    } catch (const std::exception&) {
        refused = std::current_exception();
    }
    m_writer.reset();
    m_stream.reset();
    m_streamTotal = -1;
    m_streamBase = 0;
    notify(DataEvent::AboutToReset);
    m_state = DataSetState::Inactive;
    m_fields.clear();
    clearRows();
    m_buffer.clear();
    m_pos = -1;
    m_bof = m_eof = true;
    notify(DataEvent::Reset);
    // The caller sees the refusal only after the Reset, with the dataset already inactive.
    if (refused)
        std::rethrow_exception(refused);
}

Field* QueryDataSet::findField(const QString& name) const {
    // Names are compared ignoring case; with duplicate names, the first field wins.
    for (const auto& f : m_fields) {
        if (f->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    }
    return nullptr;
}

Field& QueryDataSet::fieldByName(const QString& name) const {
    Field* f = findField(name);
    if (!f)
        throw DbError(QStringLiteral("Field \"%1\" not found.").arg(name));
    return *f;
}

std::vector<int> QueryDataSet::fieldIndexes(const QString& names, const char* what) const {
    std::vector<int> result;
    // The list is split on ';', empty parts are skipped and each name is trimmed and unquoted;
    // "ID; Name" gives two indexes, and "what" names the caller in error texts.
    for (const QString& part : names.split(u';', Qt::SkipEmptyParts)) {
        const QString name = UnquoteName(part.trimmed());
        Field* f = findField(name);
        if (!f)
            throw DbError(QStringLiteral("Field \"%1\" not found (%2).").arg(name, QLatin1String(what)));
        result.push_back(f->index());
    }
    if (result.empty())
        throw DbError(QStringLiteral("No fields given (%1).").arg(QLatin1String(what)));
    return result;
}

RowId QueryDataSet::currentRow() const {
    // m_pos is a view position; the RowId it maps to is the row in m_store.
    return m_pos >= 0 && m_pos < m_view.size() ? m_view.at(m_pos) : kNoRow;
}

void QueryDataSet::showRow(RowId row) {
    // A row hidden by the filter has no position, and the cursor does not move.
    const int pos = m_view.positionOf(row);
    if (pos >= 0)
        setPosition(pos);
}

void QueryDataSet::removeRow(RowId row) {
    const std::ptrdiff_t held = m_natural.find(row);
    // A row that is not held (for example from a dropped chunk) is ignored.
    if (held < 0)
        return;
    const int pos = m_view.positionOf(row);
    if (pos >= 0)
        notify(DataEvent::AboutToRemove, pos);
    m_view.remove(row);
    m_natural.erase(static_cast<std::size_t>(held));
    // The cursor stays on the same record: with m_pos 3, removing position 1 makes m_pos 2;
    // removing the last of five rows while on it makes m_pos 4 out of range, and the clamp turns
    // it into 3.
    if (pos >= 0 && m_pos > pos)
        --m_pos;
    m_pos = m_view.empty() ? -1 : std::min(std::max(m_pos, 0), m_view.size() - 1);
    m_bof = m_eof = m_view.empty();
    if (pos >= 0)
        notify(DataEvent::Removed, pos);
    // Scrolled is sent even when the removed row was hidden, since m_pos may have been clamped.
    notify(DataEvent::Scrolled, m_pos);
}

void QueryDataSet::putBack(RowId row, const std::vector<std::pair<int, QVariant>>& values) {
    // The row is taken out of the view's indexes before its values change and put back afterwards,
    // so sorted indexes file it under its new values.
    m_view.indexRemove(row);
    for (const auto& [field, value] : values)
        m_store.setValue(row, field, value);
    m_view.indexAdd(row);
    const int pos = m_view.positionOf(row);
    if (pos >= 0)
        notify(DataEvent::RecordChanged, pos);
}

void QueryDataSet::setPosition(int pos) {
    m_pos = m_view.empty() ? -1 : std::clamp(pos, 0, m_view.size() - 1);
    notify(DataEvent::Scrolled, m_pos);
}

bool QueryDataSet::readNextChunk() {
    // Example: total 20000; after the first chunk the base is 8192, after the second it is 16384,
    // and the third reads 3616 rows, which reaches the total and releases the stream.
    const auto held = static_cast<qint64>(m_store.rowCount());
    if (!m_stream || m_streamBase + held >= m_streamTotal)
        return false;
    // The callback runs while the current chunk's rows are still in the store, just before they
    // are dropped.
    if (m_beforeRelease)
        m_beforeRelease();
    notify(DataEvent::AboutToReset);
    m_store.clearRows();
    m_view.dropIndexes();
    m_streamBase += held;
    const qint64 n = m_stream->readChunk(m_store, kStreamChunk);
    // A source that gives no rows before reaching its hinted total is an error, not an end.
    if (n <= 0)
        throw DbError(
            QStringLiteral("The source ended after %1 of its %2 rows.").arg(m_streamBase).arg(m_streamTotal));
    m_natural.assignSequence(static_cast<std::size_t>(n));
    m_view.showNatural();
    if (m_streamBase + n >= m_streamTotal)
        m_stream.reset();
    notify(DataEvent::Reset);
    return true;
}

void QueryDataSet::readWholeResult() {
    if (!streaming())
        return;
    // The absolute row index is kept: base 8192 and m_pos 10 give row 8202 of the full result.
    const qint64 at = m_pos < 0 ? -1 : m_streamBase + m_pos;
    const bool forwardOnly = m_forwardOnly;
    m_forwardOnly = false;
    // The forward-only flag is restored even if open throws, so the next open streams again.
    auto restore = qScopeGuard([&] { m_forwardOnly = forwardOnly; });
    open();
    if (at >= 0) {
        m_bof = m_eof = false;
        setPosition(static_cast<int>(at));
    }
}

void QueryDataSet::first() {
    ensureActive();
    ensureBrowse();
    // Rows before the current chunk are gone, so the start can only be reached by running the
    // statement again.
    if (streaming() && m_streamBase > 0)
        open(); // forward-only: the result is read again from its start
    m_bof = true;
    m_eof = m_view.empty();
    setPosition(0);
}

void QueryDataSet::last() {
    ensureActive();
    ensureBrowse();
    readWholeResult();
    m_eof = true;
    m_bof = m_view.empty();
    setPosition(m_view.size() - 1);
}

void QueryDataSet::next() {
    moveBy(1);
}

void QueryDataSet::prior() {
    moveBy(-1);
}

int QueryDataSet::moveBy(int distance) {
    ensureActive();
    ensureBrowse();
    if (streaming()) {
        const int held = m_view.size();
        // Stepping one past the last held row loads the next chunk and lands on its first row,
        // reporting a move of 1.
        if (distance == 1 && m_pos == held - 1) {
            if (readNextChunk()) {
                m_bof = m_eof = false;
                setPosition(0);
                return 1;
            }
        } else if ((m_pos + distance < 0 && m_streamBase > 0) || m_pos + distance >= held) {
            readWholeResult();
        }
    }
    if (m_view.empty()) {
        m_bof = m_eof = true;
        return 0;
    }
    const int target = m_pos + distance;
    const int last = m_view.size() - 1;
    // bof and eof follow the unclamped target: with 10 rows and m_pos 8, moving by 5 lands on 9,
    // returns 1 and sets eof; next() on the last row moves nothing and sets eof.
    const int clamped = std::clamp(target, 0, last);
    const int moved = clamped - m_pos;
    m_bof = target < 0;
    m_eof = target > last;
    if (moved != 0)
        setPosition(clamped);
    return moved;
}

void QueryDataSet::setRecNo(int recNo) {
    ensureActive();
    ensureBrowse();
    readWholeResult();
    m_bof = m_eof = false;
    // Record numbers start at 1, positions at 0.
    setPosition(recNo - 1);
}

Bookmark QueryDataSet::bookmark() const {
    const RowId r = m_state == DataSetState::Insert ? kNoRow : currentRow();
    // A bookmark holds the absolute row (RowId plus m_streamBase), so it still names the same row
    // after later chunks have been read.
    return r == kNoRow ? Bookmark() : Bookmark{static_cast<qint64>(r) + m_streamBase};
}

Bookmark QueryDataSet::bookmarkAt(int position) const {
    if (position < 0 || position >= m_view.size())
        return {};
    return Bookmark{static_cast<qint64>(m_view.at(position)) + m_streamBase};
}

bool QueryDataSet::bookmarkValid(const Bookmark& bookmark) const {
    const qint64 row = bookmark.row - m_streamBase;
    // A bookmark from a dropped chunk gives a negative row and is invalid here; gotoBookmark then
    // reads the whole result.
    if (m_state == DataSetState::Inactive || bookmark.isNull() || row < 0 || row >= m_store.rowCount())
        return false;
    // A held row hidden by the filter is not a valid target either.
    return m_view.positionOf(static_cast<RowId>(row)) >= 0;
}

void QueryDataSet::gotoBookmark(const Bookmark& bookmark) {
    ensureActive();
    ensureBrowse();
    if (streaming() && !bookmarkValid(bookmark))
        readWholeResult();
    if (!bookmarkValid(bookmark))
        throw DbError(QStringLiteral("The record of the bookmark is not available."));
    m_bof = m_eof = false;
    setPosition(m_view.positionOf(static_cast<RowId>(bookmark.row - m_streamBase)));
}

int QueryDataSet::compareBookmarks(const Bookmark& a, const Bookmark& b) const {
    // Absolute rows compare in read order, whatever the current sort.
    return a.row < b.row ? -1 : a.row > b.row ? 1 : 0;
}

bool QueryDataSet::canModify() const {
    // A dataset without a base table (the writer's table is empty) or without a writable field
    // cannot be changed.
    if (m_state == DataSetState::Inactive || m_writer.table().isEmpty() || !m_connection)
        return false;
    return std::any_of(m_fields.begin(), m_fields.end(), [](const auto& f) { return f->isWritable(); });
}

void QueryDataSet::edit() {
    ensureActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    const RowId before = currentRow();
    // If a batched insert must be written before this record can be edited, the batch is flushed;
    // a row the table refuses is removed, which changes the current row.
    if (m_writer.writesBeforeEdit(before))
        m_writer.flushAppends();
    if (currentRow() != before)
        throw DbError(QStringLiteral("Cannot edit: the record could not be written to the table."));
    if (m_view.empty())
        throw DbError(QStringLiteral("Cannot edit: the dataset is empty."));
    if (!canModify())
        throw DbError(QStringLiteral("Cannot modify a read-only dataset."));
    // The buffer starts from the row's stored values; postEdit writes only the fields that
    // changed.
    m_buffer.load(m_store, currentRow(), fieldCount());
    m_state = DataSetState::Edit;
    notify(DataEvent::StateChanged, m_pos);
}

void QueryDataSet::append() {
    ensureActive();
    ensureBrowse();
    if (!canModify())
        throw DbError(QStringLiteral("Cannot modify a read-only dataset."));
    // The buffer starts with no values, and the made-cells arena is recycled for the stamp texts
    // of the new record.
    m_buffer.start(fieldCount());
    m_madeCells.recycleArena();
    m_appending = true;
    m_posBeforeInsert = m_pos;
    // The new record goes after the last view position, and m_pos is kept so that cancel can
    // return to it.
    m_insertPos = m_view.size();
    m_state = DataSetState::Insert;
    notify(DataEvent::StateChanged, m_insertPos);
}

void QueryDataSet::insert() {
    append();
    m_appending = false;
    // Insert places the record at the current position, before the current record, or at 0 on an
    // empty view.
    m_insertPos = std::max(m_posBeforeInsert, 0);
}

void QueryDataSet::cancel() {
    if (m_state == DataSetState::Edit) {
        m_state = DataSetState::Browse;
        m_buffer.clear();
        // The record is redrawn from the store, because observers showed the buffer's values.
        notify(DataEvent::RecordChanged, m_pos);
        notify(DataEvent::StateChanged, m_pos);
    } else if (m_state == DataSetState::Insert) {
        m_buffer.clear();
        backToRecordBeforeInsert();
    }
}

void QueryDataSet::backToRecordBeforeInsert() {
    m_state = DataSetState::Browse;
    // The cursor returns to the record that was current before the insert, clamped because rows
    // may have been removed.
    m_pos = m_view.empty() ? -1 : std::clamp(m_posBeforeInsert, 0, m_view.size() - 1);
    notify(DataEvent::StateChanged, m_pos);
}

QVariant QueryDataSet::fieldValue(int field) const {
    // In Edit and Insert state, values come from the buffer, not the store.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return m_buffer.value(field);
    const RowId r = currentRow();
    return r == kNoRow ? QVariant() : m_store.value(r, field);
}

bool QueryDataSet::fieldIsNull(int field) const {
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return field < 0 || field >= fieldCount() || !m_buffer.hasValue(field);
    const RowId r = currentRow();
    return r == kNoRow || field < 0 || field >= fieldCount() || m_store.isNull(r, field);
}

QString QueryDataSet::fieldText(int field) const {
    const RowId r = currentRow();
    // Outside Browse, or with no current row, the text is made from the value through
    // Field::textOf.
    if (m_state != DataSetState::Browse || r == kNoRow || field < 0 || field >= fieldCount())
        return Field::textOf(fieldValue(field), field >= 0 && field < fieldCount()
                                                    ? m_fields[field]->dataType()
                                                    : FieldType::Unknown);
    // The stored cell read as text without a variant on the way, where its text is plain.
    if (m_store.isNull(r, field))
        return {};
    switch (m_store.storage(field)) {
    case Storage::Text: {
        const auto [data, size] = m_store.rawAt(r, field);
        return QString::fromUtf8(data, static_cast<qsizetype>(size));
    }
    case Storage::Int:
        if (m_store.type(field) != FieldType::Boolean)
            return QString::number(m_store.intAt(r, field));
        break;
    case Storage::DateTime: {
        char text[24];
        // A negative size from StoredWallClockUtf8 falls back to the variant path below; Boolean
        // ints do too.
        const int size = StoredWallClockUtf8(m_store.intAt(r, field), text);
        if (size >= 0)
            return QString::fromLatin1(text, size);
        break;
    }
    default:
        break;
    }
    return Field::textOf(m_store.value(r, field), m_fields[field]->dataType());
}

qsizetype QueryDataSet::fieldTextBytes(int field) const {
    const RowId r = currentRow();
    // -1 means no byte count is available; 0 means null; otherwise it is the stored UTF-8 length.
    // FMTBcd is excluded because its stored text is not what textOf shows.
    if (m_state != DataSetState::Browse || r == kNoRow || field < 0 || field >= fieldCount() ||
        m_store.storage(field) != Storage::Text || m_fields[field]->dataType() == FieldType::FMTBcd)
        return -1;
    return m_store.isNull(r, field) ? 0 : static_cast<qsizetype>(m_store.rawAt(r, field).second);
}

QVariant QueryDataSet::valueAt(int position, int field) const {
    if (position < 0 || position >= m_view.size() || field < 0 || field >= fieldCount())
        return {};
    // The row being edited shows the buffer's value; an inserted row is not in the view yet, so no
    // position gives its buffer.
    if (m_state == DataSetState::Edit && position == m_pos)
        return m_buffer.held(field);
    return m_store.value(m_view.at(position), field);
}

std::optional<QByteArrayView> QueryDataSet::rawTextAt(int position, int field) const {
    if (position < 0 || position >= m_view.size() || field < 0 || field >= fieldCount() ||
        (m_state == DataSetState::Edit && position == m_pos) || m_store.storage(field) != Storage::Text)
        return std::nullopt;
    const RowId row = m_view.at(position);
    if (m_store.isNull(row, field))
        return std::nullopt;
    const auto [data, size] = m_store.rawAt(row, field);
    return QByteArrayView(data, static_cast<qsizetype>(size));
}

void QueryDataSet::setFieldValue(int field, const QVariant& value) {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw DbError(QStringLiteral("The dataset is not in edit or insert mode."));
    // vector::at throws std::out_of_range for a bad field index.
    Field& f = *m_fields.at(field);
    if (f.readOnly())
        throw DbError(QStringLiteral("Field \"%1\" cannot be modified.").arg(f.fieldName()));
    // The value is converted to the field's kind here, so a wrong value fails when it is assigned.
    m_buffer.assign(field, convertedValue(field, value));
    // During insert, the event names the insert position, since m_pos still points at the old
    // record.
    notify(DataEvent::RecordChanged, m_state == DataSetState::Insert ? m_insertPos : m_pos);
}

QVariant QueryDataSet::convertedValue(int field, const QVariant& value) const {
    const Field& f = *m_fields.at(field);
    // A value that already has the field's kind is taken as it is.
    if (HasStoredKind(value, f.dataType()))
        return value;
    // The value is converted by writing it into row 0 of the scratch store and reading it back, so
    // it follows the same rules as stored rows.
    m_scratch.recycleArena();
    try {
        m_scratch.setValue(0, field, value);
    } catch (const DbError& e) {
        // The store's message is prefixed with the field name, so the caller can see which
        // assignment failed.
        throw DbError(QStringLiteral("Field \"%1\": %2").arg(f.fieldName(), e.message()));
    }
    return m_scratch.value(0, field);
}

void QueryDataSet::copyFieldValue(int field, const QueryDataSet& source, int sourceField) {
    const RowId r = source.currentRow();
    const Field& f = *m_fields.at(field);
    // The raw-cell paths need an Insert target and a Browse source with a non-null cell; every
    // other case goes through the value path below.
    const bool cellCopy = m_state == DataSetState::Insert && source.m_state == DataSetState::Browse &&
                          r != kNoRow && !f.readOnly() && !source.m_store.isNull(r, sourceField);
    if (cellCopy && StoredAlike(f.dataType(), source.m_fields.at(sourceField)->dataType())) {
        // The cell is copied from store to buffer without building a variant.
        m_buffer.assignCell(field, source.m_store, r, sourceField);
        notify(DataEvent::RecordChanged, m_insertPos);
        return;
    }
    // A date-time into a text column is its wall-clock text, made from the stored value.
    if (cellCopy && StampGoesAsText(f.dataType(), source.m_fields.at(sourceField)->dataType()) &&
        assignStampText(field, source.m_store.intAt(r, sourceField), 0)) {
        notify(DataEvent::RecordChanged, m_insertPos);
        return;
    }
    setFieldValue(field, source.fieldValue(sourceField));
}

bool QueryDataSet::assignStampText(int field, std::int64_t stamp, qsizetype maxTextBytes) {
    char text[24];
    const int size = StoredWallClockUtf8(stamp, text);
    // maxTextBytes 0 means no limit; with a limit of 10, a 19-byte text gives false and nothing is
    // assigned.
    if (size <= 0 || (maxTextBytes > 0 && size > maxTextBytes))
        return false;
    // The text is first written to row 0 of m_madeCells and then taken into the buffer as a cell.
    m_madeCells.setRaw(0, field, text, std::size_t(size));
    m_buffer.assignCell(field, m_madeCells, 0, field);
    return true;
}

QueryDataSet::CellTaken QueryDataSet::takeStoredCell(int field, const QueryDataSet& source, int sourceField,
                                                     qsizetype maxTextBytes) {
    const RowId r = source.currentRow();
    // NotTaken tells the caller to use the value path; a field the buffer already holds is never
    // overwritten.
    if (m_state != DataSetState::Insert || source.m_state != DataSetState::Browse || r == kNoRow ||
        m_buffer.hasValue(field))
        return CellTaken::NotTaken;
    if (source.m_store.isNull(r, sourceField))
        return CellTaken::Null;
    const FieldType type = m_fields[field]->dataType();
    const FieldType sourceType = source.m_fields[sourceField]->dataType();
    // Booleans and read-only fields always use the value path.
    if (m_fields[field]->readOnly() || type == FieldType::Boolean)
        return CellTaken::NotTaken;
    if (StoredAlike(type, sourceType)) {
        const Storage storage = source.m_store.storage(sourceField);
        if (storage == Storage::Bytes)
            return CellTaken::NotTaken;
        if (storage == Storage::Text) {
            const std::size_t bytes = source.m_store.rawAt(r, sourceField).second;
            // Empty stored text counts as null.
            if (bytes == 0)
                return CellTaken::Null;
            // Text longer than the limit is left for the value path, which can report the error.
            if (maxTextBytes > 0 && bytes > std::size_t(maxTextBytes))
                return CellTaken::NotTaken;
        }
        m_buffer.assignCell(field, source.m_store, r, sourceField);
    } else if (!StampGoesAsText(type, sourceType) ||
               !assignStampText(field, source.m_store.intAt(r, sourceField), maxTextBytes)) {
        return CellTaken::NotTaken;
    }
    notify(DataEvent::RecordChanged, m_insertPos);
    return CellTaken::Value;
}

namespace {

// The dataset of a field where it is a QueryDataSet: the class is final, so its type tells it without the
// search of a dynamic_cast (once for every value an import copies).
const QueryDataSet* QueryDataSetOf(const Field& field) {
    const FieldRecord* record = field.dataSet();
    return record && typeid(*record) == typeid(QueryDataSet) ? static_cast<const QueryDataSet*>(record)
                                                             : nullptr;
}

} // namespace

void QueryDataSet::assignField(int field, const Field& source) {
    // Between two QueryDataSets, the raw-cell paths of copyFieldValue are tried; any other source
    // goes through its value.
    if (const QueryDataSet* sourceSet = QueryDataSetOf(source))
        copyFieldValue(field, *sourceSet, source.index());
    else
        setFieldValue(field, source.value());
}

bool QueryDataSet::fieldHoldsStoredValueOf(int field, const Field& source) const {
    const QueryDataSet* sourceSet = QueryDataSetOf(source);
    return sourceSet && holdsStoredValueOf(field, *sourceSet, source.index());
}

bool QueryDataSet::holdsStoredValueOf(int field, const QueryDataSet& source, int sourceField) const {
    const RowId r = currentRow();
    const RowId sr = source.currentRow();
    // Only stored, non-null cells of both current rows in Browse state are compared; anything else
    // counts as not held.
    if (m_state != DataSetState::Browse || source.m_state != DataSetState::Browse || r == kNoRow ||
        sr == kNoRow || field < 0 || field >= fieldCount() || sourceField < 0 ||
        sourceField >= source.fieldCount() || m_store.isNull(r, field) ||
        source.m_store.isNull(sr, sourceField))
        return false;
    // A date-time goes into a text column as its wall-clock text: the text held is compared with that.
    if (StampGoesAsText(m_fields[field]->dataType(), source.m_fields[sourceField]->dataType())) {
        char text[24];
        const int size = StoredWallClockUtf8(source.m_store.intAt(sr, sourceField), text);
        const auto [held, heldSize] = m_store.rawAt(r, field);
        // The held text must match the wall-clock text byte for byte.
        return size > 0 && heldSize == std::size_t(size) && std::memcmp(held, text, heldSize) == 0;
    }
    if (!StoredAlike(m_fields[field]->dataType(), source.m_fields[sourceField]->dataType()))
        return false;
    switch (m_store.storage(field)) {
    case Storage::Int:
    case Storage::Date:
    case Storage::Time:
    case Storage::DateTime:
        return m_store.intAt(r, field) == source.m_store.intAt(sr, sourceField);
    case Storage::Float: {
        const double a = m_store.floatAt(r, field), b = source.m_store.floatAt(sr, sourceField);
        // Doubles are compared bit by bit: NaN never matches, and 0.0 does not match -0.0.
        return !std::isnan(a) && std::memcmp(&a, &b, sizeof a) == 0;
    }
    case Storage::Text:
    case Storage::Bytes: {
        const auto [a, aSize] = m_store.rawAt(r, field);
        const auto [b, bSize] = source.m_store.rawAt(sr, sourceField);
        // memcmp is skipped for empty cells.
        return aSize == bSize && (aSize == 0 || std::memcmp(a, b, aSize) == 0);
    }
    }
    return false;
}

void QueryDataSet::post() {
    // Posting in Browse state does nothing.
    if (m_state == DataSetState::Edit)
        postEdit();
    else if (m_state == DataSetState::Insert)
        postInsert();
}

void QueryDataSet::postInsert() {
    const RecordWriter::Inserted inserted = m_writer.insertRecord();
    // A record the writer does not keep is dropped, and the cursor goes back to the record current
    // before the insert.
    if (!inserted.kept) {
        backToRecordBeforeInsert();
        return;
    }
    const RowId row = inserted.row;
    const int pos = std::clamp(m_insertPos, 0, m_view.size());
    // An inserted row also goes into the natural order, before the row it was placed in front of:
    // view [7,3,5] with natural [3,5,7] and insert position 1 puts the new row before 3, at the
    // start of the natural order.
    const std::ptrdiff_t before = m_appending || pos >= m_view.size() ? -1 : m_natural.find(m_view.at(pos));
    if (before < 0)
        m_natural.push_back(row);
    else
        m_natural.insert(static_cast<std::size_t>(before), row);
    m_state = DataSetState::Browse;
    notify(DataEvent::AboutToInsert, pos);
    m_view.insert(pos, row);
    m_pos = pos;
    m_bof = m_eof = false;
    notify(DataEvent::Inserted, pos);
    notify(DataEvent::StateChanged, pos);
    // A record held for its batch is queued; when queue returns true the batch is written now, and
    // refused rows are removed from the dataset.
    if (inserted.waits && m_writer.queue(row))
        m_writer.flushAppends();
}

void QueryDataSet::postEdit() {
    const RowId row = currentRow();
    const std::vector<int> changed = m_writer.changedFields(row);
    if (!changed.empty()) {
        // The table is updated before the store: if the write throws, the dataset stays in Edit
        // with its buffer, so the caller can correct or cancel.
        m_writer.updateRecord(row, changed);
        m_view.indexRemove(row);
        for (int i : changed)
            m_store.setValue(row, i, m_buffer.held(i));
        m_view.indexAdd(row);
    }
    m_state = DataSetState::Browse;
    m_buffer.clear();
    if (!changed.empty())
        notify(DataEvent::RecordChanged, m_pos);
    notify(DataEvent::StateChanged, m_pos);
}

void QueryDataSet::setBatchedAppends(bool on, AppendErrorHandler onError) {
    // onError is kept by the writer and dropped again in the destructor before the final flush.
    m_writer.setBatchedAppends(on, std::move(onError));
}

void QueryDataSet::flushAppends() {
    m_writer.flushAppends();
}

void QueryDataSet::discardAppends() {
    m_writer.discardAppends();
}

void QueryDataSet::deleteRecord() {
    ensureActive();
    if (m_state == DataSetState::Insert) {
        // Deleting an unposted new record just discards it.
        cancel();
        return;
    }
    if (m_state == DataSetState::Edit)
        cancel();
    const RowId before = currentRow();
    // Waiting inserts are written first; a refused row is removed, which can change the current
    // row.
    m_writer.flushAppends();
    if (currentRow() != before)
        throw DbError(QStringLiteral("Cannot delete: the record could not be written to the table."));
    if (m_view.empty())
        throw DbError(QStringLiteral("Cannot delete: the dataset is empty."));
    if (!canModify())
        throw DbError(QStringLiteral("Cannot modify a read-only dataset."));
    const RowId row = currentRow();
    // The table row is deleted first; the row leaves the dataset only if that does not throw.
    m_writer.deleteRecord(row);
    removeRow(row);
}

void QueryDataSet::setFilter(const QString& text) {
    if (m_state != DataSetState::Inactive && m_view.filtered()) {
        if (!text.trimmed().isEmpty())
            readWholeResult();
        // The filter is compiled before the text is stored or edits posted, so an invalid filter
        // throws and leaves the old one in place.
        RecordFilter compiled = DataSetView::Compile(text, m_fields);
        ensureBrowse();
        m_view.setFilterText(text);
        m_view.useFilter(std::move(compiled));
        rebuildView(currentRow());
        return;
    }
    // While inactive or unfiltered, the text is only stored and is compiled when filtering is
    // turned on.
    m_view.setFilterText(text);
}

void QueryDataSet::setFiltered(bool on) {
    if (on == m_view.filtered())
        return;
    if (on && !m_view.filterText().trimmed().isEmpty())
        readWholeResult();
    if (m_state == DataSetState::Inactive) {
        m_view.setFiltered(on);
        return;
    }
    if (on) {
        m_view.setFiltered(true);
        try {
            setFilter(m_view.filterText());
        } catch (...) {
            m_view.setFiltered(false);
            throw;
        }
        return;
    }
    ensureBrowse();
    m_view.setFiltered(false);
    m_view.useFilter(RecordFilter());
    rebuildView(currentRow());
}

void QueryDataSet::setFilterOptions(const FilterOptions& options) {
    m_view.setFilterOptions(options);
    if (m_state != DataSetState::Inactive && m_view.filtered()) {
        // Options change the result of any filter, so the whole result is read and the view
        // rebuilt.
        readWholeResult();
        ensureBrowse();
        rebuildView(currentRow());
    }
}

void QueryDataSet::setSort(const QString& text) {
    // Any non-empty sort needs every row, so a streamed result is read whole even while inactive.
    if (!text.trimmed().isEmpty())
        readWholeResult();
    if (m_state == DataSetState::Inactive) {
        m_view.setSortText(text);
        return;
    }
    std::vector<std::pair<int, bool>> fields =
        DataSetView::ParseSort(text, [this](const QString& name) { return findField(name); });
    ensureBrowse();
    m_view.useSort(text, std::move(fields));
    rebuildView(currentRow());
}

void QueryDataSet::rebuildView(RowId keep) {
    notify(DataEvent::AboutToReset);
    // rebuild returns the position of keep, or its own choice when keep is kNoRow or hidden; bof
    // is set when that position is 0.
    const int pos = m_view.rebuild(keep);
    m_pos = pos;
    m_bof = m_view.empty() || pos == 0;
    m_eof = m_view.empty();
    notify(DataEvent::Reset);
    notify(DataEvent::Scrolled, m_pos);
}

bool QueryDataSet::locate(const QString& keyFields, const QVariantList& values,
                          const LocateOptions& options) {
    // Locating searches all rows, so a streamed result is read whole first.
    readWholeResult();
    ensureActive();
    ensureBrowse();
    // The same field list as the last time is the common case (one locate per imported record).
    const std::vector<int>* kept = m_view.locateColumns(keyFields);
    if (!kept) {
        m_view.keepLocateColumns(keyFields, fieldIndexes(keyFields, "locate"));
        kept = m_view.locateColumns(keyFields);
    }
    const std::vector<int>& cols = *kept;
    // The number of values must equal the number of key fields.
    if (static_cast<std::size_t>(values.size()) != cols.size())
        throw DbError(QStringLiteral("Locate: %1 fields but %2 values.").arg(cols.size()).arg(values.size()));
    m_scratch.recycleArena();
    try {
        // Search values are converted through the scratch row, like stored values; a value that
        // cannot be converted cannot match any row, so the result is false, not an error.
        for (std::size_t k = 0; k < cols.size(); ++k)
            m_scratch.setValue(0, cols[k], values[static_cast<int>(k)]);
    } catch (const DbError&) {
        return false;
    }
    const int found = m_view.locate(cols, m_scratch, options);
    if (found < 0)
        return false;
    // A new record still waiting for its batch may yet be refused by the table: the batch is written first,
    // so that a record is found only once the table holds it, as on engines that write at once.
    if (m_writer.waits(m_view.at(found))) {
        m_writer.flushAppends();
        // The search runs again after the flush, because a refused row has then been removed and
        // the match may now be a different row.
        return locate(keyFields, values, options);
    }
    m_bof = m_eof = false;
    if (found != m_pos)
        setPosition(found);
    return true;
}

bool QueryDataSet::requery() {
    readWholeResult();
    ensureActive();
    ensureBrowse();
    m_writer.flushAppends();
    const int oldPos = m_pos;
    QVariantList keyValues;
    QStringList keyNames;
    const RowId cur = currentRow();
    if (cur != kNoRow) {
        if (!m_writer.primaryKey().isEmpty()) {
            keyNames = m_writer.primaryKey();
        } else {
            // Without a primary key, every orderable field serves as the key.
            for (const auto& f : m_fields) {
                if (IsOrderableType(f->dataType()))
                    keyNames << f->fieldName();
            }
        }
        for (const QString& k : keyNames)
            keyValues << m_store.value(cur, fieldByName(k).index());
    }
    m_connection->runAtomic(false, [&] {
        const TableInfo* info = baseTableInfo();
        std::unique_ptr<RowSource> source = m_connection->query(m_writer.readSql(m_sql, info));
        notify(DataEvent::AboutToReset);
        const int disabled = m_disabled;
        // Loading and rebuilding run with events held back; the AboutToReset above is matched by
        // the single Reset at the end.
        m_disabled = 1;
        try {
            // The view's indexes point at the old rows, so they are dropped before the store is
            // refilled.
            m_view.dropIndexes();
            load(*source, info);
            source.reset();
            rebuildView(kNoRow);
        } catch (...) {
            m_disabled = disabled;
            // After a failed reload, the dataset is closed, with the caller's disable count
            // restored first so that close's events reach observers.
            close();
            throw;
        }
        m_disabled = disabled;
    });
    bool found = false;
    if (!keyNames.isEmpty()) {
        try {
            // The record is found again by its key values in the new result; a locate error counts
            // as not found.
            found = locate(keyNames.join(u';'), keyValues);
        } catch (const DbError&) {
            found = false;
        }
    }
    if (!found)
        m_pos = m_view.empty() ? -1 : std::clamp(oldPos, 0, m_view.size() - 1);
    notify(DataEvent::Reset);
    notify(DataEvent::Scrolled, m_pos);
    return found;
}

} // namespace tp::db
