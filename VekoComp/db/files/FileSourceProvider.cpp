#include "FileSourceProvider.h"

#include "Connection.h"
#include "DbError.h"
#include "FileSql.h"
#include "ReaderProcessClient.h"
#include "ReaderRegistry.h"
#include "RowFilter.h"
#include "RowSource.h"
#include "SqliteNative.h"
#include "Statement.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace tp::db::files {

namespace {

using readers::ReaderKind;

// Rows read at a time into the in-memory copy of a table.
constexpr qint64 kCopyChunk = 4096;

FieldType fieldTypeOf(const readers::ColumnInfo& c) {
    switch (c.type) {
    case readers::ColumnType::Integer:
        return FieldType::LargeInt;
    case readers::ColumnType::Float:
        return FieldType::Float;
    case readers::ColumnType::Date:
        return FieldType::Date;
    case readers::ColumnType::DateTime:
        return FieldType::DateTime;
    case readers::ColumnType::Boolean:
        return FieldType::Boolean;
    case readers::ColumnType::Text:
        break;
    }
    return c.size > 255 ? FieldType::WideMemo : FieldType::WideString;
}

QList<ColumnInfo> columnsOf(const QList<readers::ColumnInfo>& in) {
    QList<ColumnInfo> out;
    for (const readers::ColumnInfo& c : in) {
        ColumnInfo info;
        info.name = c.name;
        info.type = fieldTypeOf(c);
        info.size = info.type == FieldType::WideString ? std::max(c.size, 1) : 0;
        info.readOnly = true;
        out.append(info);
    }
    return out;
}

// The rows of one table: read whole from the reader into the dataset's store at the first call.
// Writes the values of the reader's rows straight into a row store, each in its column's storage.
class StoreWriter final : public readers::ValueVisitor {
public:
    explicit StoreWriter(RowStore& store) : m_store(store) {}
    void null(int) override { row(); }
    void boolean(int column, bool value) override {
        if (m_store.storage(column) == Storage::Int)
            m_store.setInt(row(), column, value ? 1 : 0);
        else
            m_store.setValue(row(), column, value);
    }
    void integer(int column, qint64 value) override {
        if (m_store.storage(column) == Storage::Int)
            m_store.setInt(row(), column, value);
        else
            m_store.setValue(row(), column, QVariant(qlonglong(value)));
    }
    void real(int column, double value) override {
        if (m_store.storage(column) == Storage::Float)
            m_store.setFloat(row(), column, value);
        else
            m_store.setValue(row(), column, value);
    }
    void date(int column, qint64 julianDay) override {
        if (m_store.storage(column) == Storage::Date)
            m_store.setInt(row(), column, julianDay);
        else
            m_store.setValue(row(), column, QDate::fromJulianDay(julianDay));
    }
    void dateTime(int column, qint64 msecs) override {
        if (m_store.storage(column) == Storage::DateTime)
            m_store.setInt(row(), column, msecs);
        else
            m_store.setValue(row(), column, QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC));
    }
    void text(int column, QByteArrayView utf8) override {
        if (m_store.storage(column) == Storage::Text && m_store.type(column) != FieldType::FMTBcd)
            m_store.setRaw(row(), column, utf8.data(), static_cast<std::size_t>(utf8.size()));
        else
            m_store.setValue(row(), column, QString::fromUtf8(utf8));
    }
    bool endRow() override {
        row();
        m_open = false;
        return true;
    }

private:
    RowId row() {
        if (!m_open) {
            m_row = m_store.appendRow();
            m_open = true;
        }
        return m_row;
    }
    RowStore& m_store;
    RowId m_row = 0;
    bool m_open = false;
};

class TableRows : public RowSource {
public:
    TableRows(readers::Reader& reader, QString table, QList<ColumnInfo> columns, bool withRows)
        : m_reader(reader), m_table(std::move(table)), m_columns(std::move(columns)), m_withRows(withRows) {}
    QList<ColumnInfo> columns() const override { return m_columns; }
    bool next(QVariantList& row) override {
        if (!m_buffered) {
            m_buffered = true;
            if (m_withRows && !m_reader.readRows(m_table, [this](const QVariantList& r) {
                    m_rows.push_back(r);
                    return true;
                }))
                throw DbError(m_reader.errorString());
        }
        if (m_next >= m_rows.size())
            return false;
        row = std::move(m_rows[m_next++]);
        return true;
    }
    bool readInto(RowStore& store) override {
        while (readChunk(store, std::numeric_limits<qint64>::max()) > 0) {
        }
        return false;
    }
    qint64 rowCountHint() const override { return m_withRows ? m_reader.rowCount(m_table) : 0; }
    qint64 readChunk(RowStore& store, qint64 maxRows) override {
        if (m_done || !m_withRows)
            return 0;
        if (!m_begun) {
            m_begun = true;
            if (!m_reader.beginRows(m_table))
                throw DbError(m_reader.errorString());
        }
        StoreWriter writer(store);
        const qint64 n = m_reader.moreRows(writer, maxRows);
        if (n < 0)
            throw DbError(m_reader.errorString());
        m_done = n == 0;
        return n;
    }

private:
    readers::Reader& m_reader;
    QString m_table;
    QList<ColumnInfo> m_columns;
    bool m_withRows;
    bool m_buffered = false;
    bool m_done = false;
    bool m_begun = false;
    std::vector<QVariantList> m_rows;
    size_t m_next = 0;
};

// The rows of a table that meet a statement's condition, read a chunk at a time and kept as they are.
class FilteredRows final : public RowSource {
public:
    FilteredRows(std::unique_ptr<TableRows> rows, std::unique_ptr<RowFilter> filter)
        : m_rows(std::move(rows)), m_filter(std::move(filter)) {
        std::vector<FieldType> types;
        for (const ColumnInfo& c : m_rows->columns())
            types.push_back(c.type);
        m_kept.reset(types);
        m_one.reset(types);
    }
    QList<ColumnInfo> columns() const override { return m_rows->columns(); }
    bool next(QVariantList& row) override {
        m_one.clearRows();
        if (readChunk(m_one, 1) == 0)
            return false;
        row.clear();
        for (int c = 0; c < m_one.columnCount(); ++c)
            row.append(m_one.value(0, c));
        return true;
    }
    bool readInto(RowStore& store) override {
        while (readChunk(store, std::numeric_limits<qint64>::max()) > 0) {
        }
        return false;
    }
    qint64 readChunk(RowStore& store, qint64 maxRows) override {
        // A chunk of the table at a time (as large as the reader's), read into the store and tested there:
        // where the statement takes every row of it, nothing is copied; else the rows it takes are put back
        // in the place of the chunk.
        const qint64 chunk = std::min<qint64>(maxRows, 8192);
        qint64 added = 0;
        while (added == 0 && !m_done) {
            const RowStore::Mark mark = store.mark();
            added = m_rows->readChunk(store, chunk);
            if (added == 0) {
                m_done = true;
                break;
            }
            m_filter->select(store, mark.rows, m_picked);
            if (qint64(m_picked.size()) == added)
                continue;
            m_kept.clearRows();
            for (RowId r : m_picked)
                copyRow(m_kept, store, r);
            store.rollBack(mark);
            for (RowId r = 0; r < m_kept.rowCount(); ++r)
                copyRow(store, m_kept, r);
            added = qint64(m_picked.size());
        }
        return added;
    }

private:
    static void copyRow(RowStore& to, const RowStore& from, RowId row) {
        const RowId r = to.appendRow();
        for (int c = 0; c < from.columnCount(); ++c)
            to.copyCell(r, c, from, row, c);
    }

    std::unique_ptr<TableRows> m_rows;
    std::unique_ptr<RowFilter> m_filter;
    RowStore m_kept; // the rows a chunk keeps, while the chunk is taken back
    RowStore m_one;
    std::vector<RowId> m_picked;
    bool m_done = false;
};

QString sqliteType(FieldType t) {
    switch (t) {
    case FieldType::LargeInt:
        return QStringLiteral("BIGINT");
    case FieldType::Float:
        return QStringLiteral("DOUBLE");
    case FieldType::Date:
        return QStringLiteral("DATE");
    case FieldType::DateTime:
        return QStringLiteral("DATETIME");
    case FieldType::Boolean:
        return QStringLiteral("BOOLEAN");
    default:
        return QStringLiteral("TEXT");
    }
}

// A name in the in-memory copy, quoted by SQLite's rule. SQLite ends a name at a NUL character: a NUL in a
// column name becomes a space there (the only change made to a name; values are never changed).
QString sqliteName(const QString& name) {
    return QuoteIdentifier(QString(name).replace(QChar(0), u' '), QuoteStyle::DoubleQuotes);
}

// A value as the copy binds it: dates and times as the text the layer reads back, wall clock unchanged.
class FileSourceProvider : public FileProvider {
public:
    void open(const ConnectionString& cs, int) override {
        m_dataSource = cs.value(QStringLiteral("Data Source"));
        if (m_dataSource.isEmpty())
            m_dataSource = cs.value(QStringLiteral("DBQ"));
        readers::ReaderOptions options;
        const auto kind = readers::ReaderRegistry::kindFor(
            m_dataSource, cs.value(QStringLiteral("Extended Properties")), &options);
        if (!kind)
            throw DbError(QStringLiteral("No reader for the data source \"%1\".").arg(m_dataSource));
        m_kind = *kind;
        m_reader = std::make_unique<readers::ReaderProcessClient>(m_kind);
        if (!m_reader->open(m_dataSource, options)) {
            const QString error = m_reader->errorString();
            m_reader.reset();
            throw DbError(error);
        }
    }

    void close() override {
        m_memory.reset();
        if (m_reader)
            m_reader->close();
        m_reader.reset();
    }

    QStringList tableNames(bool withSystemTables) override {
        QStringList names;
        for (const readers::TableInfo& t : reader().tables()) {
            if (withSystemTables || !t.systemTable)
                names << t.name;
        }
        return names;
    }

    QString defaultDatabase() override { return QFileInfo(m_dataSource).fileName(); }

    QStringList warnings() const override { return m_reader ? m_reader->warnings() : QStringList(); }

    std::unique_ptr<RowSource> query(const QString& sql, int) override {
        static const QRegularExpression plain(
            QStringLiteral(
                R"(^\s*SELECT\s+\*\s+FROM\s+(\[(?:[^\]]|\]\])*\]|[^\s\[\];]+)\s*(?:WHERE\s+1\s*=\s*([01])\s*)?;?\s*$)"),
            QRegularExpression::CaseInsensitiveOption);
        const auto m = plain.match(sql);
        if (m.hasMatch()) {
            QString name = m.captured(1);
            if (name.startsWith(u'['))
                name = name.mid(1, name.size() - 2).replace(QLatin1String("]]"), QLatin1String("]"));
            const QString table = resolveTable(UnwrapJetName(name));
            if (!table.isEmpty()) {
                QList<readers::ColumnInfo> columns;
                if (!reader().columns(table, &columns))
                    throw DbError(reader().errorString());
                return std::make_unique<TableRows>(reader(), table, columnsOf(columns),
                                                   m.captured(2) != u'0');
            }
        }
        const FileSql rewritten =
            RewriteFileSql(sql, [this](const QString& name) { return resolveTable(name); });
        if (rewritten.picksRows()) {
            if (auto picked = pickedRows(rewritten))
                return picked;
        }
        return queryOnCopy(rewritten);
    }

    void execute(const QString&, int) override {
        throw DbError(
            QStringLiteral("The data source \"%1\" is read-only: file sources cannot be written to.")
                .arg(m_dataSource));
    }

private:
    readers::Reader& reader() {
        if (!m_reader)
            throw DbError(QStringLiteral("The file source is not open."));
        return *m_reader;
    }

    // The table a name in a statement stands for: the name itself, the file name written with "#" for its
    // dot (data#csv), or the file name of a text or dBase table written without its extension.
    QString resolveTable(const QString& name) {
        const QList<readers::TableInfo> tables = reader().tables();
        for (const auto& t : tables) {
            if (t.name.compare(name, Qt::CaseInsensitive) == 0)
                return t.name;
        }
        for (const auto& t : tables) {
            if (QString(t.name).replace(u'.', u'#').compare(name, Qt::CaseInsensitive) == 0 &&
                (m_kind == ReaderKind::Csv || m_kind == ReaderKind::Dbf))
                return t.name;
        }
        for (const auto& t : tables) {
            if (QFileInfo(t.name).completeBaseName().compare(name, Qt::CaseInsensitive) == 0 &&
                (m_kind == ReaderKind::Csv || m_kind == ReaderKind::Dbf))
                return t.name;
        }
        // The sheet of a bare worksheet file is named after the file; stored statements may still name it
        // "Worksheet$", as it was once listed.
        const QString bareSheet = QFileInfo(m_dataSource).completeBaseName() + u'$';
        if (m_kind == ReaderKind::Xls && name.compare(u"Worksheet$", Qt::CaseInsensitive) == 0)
            for (const auto& t : tables)
                if (t.name.compare(bareSheet, Qt::CaseInsensitive) == 0)
                    return t.name;
        return QString();
    }

    // The in-memory SQLite database that runs statements over the tables.
    Connection& memory() {
        if (!m_memory) {
            m_memory = std::make_unique<Connection>(QStringLiteral("Provider=SQLite;Data Source=:memory:"));
            m_memory->open();
            // A copy that fails is dropped whole, so it needs no journal to roll back.
            m_memory->execute(QStringLiteral("PRAGMA journal_mode = OFF"));
        }
        return *m_memory;
    }

    // Copies the tables the statement names into the in-memory database and runs it there.
    std::unique_ptr<RowSource> queryOnCopy(const FileSql& rewritten) {
        memory();
        for (const QString& table : rewritten.tables)
            copyTable(table);
        return m_memory->query(rewritten.sql);
    }

    // A statement that only picks rows of one table runs over each chunk of its rows as they are read: no
    // copy. None where SQLite does not take it so (the copy then gives its own answer).
    std::unique_ptr<RowSource> pickedRows(const FileSql& rewritten) {
        const QString& table = rewritten.tables.front();
        QList<readers::ColumnInfo> columns;
        if (!reader().columns(table, &columns))
            throw DbError(reader().errorString());
        const QList<ColumnInfo> infos = columnsOf(columns);
        QString statement = rewritten.sql;
        statement.replace(rewritten.tableAt, rewritten.tableLength, QStringLiteral("{rows}"));
        statement.replace(rewritten.starAt, 1, QStringLiteral("1"));
        std::unique_ptr<RowFilter> filter;
        try {
            filter = std::make_unique<RowFilter>(SqliteHandle(memory().database()), columnDefinitions(infos),
                                                 statement);
        } catch (const DbError&) {
            return nullptr;
        }
        return std::make_unique<FilteredRows>(std::make_unique<TableRows>(reader(), table, infos, true),
                                              std::move(filter));
    }

    static QString columnDefinitions(const QList<ColumnInfo>& infos) {
        QStringList defs;
        for (const ColumnInfo& c : infos)
            defs << sqliteName(c.name) + u' ' + sqliteType(c.type);
        return defs.join(QLatin1String(", "));
    }

    void copyTable(const QString& table) {
        if (m_copied.contains(table))
            return;
        QList<readers::ColumnInfo> columns;
        if (!reader().columns(table, &columns))
            throw DbError(reader().errorString());
        const QList<ColumnInfo> infos = columnsOf(columns);
        QStringList marks;
        std::vector<FieldType> types;
        for (const ColumnInfo& c : infos) {
            marks << QStringLiteral("?");
            types.push_back(c.type);
        }
        m_memory->execute(
            QStringLiteral("CREATE TABLE %1 (%2)").arg(sqliteName(table), columnDefinitions(infos)));
        // The rows go from the reader into a row store a chunk at a time and from its cells straight into the
        // copy's prepared insert: no variant per value.
        Statement& insert = m_memory->statement("C" + table.toUtf8(), [&] {
            return QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(sqliteName(table), marks.join(u','));
        });
        RowStore chunk;
        chunk.reset(types);
        TableRows rows(reader(), table, infos, true);
        m_memory->beginTransaction();
        try {
            while (rows.readChunk(chunk, kCopyChunk) > 0) {
                for (RowId r = 0; r < chunk.rowCount(); ++r) {
                    for (int c = 0; c < static_cast<int>(types.size()); ++c)
                        insert.bindCell(c, chunk, r, c, types[c]);
                    insert.execute();
                }
                chunk.clearRows();
            }
            m_memory->commit();
        } catch (...) {
            // The reader's or the insert's error is the one to report.
            const auto quietly = [](const std::function<void()>& step) {
                try {
                    step();
                } catch (const std::exception&) {
                }
            };
            quietly([this] { m_memory->rollback(); });
            quietly([&] { m_memory->execute(QStringLiteral("DROP TABLE %1").arg(sqliteName(table))); });
            throw;
        }
        m_copied << table;
    }

    QString m_dataSource;
    ReaderKind m_kind = ReaderKind::Csv;
    std::unique_ptr<readers::Reader> m_reader;
    std::unique_ptr<Connection> m_memory;
    QStringList m_copied;
};

} // namespace

bool IsFileConnection(const ConnectionString& cs) {
    const QString provider = cs.value(QStringLiteral("Provider"));
    if (provider.startsWith(QLatin1String("Microsoft.Jet.OLEDB"), Qt::CaseInsensitive) ||
        provider.startsWith(QLatin1String("Microsoft.ACE.OLEDB"), Qt::CaseInsensitive))
        return true;
    if (!provider.isEmpty())
        return false;
    const QString source = cs.value(QStringLiteral("Data Source"));
    return !source.isEmpty() && readers::ReaderRegistry::kindForFile(source).has_value();
}

void RegisterFileProviders() {
    static const bool registered = [] {
        auto factory = [] { return std::make_unique<FileSourceProvider>(); };
        ProviderRegistry::instance().registerByName(QStringLiteral("Microsoft.Jet.OLEDB.*"), factory);
        ProviderRegistry::instance().registerByName(QStringLiteral("Microsoft.ACE.OLEDB.*"), factory);
        ProviderRegistry::instance().registerByPredicate(
            [](const ConnectionString& cs) { return IsFileConnection(cs); }, factory);
        return true;
    }();
    (void)registered;
}

} // namespace tp::db::files
