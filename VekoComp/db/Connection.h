#pragma once
// A connection to a database or file source opened from a `Key=Value;...` connection string; Provider=
// picks the engine (SQLite, PostgreSQL, MySQL/MariaDB, ODBC, or a registered file provider).

#include "CommandClock.h"
#include "ConnectionString.h"
#include "Engine.h"
#include "FieldType.h"
#include "SqlDialect.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTimeZone>
#include <functional>
#include <map>
#include <memory>

namespace tp::db {

class FileProvider;
class CommandWatchdog;
class RowSource;
class Statement;

// A column of a table as the catalog describes it.
struct TableColumn {
    QString name;
    FieldType type = FieldType::Unknown; // known where the engine keeps declared types (SQLite)
    int size = 0;
    int precision = 0;
    int scale = 0;
    bool required = false;
    bool autoIncrement = false; // generated when an insert leaves it out; may still be given explicitly
    bool hasDefault = false;
    bool readOnly = false; // the engine refuses values for it (always generated, computed)
};

struct TableInfo {
    QString name;
    QList<TableColumn> columns;
    QStringList primaryKey;
    // The name that reads the engine's own row identity of a table without a primary key (SQLite's rowid,
    // under whichever of its names no column shadows); empty where there is none.
    QString rowIdName;
    int indexOf(const QString& column) const;
};

// A stream of rows a writer keeps open on its connection between calls (a PostgreSQL COPY): the connection
// ends it before it runs anything else.
class OpenStream {
public:
    virtual ~OpenStream() = default;
    // Ends the stream; the writer keeps the outcome for itself.
    virtual void endStream() noexcept = 0;
};

class Connection {
public:
    Connection();
    explicit Connection(const QString& connectionString);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setConnectionString(const QString& text);
    QString connectionString() const { return m_connectionString; }
    void setConnectionTimeout(int seconds) { m_connectionTimeout = seconds; }
    int connectionTimeout() const { return m_connectionTimeout; }
    // Seconds a command may run; 0 means no limit.
    void setCommandTimeout(int seconds);
    int commandTimeout() const { return m_commandClock.timeout(); }

    // Opens the connection (never prompting for a login); throws DbError with the provider's message.
    void open();
    void close();
    bool isConnected() const { return m_connected; }

    QStringList tableNames(bool withSystemTables = false);
    QString defaultDatabase();
    // The warnings of a file source so far (see FileProvider::warnings); empty for other engines.
    QStringList providerWarnings() const;
    // Runs one command text; returned rows are ignored. Throws DbError with the provider's message.
    void execute(const QString& sql);

    void beginTransaction();
    void commit();
    void rollback();
    // A savepoint a caller sets, releases or rolls back to around a group of its own writes.
    void setSavepoint(const QString& name);
    void releaseSavepoint(const QString& name);
    void rollbackToSavepoint(const QString& name);
    bool inTransaction() const { return m_inTransaction; }
    // The savepoint of the last write, set and not yet released (PostgreSQL releases it with the next one),
    // now forgotten: a caller setting a savepoint of its own releases it first; one that released or rolled
    // back a savepoint of its own set before it lets it go.
    QString takePendingRelease() { return std::exchange(m_pendingRelease, QString()); }

    // For the datasets of this connection.
    Engine engine() const { return m_engine; }
    QuoteStyle quoteStyle() const { return m_quoteStyle; }
    QString quote(const QString& name) const { return QuoteIdentifier(name, m_quoteStyle); }
    // The text with the system's `[name]` quoting rewritten for the engine.
    QString engineSql(const QString& sql) const;
    bool supportsReturning() const { return m_returning; }
    // Whether a statement that fails on the table is undone whole (MariaDB: an InnoDB table; a MyISAM one
    // keeps the rows written before the failure). True on the other native engines.
    bool undoesFailedStatements(const QString& table);
    // The database system behind the connection as it names itself ("SQLite", "PostgreSQL", ...).
    QString dbms() const { return m_dbms; }
    // The key the engine generated for the last insert on this connection, asked of the database itself.
    QVariant lastGeneratedId();
    std::unique_ptr<RowSource> query(const QString& sql);
    // The catalog description of a table (cached until the next execute()); throws DbError when it has no
    // columns.
    const TableInfo& tableInfo(const QString& table);
    // A prepared statement for a statement shape, made with the SQL from makeSql on first use.
    Statement& statement(const QByteArray& shape, const std::function<QString()>& makeSql);
    // Runs a write so that, on failure or when check() refuses the result, only its own changes are undone:
    // inside a savepoint when a transaction is open and the engine needs one (or undo may be needed), inside
    // a transaction of its own otherwise when undo may be needed.
    void runAtomic(bool mayNeedUndo, const std::function<void()>& write);

    // A write of runAtomic spread over several calls: begun by the constructor, kept by keep(), undone when
    // it ends otherwise.
    class AtomicWrite {
    public:
        AtomicWrite(Connection& connection, bool mayNeedUndo);
        ~AtomicWrite();
        AtomicWrite(const AtomicWrite&) = delete;
        AtomicWrite& operator=(const AtomicWrite&) = delete;
        // Keeps what was written; throws DbError (DbConnectionError when a commit fails).
        void keep();

    private:
        enum class Scope { None, Savepoint, Transaction };
        Connection& m_connection;
        Scope m_scope = Scope::None;
        QString m_savepoint;
    };

    // The stream now open on the connection (none: nullptr), ended before the next command.
    void setOpenStream(OpenStream* stream) { m_openStream = stream; }
    QSqlDatabase database() const { return m_db; }
    // What bounds the wait for a command where the client library cannot; null where nothing needs it.
    CommandWatchdog* watchdog() const { return m_watchdog.get(); }
    // The time budget of the running statement, started by the drivers.
    CommandClock& commandClock() { return m_commandClock; }

private:
    // Throws when the connection is not open; ends an open stream, so that the connection can take a
    // command.
    void readyForCommand();
    void endOpenStream();
    void openSql(const ConnectionString& cs);
    void checkSqliteDatabase();
    void afterOpen();
    void readSessionZone();
    QString providerMessage() const;
    void execOnServer(const QString& sql);
    CommandWatchdog* transactionWatchdog() const;
    TableInfo sqliteTableInfo(const QString& table);
    // A table's columns and primary key from the information schema (PostgreSQL, MySQL/MariaDB).
    TableInfo catalogTableInfo(const QString& table, bool pg);
    static TableColumn CatalogColumn(const QSqlQuery& row, bool pg);
    QStringList catalogPrimaryKey(const QString& table, bool pg);
    // A table's columns and primary key as the Qt SQL driver reports them (other ODBC databases).
    TableInfo driverTableInfo(const QString& table);
    // Whether the name is a table (not a view) of a SQLite database.
    bool sqliteIsTable(const QString& table);

    QString m_connectionString;
    int m_connectionTimeout = 15;
    bool m_connected = false;
    bool m_inTransaction = false;
    Engine m_engine = Engine::None;
    QuoteStyle m_quoteStyle = QuoteStyle::Brackets;
    bool m_returning = false;
    bool m_savepointPerStatement = false;
    QString m_dbms;
    QString m_dbName;
    QSqlDatabase m_db;
    QString m_connectionName;
    std::unique_ptr<FileProvider> m_provider;
    // ODBC drivers without a time-out of their own; PostgreSQL servers that may fall silent.
    std::unique_ptr<CommandWatchdog> m_watchdog;
    std::map<QString, TableInfo> m_tables; // node-based: references stay valid
    QHash<QByteArray, std::shared_ptr<Statement>> m_statements;
    // The statement asked for last: a pass writes with the same one record after record.
    QByteArray m_lastShape;
    Statement* m_lastStatement = nullptr;
    CommandClock m_commandClock;
    int m_savepointSerial = 0;
    QString m_pendingRelease; // the savepoint of the last write, not yet released (PostgreSQL)
    OpenStream* m_openStream = nullptr;
    QTimeZone m_sessionZone = QTimeZone::utc(); // the zone the server writes moments in (PostgreSQL)
};

} // namespace tp::db
