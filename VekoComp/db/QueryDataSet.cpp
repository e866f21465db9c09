#include "QueryDataSet.h"

#include "Connection.h"
#include "DbError.h"
#include "LocateIndex.h"
#include "PgCopy.h"
#include "RowSource.h"
#include "Statement.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>

namespace tp::db {

namespace {

constexpr RowId kNoRow = 0xffffffffu;
// Inserts that wait for one COPY at most.
constexpr std::size_t kAppendBatch = 10000;
// Rows of a COPY made at a time, sent while the next ones are made.
constexpr std::size_t kCopyPart = 1000;
// Values of one multi-row INSERT (MariaDB) at most: the protocol numbers the parameters of a statement in
// 16 bits, and a statement of some thousand values is past the point where longer ones gain.
constexpr std::size_t kValuesPerInsert = 8000;
// Records read at a time by forward-only reading.
// Small chunks let the reader process go on while a chunk is worked on.
constexpr qint64 kStreamChunk = 1024;

QString Unquote(const QString& name) {
    if (name.size() >= 2) {
        const QChar f = name.front(), b = name.back();
        if (f == u'[' && b == u']')
            return name.mid(1, name.size() - 2).replace(QStringLiteral("]]"), QStringLiteral("]"));
        if ((f == u'"' && b == u'"') || (f == u'`' && b == u'`'))
            return name.mid(1, name.size() - 2).replace(QString(2, f), QString(f));
    }
    return name;
}

// The table of a plain one-table SELECT ("SELECT ... FROM t [alias] [WHERE ...] [ORDER BY ...]"), with
// whether its name was quoted and where the FROM of the table begins (the end of the column list); an empty
// name when the statement reads anything else.
struct BaseTableOf {
    QString name;
    bool quoted = false;
    qsizetype columnsEnd = -1;
};

BaseTableOf BaseTable(const QString& sql) {
    static const QString name =
        QStringLiteral(R"((?:\[(?:[^\]]|\]\])+\]|"(?:[^"]|"")+"|`[^`]+`|[\p{L}_][\p{L}\p{N}_$]*))");
    static const QRegularExpression re(
        QStringLiteral(
            R"(^\s*SELECT\s+(?!DISTINCT\b).+?()\s+FROM\s+(%1(?:\s*\.\s*%1)?)(?:\s+(?:AS\s+)?([\p{L}_][\p{L}\p{N}_]*))?\s*(?:(?:WHERE|ORDER\s+BY)\b.*)?;?\s*$)")
            .arg(name),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption |
            QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression refused(
        QStringLiteral(R"(\b(JOIN|GROUP\s+BY|UNION|HAVING|INTERSECT|EXCEPT)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql);
    if (!m.hasMatch() || refused.match(sql).hasMatch())
        return {};
    const QString alias = m.captured(3);
    static const QStringList keywords = {QStringLiteral("LIMIT"), QStringLiteral("NATURAL"),
                                         QStringLiteral("CROSS"), QStringLiteral("LEFT"),
                                         QStringLiteral("RIGHT"), QStringLiteral("INNER"),
                                         QStringLiteral("FULL"),  QStringLiteral("OFFSET")};
    if (keywords.contains(alias, Qt::CaseInsensitive))
        return {};
    QString table = m.captured(2).trimmed();
    // A schema-qualified name: the table part.
    static const QRegularExpression dot(QStringLiteral(R"(^(%1)\s*\.\s*(%1)$)").arg(name));
    const auto d = dot.match(table);
    if (d.hasMatch())
        table = d.captured(2);
    const bool quoted = table.startsWith(u'[') || table.startsWith(u'"') || table.startsWith(u'`');
    return {Unquote(table), quoted, m.capturedStart(1)};
}

// Whether a value is of the kind the store gives back for the type (so that it needs no conversion).
bool HasStoredKind(const QVariant& v, FieldType type) {
    if (!v.isValid())
        return true;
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
    return false;
}

} // namespace

QueryDataSet::QueryDataSet(Connection* connection) : m_connection(connection) {}

QueryDataSet::~QueryDataSet() {
    m_appendError = {};
    try {
        flushAppends();
    } catch (const std::exception&) {
        // The rows the table refused are not kept: the dataset goes away.
    }
    for (DataSetObserver* o : std::vector<DataSetObserver*>(m_observers))
        o->dataSetEvent(DataEvent::Destroyed, -1);
}

void QueryDataSet::setConnection(Connection* connection) {
    close();
    m_connection = connection;
}

void QueryDataSet::setSql(const QString& sql) {
    close();
    m_sql = sql;
}

void QueryDataSet::notify(DataEvent event, int position) {
    if (m_disabled > 0)
        return;
    for (DataSetObserver* o : std::vector<DataSetObserver*>(m_observers))
        o->dataSetEvent(event, position);
}

void QueryDataSet::addObserver(DataSetObserver* observer) {
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void QueryDataSet::removeObserver(DataSetObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void QueryDataSet::disableControls() {
    ++m_disabled;
}

void QueryDataSet::enableControls() {
    if (m_disabled == 0)
        return;
    if (--m_disabled == 0) {
        notify(DataEvent::AboutToReset);
        notify(DataEvent::Reset);
    }
}

void QueryDataSet::ensureActive() const {
    if (m_state == DataSetState::Inactive)
        throw DbError(QStringLiteral("The dataset is not open."));
}

void QueryDataSet::ensureBrowse() {
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        post();
}

void QueryDataSet::open() {
    if (!m_connection || !m_connection->isConnected())
        throw DbError(QStringLiteral("The dataset has no open connection."));
    close();
    // Reading is one statement of its own: inside a transaction a failure leaves the transaction usable.
    m_connection->runAtomic(false, [&] {
        // The table's description is read first: some drivers cannot run a second statement while a result
        // streams.
        const TableInfo* info = baseTableInfo();
        std::unique_ptr<RowSource> source = m_connection->query(readSql(info));
        notify(DataEvent::AboutToReset);
        try {
            loadFrom(*source, info);
            if (streaming())
                m_stream = std::move(source);
            source.reset();
            mapBaseTable(info);
            m_state = DataSetState::Browse;
            prepareViewSettings();
            rebuildView(kNoRow);
        } catch (...) {
            m_fields.clear();
            m_store.reset({});
            m_natural.clear();
            m_view.clear();
            m_state = DataSetState::Inactive;
            notify(DataEvent::Reset);
            throw;
        }
    });
}

void QueryDataSet::prepareViewSettings() {
    m_filter = RecordFilter();
    if (m_filtered && !m_filterText.trimmed().isEmpty()) {
        QStringList names;
        std::vector<FieldType> types;
        for (const auto& f : m_fields) {
            names << f->fieldName();
            types.push_back(f->dataType());
        }
        m_filter = RecordFilter::compile(m_filterText, names, types);
    }
    // A sort text that no longer fits the fields is dropped.
    try {
        m_sortFields = parseSort(m_sortText);
    } catch (const DbError&) {
        m_sortText.clear();
        m_sortFields.clear();
    }
}

void QueryDataSet::loadFrom(RowSource& source, const TableInfo* info) {
    // A source turns a column into text at most once, so this ends.
    for (;;) {
        try {
            loadRows(source, info);
            return;
        } catch (const ColumnsRetyped&) {
        }
    }
}

void QueryDataSet::loadRows(RowSource& source, const TableInfo* info) {
    QList<ColumnInfo> columns = source.columns();
    // The row id read after the columns is no field.
    const bool rowId = !m_rowIdName.isEmpty() && !columns.isEmpty();
    if (rowId)
        columns.removeLast();
    else
        m_rowIdName.clear();
    // Where the engine keeps the declared column types (SQLite through ODBC), they decide the field types.
    if (info && m_connection->engine() == Engine::ODBC) {
        for (ColumnInfo& c : columns) {
            const int t = info->indexOf(c.name);
            if (t >= 0 && info->columns[t].type != FieldType::Unknown) {
                const TableColumn& col = info->columns[t];
                c.type = col.type == FieldType::AutoInc ? FieldType::Integer : col.type;
                c.size = col.size;
                c.precision = col.precision;
                c.scale = col.scale;
            }
        }
    }
    // The same columns again (a re-query): the Field objects stay, so pointers to them and their display
    // settings survive.
    bool same = static_cast<int>(m_fields.size()) == columns.size();
    for (int i = 0; same && i < columns.size(); ++i)
        same = m_fields[i]->m_name.compare(columns[i].name, Qt::CaseInsensitive) == 0;
    if (!same)
        m_fields.clear();
    std::vector<FieldType> types;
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
        f->m_baseColumn.clear();
        f->m_generated = false;
        if (c.autoIncrement && IsIntegerType(c.type))
            f->m_type = FieldType::AutoInc;
        types.push_back(f->m_type);
    }
    if (rowId)
        types.push_back(FieldType::LargeInt);
    m_store.reset(types);
    m_streamTotal = -1;
    m_streamBase = 0;
    const bool viewed = (m_filtered && !m_filterText.trimmed().isEmpty()) || !m_sortText.trimmed().isEmpty();
    const qint64 total = m_forwardOnly && !viewed ? source.rowCountHint() : -1;
    if (total > kStreamChunk) {
        source.readChunk(m_store, kStreamChunk);
        m_streamTotal = total;
    } else {
        while (source.readInto(m_store)) {
        }
    }
    m_natural.resize(m_store.rowCount());
    for (RowId r = 0; r < m_store.rowCount(); ++r)
        m_natural[r] = r;
    m_keyStore = std::make_unique<RowStore>();
    m_keyStore->reset(types);
    m_keyStore->appendRow();
}

QString QueryDataSet::readSql(const TableInfo* info) {
    m_rowIdName.clear();
    if (!info || info->rowIdName.isEmpty() || m_connection->engine() != Engine::SQLite)
        return m_sql;
    const BaseTableOf base = BaseTable(m_sql);
    if (base.columnsEnd < 0)
        return m_sql;
    // The row id comes last, after the columns asked for, and is kept out of the fields.
    m_rowIdName = info->rowIdName;
    return m_sql.left(base.columnsEnd) + QStringLiteral(", ") + m_rowIdName + m_sql.mid(base.columnsEnd);
}

std::optional<qint64> QueryDataSet::rowIdOf(RowId row) const {
    if (m_rowIdName.isEmpty() || m_store.isNull(row, fieldCount()))
        return std::nullopt;
    return m_store.intAt(row, fieldCount());
}

bool QueryDataSet::findsRowsByKey() const {
    return !m_primaryKey.isEmpty() || !m_rowIdName.isEmpty();
}

const TableInfo* QueryDataSet::baseTableInfo() const {
    if (m_connection->engine() == Engine::File)
        return nullptr;
    const BaseTableOf base = BaseTable(m_sql);
    QString table = base.name;
    if (table.isEmpty())
        return nullptr;
    if (!base.quoted && m_connection->dbms().contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
        table = table.toLower();
    try {
        return &m_connection->tableInfo(table);
    } catch (const DbError&) {
        return nullptr;
    }
}

void QueryDataSet::mapBaseTable(const TableInfo* info) {
    m_table.clear();
    m_primaryKey.clear();
    if (!info)
        return;
    bool any = false;
    for (auto& f : m_fields) {
        const int c = info->indexOf(f->m_name);
        if (c < 0 || (f->m_readOnly && f->m_type != FieldType::AutoInc))
            continue;
        const TableColumn& col = info->columns[c];
        f->m_baseColumn = col.name;
        f->m_generated = col.autoIncrement || col.hasDefault || col.readOnly;
        f->m_required = col.required && !col.hasDefault && !col.autoIncrement && !col.readOnly;
        f->m_readOnly = col.readOnly;
        if (col.autoIncrement && IsIntegerType(f->m_type))
            f->m_type = FieldType::AutoInc;
        any = true;
    }
    if (!any)
        return;
    m_table = info->name;
    for (const QString& k : info->primaryKey) {
        Field* f = findField(k);
        if (!f || !f->isWritable()) {
            m_primaryKey.clear();
            break;
        }
        m_primaryKey << f->m_name;
    }
}

void QueryDataSet::close() {
    if (m_state == DataSetState::Inactive)
        return;
    // Waiting inserts are written first; rows the table refuses are reported once the dataset is closed.
    std::exception_ptr refused;
    try {
        flushAppends();
    } catch (const std::exception&) {
        refused = std::current_exception();
    }
    m_pending = {};
    m_stream.reset();
    m_streamTotal = -1;
    m_streamBase = 0;
    notify(DataEvent::AboutToReset);
    m_state = DataSetState::Inactive;
    m_fields.clear();
    m_store.reset({});
    m_natural.clear();
    m_view.clear();
    m_buffer.clear();
    m_assigned.clear();
    m_pos = -1;
    m_bof = m_eof = true;
    m_filter = RecordFilter();
    m_sortFields.clear();
    dropIndexes();
    m_table.clear();
    m_primaryKey.clear();
    m_rowIdName.clear();
    notify(DataEvent::Reset);
    if (refused)
        std::rethrow_exception(refused);
}

Field* QueryDataSet::findField(const QString& name) const {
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
    for (const QString& part : names.split(u';', Qt::SkipEmptyParts)) {
        const QString name = Unquote(part.trimmed());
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
    return m_pos >= 0 && m_pos < static_cast<int>(m_view.size()) ? m_view[m_pos] : kNoRow;
}

void QueryDataSet::setPosition(int pos) {
    m_pos = m_view.empty() ? -1 : std::clamp(pos, 0, static_cast<int>(m_view.size()) - 1);
    notify(DataEvent::Scrolled, m_pos);
}

bool QueryDataSet::readNextChunk() {
    const auto held = static_cast<qint64>(m_store.rowCount());
    if (!m_stream || m_streamBase + held >= m_streamTotal)
        return false;
    if (m_beforeRelease)
        m_beforeRelease();
    notify(DataEvent::AboutToReset);
    m_store.clearRows();
    dropIndexes();
    m_streamBase += held;
    const qint64 n = m_stream->readChunk(m_store, kStreamChunk);
    if (n <= 0)
        throw DbError(
            QStringLiteral("The source ended after %1 of its %2 rows.").arg(m_streamBase).arg(m_streamTotal));
    m_natural.resize(static_cast<std::size_t>(n));
    for (RowId r = 0; r < m_natural.size(); ++r)
        m_natural[r] = r;
    m_view = m_natural;
    m_positionsValid = false;
    if (m_streamBase + n >= m_streamTotal)
        m_stream.reset();
    notify(DataEvent::Reset);
    return true;
}

void QueryDataSet::readWholeResult() {
    if (!streaming())
        return;
    const qint64 at = m_pos < 0 ? -1 : m_streamBase + m_pos;
    const bool forwardOnly = m_forwardOnly;
    m_forwardOnly = false;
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
    setPosition(static_cast<int>(m_view.size()) - 1);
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
        const int held = static_cast<int>(m_view.size());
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
    const int last = static_cast<int>(m_view.size()) - 1;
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
    setPosition(recNo - 1);
}

Bookmark QueryDataSet::bookmark() const {
    const RowId r = m_state == DataSetState::Insert ? kNoRow : currentRow();
    return r == kNoRow ? Bookmark() : Bookmark{static_cast<qint64>(r) + m_streamBase};
}

Bookmark QueryDataSet::bookmarkAt(int position) const {
    if (position < 0 || position >= static_cast<int>(m_view.size()))
        return {};
    return Bookmark{static_cast<qint64>(m_view[position]) + m_streamBase};
}

void QueryDataSet::ensurePositions() const {
    if (m_positionsValid && m_positions.size() == m_store.rowCount())
        return;
    m_positions.assign(m_store.rowCount(), -1);
    for (std::size_t i = 0; i < m_view.size(); ++i)
        m_positions[m_view[i]] = static_cast<std::int32_t>(i);
    m_positionsValid = true;
}

bool QueryDataSet::bookmarkValid(const Bookmark& bookmark) const {
    const qint64 row = bookmark.row - m_streamBase;
    if (m_state == DataSetState::Inactive || bookmark.isNull() || row < 0 || row >= m_store.rowCount())
        return false;
    ensurePositions();
    return m_positions[static_cast<RowId>(row)] >= 0;
}

void QueryDataSet::gotoBookmark(const Bookmark& bookmark) {
    ensureActive();
    ensureBrowse();
    if (streaming() && !bookmarkValid(bookmark))
        readWholeResult();
    if (!bookmarkValid(bookmark))
        throw DbError(QStringLiteral("The record of the bookmark is not available."));
    m_bof = m_eof = false;
    setPosition(m_positions[static_cast<RowId>(bookmark.row - m_streamBase)]);
}

int QueryDataSet::compareBookmarks(const Bookmark& a, const Bookmark& b) const {
    return a.row < b.row ? -1 : a.row > b.row ? 1 : 0;
}

bool QueryDataSet::canModify() const {
    if (m_state == DataSetState::Inactive || m_table.isEmpty() || !m_connection)
        return false;
    return std::any_of(m_fields.begin(), m_fields.end(), [](const auto& f) { return f->isWritable(); });
}

void QueryDataSet::edit() {
    ensureActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    const RowId before = currentRow();
    flushAppends();
    if (currentRow() != before)
        throw DbError(QStringLiteral("Cannot edit: the record could not be written to the table."));
    if (m_view.empty())
        throw DbError(QStringLiteral("Cannot edit: the dataset is empty."));
    if (!canModify())
        throw DbError(QStringLiteral("Cannot modify a read-only dataset."));
    const RowId r = currentRow();
    m_buffer.clear();
    for (int i = 0; i < fieldCount(); ++i)
        m_buffer.append(m_store.value(r, i));
    m_assigned.assign(m_fields.size(), false);
    m_state = DataSetState::Edit;
    notify(DataEvent::StateChanged, m_pos);
}

void QueryDataSet::append() {
    ensureActive();
    ensureBrowse();
    if (!canModify())
        throw DbError(QStringLiteral("Cannot modify a read-only dataset."));
    if (m_buffer.size() == fieldCount()) {
        for (QVariant& v : m_buffer)
            v = QVariant();
    } else {
        m_buffer = QVariantList(fieldCount());
    }
    m_refs.assign(m_fields.size(), CellRef());
    m_assigned.assign(m_fields.size(), false);
    m_appending = true;
    m_posBeforeInsert = m_pos;
    m_insertPos = static_cast<int>(m_view.size());
    m_state = DataSetState::Insert;
    notify(DataEvent::StateChanged, m_insertPos);
}

void QueryDataSet::insert() {
    append();
    m_appending = false;
    m_insertPos = std::max(m_posBeforeInsert, 0);
}

void QueryDataSet::cancel() {
    if (m_state == DataSetState::Edit) {
        m_state = DataSetState::Browse;
        m_buffer.clear();
        notify(DataEvent::RecordChanged, m_pos);
        notify(DataEvent::StateChanged, m_pos);
    } else if (m_state == DataSetState::Insert) {
        m_state = DataSetState::Browse;
        m_buffer.clear();
        m_refs.clear();
        m_pos = m_view.empty() ? -1 : std::clamp(m_posBeforeInsert, 0, static_cast<int>(m_view.size()) - 1);
        notify(DataEvent::StateChanged, m_pos);
    }
}

QVariant QueryDataSet::fieldValue(int field) const {
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        if (field >= 0 && field < static_cast<int>(m_refs.size()) && m_refs[field].store)
            return m_refs[field].store->value(m_refs[field].row, m_refs[field].col);
        return m_buffer.value(field);
    }
    const RowId r = currentRow();
    return r == kNoRow ? QVariant() : m_store.value(r, field);
}

bool QueryDataSet::fieldIsNull(int field) const {
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return field < 0 || field >= fieldCount() || !bufferHasValue(field);
    const RowId r = currentRow();
    return r == kNoRow || field < 0 || field >= fieldCount() || m_store.isNull(r, field);
}

qsizetype QueryDataSet::fieldTextBytes(int field) const {
    const RowId r = currentRow();
    if (m_state != DataSetState::Browse || r == kNoRow || field < 0 || field >= fieldCount() ||
        m_store.storage(field) != Storage::Text || m_fields[field]->dataType() == FieldType::FMTBcd)
        return -1;
    return m_store.isNull(r, field) ? 0 : static_cast<qsizetype>(m_store.rawAt(r, field).second);
}

QVariant QueryDataSet::valueAt(int position, int field) const {
    if (position < 0 || position >= static_cast<int>(m_view.size()) || field < 0 || field >= fieldCount())
        return {};
    if (m_state == DataSetState::Edit && position == m_pos)
        return m_buffer.value(field);
    return m_store.value(m_view[position], field);
}

std::optional<QByteArrayView> QueryDataSet::rawTextAt(int position, int field) const {
    if (position < 0 || position >= static_cast<int>(m_view.size()) || field < 0 || field >= fieldCount() ||
        (m_state == DataSetState::Edit && position == m_pos) || m_store.storage(field) != Storage::Text)
        return std::nullopt;
    const RowId row = m_view[position];
    if (m_store.isNull(row, field))
        return std::nullopt;
    const auto [data, size] = m_store.rawAt(row, field);
    return QByteArrayView(data, static_cast<qsizetype>(size));
}

void QueryDataSet::setFieldValue(int field, const QVariant& value) {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw DbError(QStringLiteral("The dataset is not in edit or insert mode."));
    Field& f = *m_fields.at(field);
    if (f.readOnly())
        throw DbError(QStringLiteral("Field \"%1\" cannot be modified.").arg(f.fieldName()));
    if (field < static_cast<int>(m_refs.size()))
        m_refs[field] = CellRef();
    // The value is converted to the field's kind here, so a wrong value fails when it is assigned.
    m_buffer[field] = convertedValue(field, value);
    m_assigned[field] = true;
    notify(DataEvent::RecordChanged, m_state == DataSetState::Insert ? m_insertPos : m_pos);
}

QVariant QueryDataSet::convertedValue(int field, const QVariant& value) const {
    const Field& f = *m_fields.at(field);
    // A value that already has the field's kind is taken as it is.
    if (HasStoredKind(value, f.dataType()))
        return value;
    m_keyStore->recycleArena();
    try {
        m_keyStore->setValue(0, field, value);
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("Field \"%1\": %2").arg(f.fieldName(), e.message()));
    }
    return m_keyStore->value(0, field);
}

void QueryDataSet::copyFieldValue(int field, const QueryDataSet& source, int sourceField) {
    const RowId r = source.currentRow();
    const Field& f = *m_fields.at(field);
    if (m_state != DataSetState::Insert || source.m_state != DataSetState::Browse || r == kNoRow ||
        f.readOnly() || !StoredAlike(f.dataType(), source.m_fields.at(sourceField)->dataType()) ||
        source.m_store.isNull(r, sourceField)) {
        setFieldValue(field, source.fieldValue(sourceField));
        return;
    }
    m_buffer[field] = QVariant();
    m_refs[field] = CellRef{&source.m_store, r, sourceField};
    m_assigned[field] = true;
    notify(DataEvent::RecordChanged, m_insertPos);
}

void QueryDataSet::assignField(int field, const Field& source) {
    if (const auto* sourceSet = dynamic_cast<const QueryDataSet*>(source.dataSet()))
        copyFieldValue(field, *sourceSet, source.index());
    else
        setFieldValue(field, source.value());
}

bool QueryDataSet::fieldHoldsStoredValueOf(int field, const Field& source) const {
    const auto* sourceSet = dynamic_cast<const QueryDataSet*>(source.dataSet());
    return sourceSet && holdsStoredValueOf(field, *sourceSet, source.index());
}

bool QueryDataSet::holdsStoredValueOf(int field, const QueryDataSet& source, int sourceField) const {
    const RowId r = currentRow();
    const RowId sr = source.currentRow();
    if (m_state != DataSetState::Browse || source.m_state != DataSetState::Browse || r == kNoRow ||
        sr == kNoRow || field < 0 || field >= fieldCount() || sourceField < 0 ||
        sourceField >= source.fieldCount() || m_store.isNull(r, field) ||
        source.m_store.isNull(sr, sourceField))
        return false;
    // A date-time goes into a text column as its wall-clock text: the text held is compared with that.
    if (source.m_store.storage(sourceField) == Storage::DateTime && m_store.storage(field) == Storage::Text &&
        m_fields[field]->dataType() != FieldType::FMTBcd) {
        char text[24];
        const int size = StoredWallClockUtf8(source.m_store.intAt(sr, sourceField), text);
        const auto [held, heldSize] = m_store.rawAt(r, field);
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
        return !std::isnan(a) && std::memcmp(&a, &b, sizeof a) == 0;
    }
    case Storage::Text:
    case Storage::Bytes: {
        const auto [a, aSize] = m_store.rawAt(r, field);
        const auto [b, bSize] = source.m_store.rawAt(sr, sourceField);
        return aSize == bSize && (aSize == 0 || std::memcmp(a, b, aSize) == 0);
    }
    }
    return false;
}

void QueryDataSet::resolveRefs() {
    for (std::size_t i = 0; i < m_refs.size(); ++i) {
        if (m_refs[i].store)
            m_buffer[static_cast<int>(i)] = m_refs[i].store->value(m_refs[i].row, m_refs[i].col);
    }
    m_refs.clear();
}

void QueryDataSet::post() {
    if (m_state == DataSetState::Edit)
        postEdit();
    else if (m_state == DataSetState::Insert)
        postInsert();
}

void QueryDataSet::rereadInserted(Statement& insert) {
    // Without RETURNING: the generated key from the engine, then the other columns the insert left to the
    // table's defaults, read back by the primary key.
    std::vector<int> missing;
    for (const auto& f : m_fields) {
        if (!f->isWritable() || insertsValue(*f) || !f->m_generated)
            continue;
        if (f->dataType() == FieldType::AutoInc) {
            QVariant id = insert.lastInsertId();
            if (!id.isValid())
                id = m_connection->lastGeneratedId();
            if (id.isValid())
                m_buffer[f->index()] = QVariant(id.toLongLong());
        } else {
            missing.push_back(f->index());
        }
    }
    if (missing.empty() || m_primaryKey.isEmpty())
        return;
    std::vector<int> keys;
    for (const QString& k : m_primaryKey) {
        const int i = findField(k)->index();
        if (!m_buffer[i].isValid())
            return;
        keys.push_back(i);
    }
    Connection& con = *m_connection;
    QByteArray shape("R");
    for (int i : missing)
        shape += QByteArray::number(i) + ',';
    Statement& sel = con.statement(shape + m_table.toUtf8(), [&] {
        QStringList cols, where;
        for (int i : missing)
            cols << con.quote(m_fields[i]->m_baseColumn);
        for (int i : keys)
            where << con.quote(m_fields[i]->m_baseColumn) + QStringLiteral(" = ?");
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3")
            .arg(cols.join(u','), con.quote(m_table), where.join(QStringLiteral(" AND ")));
    });
    for (std::size_t k = 0; k < keys.size(); ++k)
        sel.bind(static_cast<int>(k), m_buffer[keys[k]], m_fields[keys[k]]->dataType());
    sel.execute();
    QVariantList back;
    if (!sel.returnedRow(back))
        return;
    for (int k = 0; k < back.size() && k < static_cast<int>(missing.size()); ++k)
        storeInBuffer(missing[k], back[k]);
}

void QueryDataSet::storeInBuffer(int field, const QVariant& value) {
    try {
        m_keyStore->recycleArena();
        m_keyStore->setValue(0, field, value);
        m_buffer[field] = m_keyStore->value(0, field);
    } catch (const DbError&) {
        m_buffer[field] = value;
    }
}

bool QueryDataSet::insertsValue(const Field& f) const {
    // A generated key given as null is left to the engine, as when it is not given.
    return m_assigned[f.index()] && !(f.dataType() == FieldType::AutoInc && !bufferHasValue(f.index()));
}

void QueryDataSet::postInsert() {
    for (const auto& f : m_fields) {
        if (f->required() && f->isWritable() && !bufferHasValue(f->index()))
            throw DbError(QStringLiteral("Field \"%1\" must have a value.").arg(f->fieldName()));
    }
    Connection& con = *m_connection;
    if (!con.supportsReturning())
        resolveRefs(); // the record is read back by its key
    // Kept between posts: an import posts a million records of one shape.
    std::vector<int>& cols = m_insertCols;
    std::vector<int>& returning = m_insertReturning;
    QByteArray& shape = m_insertShape;
    cols.clear();
    returning.clear();
    shape.resize(0);
    shape += 'I';
    bool readBack = false;
    for (const auto& f : m_fields) {
        if (!f->isWritable())
            continue;
        const bool assigned = insertsValue(*f);
        if (assigned)
            cols.push_back(f->index());
        else if (con.supportsReturning() && f->m_generated)
            returning.push_back(f->index());
        readBack = readBack || (!assigned && f->m_generated);
        shape += assigned ? 'a' : f->m_generated ? 'r' : '-';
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
    if (!batched || (!m_pending.rows.empty() && m_pending.shape != shape))
        flushAppends();
    Statement* written = nullptr;
    if (!batched) {
        if (m_tableKeyOf != m_table) {
            m_tableKeyOf = m_table;
            m_tableKey = m_table.toUtf8();
        }
        shape += '|';
        shape += m_tableKey;
        Statement& st = con.statement(shape, [&] { return insertSql(cols, returning); });
        for (std::size_t k = 0; k < cols.size(); ++k) {
            const int c = cols[k];
            if (c < static_cast<int>(m_refs.size()) && m_refs[c].store)
                st.bindCell(static_cast<int>(k), *m_refs[c].store, m_refs[c].row, m_refs[c].col,
                            m_fields[c]->dataType());
            else
                st.bind(static_cast<int>(k), m_buffer[c], m_fields[c]->dataType());
        }
        QVariantList back;
        con.runAtomic(false, [&] {
            st.execute();
            st.returnedRow(back);
        });
        for (int k = 0; k < back.size() && k < static_cast<int>(returning.size()); ++k)
            storeInBuffer(returning[k], back[k]);
        written = &st;
    }
    if (written && !con.supportsReturning())
        rereadInserted(*written);
    const RowId row = m_store.appendRow();
    for (int i = 0; i < fieldCount(); ++i) {
        if (i < static_cast<int>(m_refs.size()) && m_refs[i].store)
            m_store.copyCell(row, i, *m_refs[i].store, m_refs[i].row, m_refs[i].col);
        else if (m_buffer[i].isValid())
            m_store.setValue(row, i, m_buffer[i]);
    }
    if (written && !m_rowIdName.isEmpty()) {
        const QVariant id = written->lastInsertId();
        if (id.isValid())
            m_store.setInt(row, fieldCount(), id.toLongLong());
    }
    const int pos = std::clamp(m_insertPos, 0, static_cast<int>(m_view.size()));
    if (m_appending || m_view.empty() || pos >= static_cast<int>(m_view.size())) {
        m_natural.push_back(row);
    } else {
        const auto at = std::find(m_natural.begin(), m_natural.end(), m_view[pos]);
        m_natural.insert(at, row);
    }
    m_state = DataSetState::Browse;
    m_refs.clear(); // m_buffer keeps its places for the next record
    notify(DataEvent::AboutToInsert, pos);
    if (pos == static_cast<int>(m_view.size())) {
        m_view.push_back(row);
        if (m_positionsValid) {
            m_positions.push_back(pos);
        }
    } else {
        m_view.insert(m_view.begin() + pos, row);
        m_positionsValid = false;
    }
    m_pos = pos;
    m_bof = m_eof = false;
    indexAdd(row);
    notify(DataEvent::Inserted, pos);
    notify(DataEvent::StateChanged, pos);
    if (batched) {
        m_pending.rows.push_back(row);
        m_pending.columns = cols;
        m_pending.shape = shape;
        if (m_pending.rows.size() >= kAppendBatch)
            flushAppends();
    }
}

QString QueryDataSet::insertSql(const std::vector<int>& columns, const std::vector<int>& returning) const {
    const Connection& con = *m_connection;
    QStringList names, marks, ret;
    for (int i : columns) {
        names << con.quote(m_fields[i]->m_baseColumn);
        marks << QStringLiteral("?");
    }
    for (int i : returning)
        ret << con.quote(m_fields[i]->m_baseColumn);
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

void QueryDataSet::setBatchedAppends(bool on, AppendErrorHandler onError) {
    if (!on)
        flushAppends();
    m_batchAppends = false;
    if (on && m_connection && m_connection->isConnected()) {
        if (m_connection->engine() == Engine::PostgreSQL)
            m_batchAppends = PgCopy::Available(m_connection->database());
        else if (m_connection->engine() == Engine::MySQL && !m_table.isEmpty())
            m_batchAppends = m_connection->undoesFailedStatements(m_table);
    }
    m_appendError = on ? std::move(onError) : AppendErrorHandler();
}

void QueryDataSet::insertMany(const PendingAppends& batch, std::size_t first, std::size_t count) {
    Connection& con = *m_connection;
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

void QueryDataSet::insertOneByOne(const PendingAppends& batch, std::size_t first, std::size_t count,
                                  std::optional<DbError>& firstError) {
    for (std::size_t k = first; k < first + count; ++k) {
        const RowId row = batch.rows[k];
        try {
            insertStored(row, batch.columns, batch.shape);
        } catch (const DbConnectionError&) {
            for (std::size_t rest = k; rest < batch.rows.size(); ++rest)
                removeLocally(batch.rows[rest]);
            throw;
        } catch (const std::exception& e) {
            if (m_appendError) {
                const auto at = std::find(m_view.begin(), m_view.end(), row);
                if (at != m_view.end())
                    setPosition(static_cast<int>(at - m_view.begin()));
                m_appendError(static_cast<int>(k), e);
            } else if (!firstError) {
                firstError.emplace(QString::fromUtf8(e.what()));
            }
            removeLocally(row);
        }
    }
}

void QueryDataSet::insertStored(RowId row, const std::vector<int>& columns, const QByteArray& shape) {
    Connection& con = *m_connection;
    Statement& st = con.statement(shape + m_table.toUtf8(), [&] { return insertSql(columns, {}); });
    for (std::size_t k = 0; k < columns.size(); ++k)
        st.bind(static_cast<int>(k), m_store.value(row, columns[k]), m_fields[columns[k]]->dataType());
    con.runAtomic(false, [&] { st.execute(); });
}

void QueryDataSet::flushAppends() {
    if (m_pending.rows.empty())
        return;
    const PendingAppends batch = std::exchange(m_pending, {});
    const RowId current = currentRow();
    auto restore = qScopeGuard([&] {
        if (current == kNoRow || currentRow() == current)
            return;
        const auto at = std::find(m_view.begin(), m_view.end(), current);
        if (at != m_view.end())
            setPosition(static_cast<int>(at - m_view.begin()));
    });
    Connection& con = *m_connection;
    std::optional<DbError> firstError;
    if (con.engine() == Engine::MySQL) {
        // Multi-row INSERTs; the table undoes a failed one whole, whose rows are then written one by one.
        const std::size_t per = std::max<std::size_t>(1, kValuesPerInsert / batch.columns.size());
        for (std::size_t at = 0; at < batch.rows.size(); at += per) {
            const std::size_t count = std::min(per, batch.rows.size() - at);
            try {
                insertMany(batch, at, count);
                continue;
            } catch (const DbConnectionError&) {
                for (std::size_t rest = at; rest < batch.rows.size(); ++rest)
                    removeLocally(batch.rows[rest]);
                throw;
            } catch (const DbError&) {
            }
            insertOneByOne(batch, at, count, firstError);
        }
        if (firstError)
            throw *firstError;
        return;
    }
    QStringList names;
    std::vector<FieldType> types;
    for (int i : batch.columns) {
        names << con.quote(m_fields[i]->m_baseColumn);
        types.push_back(m_fields[i]->dataType());
    }
    PgCopy copy(con.database(), con.quote(m_table), names);
    std::vector<QVariant> values(batch.columns.size());
    // The rows are made a part at a time while the server takes in the parts sent.
    std::size_t next = 0;
    const auto addPart = [&] {
        const std::size_t end = std::min(batch.rows.size(), next + kCopyPart);
        const bool any = next < end;
        for (; next < end; ++next) {
            for (std::size_t k = 0; k < values.size(); ++k)
                values[k] = m_store.value(batch.rows[next], batch.columns[k]);
            copy.addRow(values, types);
        }
        return any;
    };
    // A lost connection or a database that takes no writes ends the batch: the waiting rows are let go.
    auto dropAll = [&] {
        for (RowId row : batch.rows)
            removeLocally(row);
    };
    try {
        con.runAtomic(true, [&] { copy.send(con.watchdog(), con.commandTimeout(), addPart); });
        return;
    } catch (const DbConnectionError&) {
        dropAll();
        throw;
    } catch (const DbError&) {
        // One refused row fails the whole batch: the rows are written one by one to find it.
    }
    insertOneByOne(batch, 0, batch.rows.size(), firstError);
    if (firstError)
        throw *firstError;
}

void QueryDataSet::discardAppends() {
    const PendingAppends batch = std::exchange(m_pending, {});
    for (RowId row : batch.rows)
        removeLocally(row);
}

void QueryDataSet::removeLocally(RowId row) {
    const auto at = std::find(m_view.begin(), m_view.end(), row);
    const int pos = at == m_view.end() ? -1 : static_cast<int>(at - m_view.begin());
    if (pos >= 0)
        notify(DataEvent::AboutToRemove, pos);
    indexRemove(row);
    if (pos >= 0)
        m_view.erase(at);
    m_natural.erase(std::find(m_natural.begin(), m_natural.end(), row));
    m_positionsValid = false;
    if (pos >= 0 && m_pos > pos)
        --m_pos;
    m_pos = m_view.empty() ? -1 : std::min(std::max(m_pos, 0), static_cast<int>(m_view.size()) - 1);
    m_bof = m_eof = m_view.empty();
    if (pos >= 0)
        notify(DataEvent::Removed, pos);
    notify(DataEvent::Scrolled, m_pos);
}

std::vector<int> QueryDataSet::keyFieldsFor(const std::vector<int>& changed, bool byRowId) const {
    std::vector<int> keys;
    if (!m_primaryKey.isEmpty() || byRowId) {
        for (const QString& k : m_primaryKey)
            keys.push_back(findField(k)->index());
        // The former values of the changed fields too, so that a change made elsewhere is not overwritten.
        for (int c : changed) {
            if (std::find(keys.begin(), keys.end(), c) == keys.end() &&
                StorageOf(m_fields[c]->dataType()) != Storage::Bytes &&
                m_fields[c]->dataType() != FieldType::Single)
                keys.push_back(c);
        }
        return keys;
    }
    for (const auto& f : m_fields) {
        if (f->isWritable() && StorageOf(f->dataType()) != Storage::Bytes &&
            f->dataType() != FieldType::Single)
            keys.push_back(f->index());
    }
    return keys;
}

QString QueryDataSet::whereClause(RowId row, const std::vector<int>& fields, QVariantList& params,
                                  QByteArray& shape) const {
    QStringList parts;
    for (int i : fields) {
        const QString col = m_connection->quote(m_fields[i]->m_baseColumn);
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

QString QueryDataSet::rowIdWhere(std::optional<qint64> rowId, const QString& where, QVariantList& params,
                                 QByteArray& shape) const {
    if (!rowId)
        return where;
    params.prepend(QVariant(*rowId));
    shape += 'R';
    const QString term = m_rowIdName + QStringLiteral(" = ?");
    return where.isEmpty() ? term : term + QStringLiteral(" AND ") + where;
}

void QueryDataSet::postEdit() {
    const RowId row = currentRow();
    std::vector<int> changed;
    for (const auto& f : m_fields) {
        const int i = f->index();
        if (m_assigned[i] && f->isWritable() && m_buffer[i] != m_store.value(row, i))
            changed.push_back(i);
    }
    if (changed.empty()) {
        m_state = DataSetState::Browse;
        m_buffer.clear();
        notify(DataEvent::StateChanged, m_pos);
        return;
    }
    for (int i : changed) {
        if (m_fields[i]->required() && !m_buffer[i].isValid())
            throw DbError(QStringLiteral("Field \"%1\" must have a value.").arg(m_fields[i]->fieldName()));
    }
    Connection& con = *m_connection;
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
    Statement& st = con.statement(shape + m_table.toUtf8(), [&] {
        QStringList sets;
        for (int i : changed)
            sets << con.quote(m_fields[i]->m_baseColumn) + QStringLiteral(" = ?");
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(con.quote(m_table), sets.join(u','), where);
    });
    int k = 0;
    for (int i : changed)
        st.bind(k++, m_buffer[i], m_fields[i]->dataType());
    for (int p = 0; p < whereParams.size(); ++p)
        st.bind(k++, whereParams[p], FieldType::Unknown);
    con.runAtomic(!findsRowsByKey(),
                  [&] { checkOneRow(st.execute(), QStringLiteral("the update would change %1 rows.")); });
    indexRemove(row);
    for (int i : changed)
        m_store.setValue(row, i, m_buffer[i]);
    indexAdd(row);
    m_state = DataSetState::Browse;
    m_buffer.clear();
    notify(DataEvent::RecordChanged, m_pos);
    notify(DataEvent::StateChanged, m_pos);
}

void QueryDataSet::checkOneRow(qint64 rows, const QString& tooMany) const {
    if (rows == 0)
        throw DbError(QStringLiteral("The record was not found in table \"%1\": it was changed or deleted by "
                                     "another user.")
                          .arg(m_table));
    if (rows > 1)
        throw DbError(
            QStringLiteral("The record is not unique in table \"%1\": %2").arg(m_table, tooMany.arg(rows)));
}

void QueryDataSet::deleteRecord() {
    ensureActive();
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (m_state == DataSetState::Edit)
        cancel();
    const RowId before = currentRow();
    flushAppends();
    if (currentRow() != before)
        throw DbError(QStringLiteral("Cannot delete: the record could not be written to the table."));
    if (m_view.empty())
        throw DbError(QStringLiteral("Cannot delete: the dataset is empty."));
    if (!canModify())
        throw DbError(QStringLiteral("Cannot modify a read-only dataset."));
    const RowId row = currentRow();
    Connection& con = *m_connection;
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
    removeLocally(row);
}

void QueryDataSet::setFilter(const QString& text) {
    if (m_state != DataSetState::Inactive && m_filtered) {
        if (!text.trimmed().isEmpty())
            readWholeResult();
        QStringList names;
        std::vector<FieldType> types;
        for (const auto& f : m_fields) {
            names << f->fieldName();
            types.push_back(f->dataType());
        }
        RecordFilter compiled = RecordFilter::compile(text, names, types);
        ensureBrowse();
        m_filterText = text;
        m_filter = std::move(compiled);
        rebuildView(currentRow());
        return;
    }
    m_filterText = text;
}

void QueryDataSet::setFiltered(bool on) {
    if (on == m_filtered)
        return;
    if (on && !m_filterText.trimmed().isEmpty())
        readWholeResult();
    if (m_state == DataSetState::Inactive) {
        m_filtered = on;
        return;
    }
    if (on) {
        m_filtered = true;
        try {
            setFilter(m_filterText);
        } catch (...) {
            m_filtered = false;
            throw;
        }
        return;
    }
    ensureBrowse();
    m_filtered = false;
    m_filter = RecordFilter();
    rebuildView(currentRow());
}

void QueryDataSet::setFilterOptions(const FilterOptions& options) {
    m_filterOptions = options;
    if (m_state != DataSetState::Inactive && m_filtered) {
        readWholeResult();
        ensureBrowse();
        rebuildView(currentRow());
    }
}

std::vector<std::pair<int, bool>> QueryDataSet::parseSort(const QString& text) const {
    std::vector<std::pair<int, bool>> fields;
    for (QString part : text.split(u',', Qt::SkipEmptyParts)) {
        part = part.trimmed();
        bool desc = false;
        static const QRegularExpression dir(QStringLiteral(R"(\s+(ASC|DESC)$)"),
                                            QRegularExpression::CaseInsensitiveOption);
        const auto m = dir.match(part);
        if (m.hasMatch()) {
            desc = m.captured(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
            part = part.left(m.capturedStart()).trimmed();
        }
        const QString name = Unquote(part);
        Field* f = findField(name);
        if (!f)
            throw DbError(QStringLiteral("Cannot sort: field \"%1\" not found.").arg(name));
        if (!IsOrderableType(f->dataType()))
            throw DbError(QStringLiteral("Cannot sort by field \"%1\" of type %2.")
                              .arg(name, FieldTypeName(f->dataType())));
        fields.emplace_back(f->index(), desc);
    }
    return fields;
}

void QueryDataSet::setSort(const QString& text) {
    if (!text.trimmed().isEmpty())
        readWholeResult();
    if (m_state == DataSetState::Inactive) {
        m_sortText = text;
        return;
    }
    std::vector<std::pair<int, bool>> fields = parseSort(text);
    ensureBrowse();
    m_sortText = text;
    m_sortFields = std::move(fields);
    rebuildView(currentRow());
}

void QueryDataSet::rebuildView(RowId keep) {
    notify(DataEvent::AboutToReset);
    m_view.clear();
    const bool filtering = m_filtered && !m_filterText.trimmed().isEmpty();
    if (filtering) {
        for (RowId r : m_natural) {
            if (m_filter.matches(m_store, r, m_filterOptions))
                m_view.push_back(r);
        }
    } else {
        m_view = m_natural;
    }
    if (!m_sortFields.empty()) {
        // Text keys are decoded once and compared without regard to case; ties keep the natural order.
        std::vector<std::vector<QString>> texts(m_sortFields.size());
        std::vector<std::vector<double>> decimals(m_sortFields.size());
        for (std::size_t k = 0; k < m_sortFields.size(); ++k) {
            const int c = m_sortFields[k].first;
            if (m_store.type(c) == FieldType::FMTBcd) {
                decimals[k].resize(m_store.rowCount());
                for (RowId r : m_view) {
                    if (!m_store.isNull(r, c))
                        decimals[k][r] = m_store.textAt(r, c).toDouble();
                }
                continue;
            }
            if (m_store.storage(c) != Storage::Text)
                continue;
            texts[k].resize(m_store.rowCount());
            for (RowId r : m_view) {
                if (!m_store.isNull(r, c))
                    texts[k][r] = m_store.textAt(r, c);
            }
        }
        std::stable_sort(m_view.begin(), m_view.end(), [&](RowId a, RowId b) {
            for (std::size_t k = 0; k < m_sortFields.size(); ++k) {
                const int c = m_sortFields[k].first;
                const bool desc = m_sortFields[k].second;
                const bool na = m_store.isNull(a, c), nb = m_store.isNull(b, c);
                int r = 0;
                if (na || nb) {
                    r = na == nb ? 0 : na ? -1 : 1;
                } else {
                    switch (m_store.storage(c)) {
                    case Storage::Float: {
                        const double x = m_store.floatAt(a, c), y = m_store.floatAt(b, c);
                        r = x < y ? -1 : x > y ? 1 : 0;
                        break;
                    }
                    case Storage::Text:
                        if (!decimals[k].empty()) {
                            const double x = decimals[k][a], y = decimals[k][b];
                            r = x < y ? -1 : x > y ? 1 : 0;
                        } else {
                            r = texts[k][a].compare(texts[k][b], Qt::CaseInsensitive);
                        }
                        break;
                    default: {
                        const auto x = m_store.intAt(a, c), y = m_store.intAt(b, c);
                        r = x < y ? -1 : x > y ? 1 : 0;
                    }
                    }
                }
                if (r != 0)
                    return desc ? r > 0 : r < 0;
            }
            return false;
        });
    }
    m_positionsValid = false;
    int pos = m_view.empty() ? -1 : 0;
    if (keep != kNoRow) {
        ensurePositions();
        if (keep < m_positions.size() && m_positions[keep] >= 0)
            pos = m_positions[keep];
    }
    m_pos = pos;
    m_bof = m_view.empty() || pos == 0;
    m_eof = m_view.empty();
    notify(DataEvent::Reset);
    notify(DataEvent::Scrolled, m_pos);
}

void QueryDataSet::dropIndexes() {
    m_indexes.clear();
    m_locateFields.clear();
    m_locateColumns.clear();
    m_positionsValid = false;
}

void QueryDataSet::indexRemove(RowId row) {
    for (auto& idx : m_indexes)
        idx->remove(row);
}

void QueryDataSet::indexAdd(RowId row) {
    for (auto& idx : m_indexes)
        idx->add(m_store, row);
}

bool QueryDataSet::locate(const QString& keyFields, const QVariantList& values,
                          const LocateOptions& options) {
    readWholeResult();
    ensureActive();
    ensureBrowse();
    // The same field list as the last time is the common case (one locate per imported record).
    if (keyFields != m_locateFields || m_locateColumns.empty()) {
        m_locateColumns = fieldIndexes(keyFields, "locate");
        m_locateFields = keyFields;
    }
    const std::vector<int>& cols = m_locateColumns;
    if (static_cast<std::size_t>(values.size()) != cols.size())
        throw DbError(QStringLiteral("Locate: %1 fields but %2 values.").arg(cols.size()).arg(values.size()));
    m_keyStore->recycleArena();
    try {
        for (std::size_t k = 0; k < cols.size(); ++k)
            m_keyStore->setValue(0, cols[k], values[static_cast<int>(k)]);
    } catch (const DbError&) {
        return false;
    }
    int found = -1;
    if (options.partialKey) {
        const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        for (std::size_t p = 0; p < m_view.size() && found < 0; ++p) {
            const RowId r = m_view[p];
            bool all = true;
            for (int c : cols) {
                const bool nk = m_keyStore->isNull(0, c);
                if (nk || m_store.isNull(r, c)) {
                    all = nk && m_store.isNull(r, c);
                } else if (m_store.storage(c) == Storage::Text) {
                    all = m_store.textAt(r, c).startsWith(m_keyStore->textAt(0, c), cs);
                } else {
                    all = m_store.value(r, c) == m_keyStore->value(0, c);
                }
                if (!all)
                    break;
            }
            if (all)
                found = static_cast<int>(p);
        }
    } else {
        LocateIndex* index = nullptr;
        for (auto& idx : m_indexes) {
            if (idx->columns() == cols && idx->caseInsensitive() == options.caseInsensitive)
                index = idx.get();
        }
        if (!index) {
            m_indexes.push_back(std::make_unique<LocateIndex>(cols, options.caseInsensitive));
            index = m_indexes.back().get();
            index->build(m_store, m_natural);
        }
        ensurePositions();
        index->forEachMatch(m_store, *m_keyStore, 0, [&](RowId r) {
            const int p = m_positions[r];
            if (p >= 0 && (found < 0 || p < found))
                found = p;
        });
    }
    if (found < 0)
        return false;
    // A new record still waiting for its batch may yet be refused by the table: the batch is written first,
    // so that a record is found only once the table holds it, as on engines that write at once.
    if (!m_pending.rows.empty() && m_view[static_cast<std::size_t>(found)] >= m_pending.rows.front() &&
        std::find(m_pending.rows.begin(), m_pending.rows.end(), m_view[static_cast<std::size_t>(found)]) !=
            m_pending.rows.end()) {
        flushAppends();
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
    flushAppends();
    const int oldPos = m_pos;
    QVariantList keyValues;
    QStringList keyNames;
    const RowId cur = currentRow();
    if (cur != kNoRow) {
        if (!m_primaryKey.isEmpty()) {
            keyNames = m_primaryKey;
        } else {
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
        std::unique_ptr<RowSource> source = m_connection->query(readSql(info));
        notify(DataEvent::AboutToReset);
        const int disabled = m_disabled;
        m_disabled = 1;
        try {
            dropIndexes();
            loadFrom(*source, info);
            source.reset();
            mapBaseTable(info);
            prepareViewSettings();
            rebuildView(kNoRow);
        } catch (...) {
            m_disabled = disabled;
            close();
            throw;
        }
        m_disabled = disabled;
    });
    bool found = false;
    if (!keyNames.isEmpty()) {
        try {
            found = locate(keyNames.join(u';'), keyValues);
        } catch (const DbError&) {
            found = false;
        }
    }
    if (!found)
        m_pos = m_view.empty() ? -1 : std::clamp(oldPos, 0, static_cast<int>(m_view.size()) - 1);
    notify(DataEvent::Reset);
    notify(DataEvent::Scrolled, m_pos);
    return found;
}

} // namespace tp::db
