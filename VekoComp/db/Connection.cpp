/*
 * Connection opens one engine from a connection string and sends every command through it: SQLite,
 * PostgreSQL or MySQL/MariaDB through Qt SQL, ODBC, or a registered file provider. open parses the
 * string, follows a .udl link, chooses the engine by Provider, opens it in openSql and sets
 * per-engine traits in afterOpen (quote style, RETURNING, savepoint policy, watchdog, session
 * zone). Public commands call readyForCommand first, which ends any open row stream. Writes go
 * through AtomicWrite, which wraps them in a savepoint or a transaction and undoes them unless
 * keep is called. Prepared statements are cached by shape and table metadata by name.
 */
#include "Connection.h"

#include "CommandWatchdog.h"
#include "DbError.h"
#include "MysqlLoad.h"
#include "PgCopy.h"
#include "ProviderRegistry.h"
#include "QtSqlAccess.h"
#include "RowSource.h"
#include "SqliteNative.h"
#include "Statement.h"

#include <QAtomicInt>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sql.h>
#include <sqlext.h>

namespace tp::db {

namespace {

// Qt registers database connections globally by name; the serial gives each Connection a name of
// its own.
QAtomicInt g_connectionSerial;

bool IsProvider(const QString& provider, const char* name) {
    return provider.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

QString OdbcInfo(const QSqlDatabase& db, SQLUSMALLINT what) {
    // Reads a text through SQLGetInfo on the driver's connection handle. The result is empty when
    // the handle is not an ODBC one or the call fails.
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || (qstrcmp(h.typeName(), "SQLHANDLE") != 0 && qstrcmp(h.typeName(), "void*") != 0))
        return {};
    SQLHANDLE hdbc = *static_cast<const SQLHANDLE*>(h.data());
    char buffer[256] = {};
    SQLSMALLINT len = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(hdbc, what, buffer, sizeof buffer, &len)))
        return {};
    return QString::fromUtf8(buffer);
}

} // namespace

int TableInfo::indexOf(const QString& column) const {
    // The match ignores case and returns the first hit, or -1 when no column has the name.
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

Connection::Connection() = default;

Connection::Connection(const QString& connectionString) : m_connectionString(connectionString) {}

Connection::~Connection() {
    // close may throw, and the destructor swallows this.
    try {
        close();
    } catch (...) {
    }
}

void Connection::setConnectionString(const QString& text) {
    // Changing the string closes an open connection; the new string takes effect at the next open.
    if (m_connected)
        close();
    m_connectionString = text;
}

void Connection::setCommandTimeout(int seconds) {
    // A negative value becomes 0, meaning no limit. The value is kept while the connection is
    // closed and sent to the server at the end of afterOpen.
    m_commandClock.setTimeout(std::max(0, seconds));
    if (!m_connected)
        return;
    const bool pg =
        m_engine == Engine::PostgreSQL || m_dbms.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive);
    if (pg)
        execOnServer(QStringLiteral("SET statement_timeout = %1").arg(m_commandClock.timeout() * 1000));
    else if (m_engine == Engine::MySQL && m_dbms.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive))
        execOnServer(QStringLiteral("SET SESSION max_statement_time = %1").arg(m_commandClock.timeout()));
    else if (m_engine == Engine::MySQL)
        execOnServer(
            QStringLiteral("SET SESSION max_execution_time = %1").arg(m_commandClock.timeout() * 1000));
}

void Connection::readyForCommand() {
    if (!m_connected)
        throw DbError(QStringLiteral("The connection is not open."));
    endOpenStream();
}

void Connection::endOpenStream() {
    // The pointer is cleared before endStream runs, so a nested call made from endStream finds no
    // stream and does not end it twice.
    if (OpenStream* stream = std::exchange(m_openStream, nullptr))
        stream->endStream();
}

QString Connection::providerMessage() const {
    const QSqlError e = m_db.lastError();
    // The driver's own database text is preferred over Qt's combined text.
    const QString db = e.databaseText().trimmed();
    return db.isEmpty() ? e.text().trimmed() : db;
}

namespace {

// A data-link file (.udl): the connection string on its first line that is no section or comment. The file
// is UTF-16 with a byte-order mark as the system writes it, or UTF-8.
QString DataLinkString(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("The data-link file \"%1\" (File Name=) cannot be read: %2")
                          .arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // With the FF FE byte-order mark the rest is read as UTF-16 (the halving drops an odd trailing
    // byte); otherwise it is read as UTF-8.
    const QString text = bytes.startsWith("\xff\xfe")
                             ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                                  (bytes.size() - 2) / 2)
                             : QString::fromUtf8(bytes);
    // Lines are split at any run of CR and LF; a line starting with ';' is a comment and one
    // starting with '[' is a section.
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith(u';') && !t.startsWith(u'['))
            return t;
    }
    throw DbError(
        QStringLiteral("The data-link file \"%1\" (File Name=) holds no connection string.").arg(path));
}

} // namespace

void Connection::open() {
    // Reopening closes first, so no statements, caches or watchdog carry over from the previous
    // session.
    close();
    // Parse errors are turned into DbError, so callers have to catch only one type.
    const auto parsed = [](const QString& text) {
        try {
            return ConnectionString::parse(text);
        } catch (const sys::ConnectionStringError& e) {
            throw DbError(QString::fromUtf8(e.what()));
        }
    };
    ConnectionString cs = parsed(m_connectionString);
    // "File Name=x.udl": the data-link file's string, with the other keys of this string after it.
    if (cs.contains(QStringLiteral("File Name")) && !cs.contains(QStringLiteral("Provider"))) {
        QString link = DataLinkString(cs.value(QStringLiteral("File Name")));
        // For example, a link of Provider=SQLite;Data Source=a.db; and a rest of Password=x give
        // Provider=SQLite;Data Source=a.db;Password=x, with no doubled semicolon.
        while (link.endsWith(u';'))
            link.chop(1);
        const QString rest = cs.toString({QStringLiteral("File Name")});
        cs = parsed(rest.isEmpty() ? link : link + u';' + rest);
    }
    const QString provider = cs.value(QStringLiteral("Provider")).trimmed();
    // The order matters: named providers come first, then MSDASQL, then the registry (whose
    // provider is stored in m_provider), and only then a bare Driver or DSN taken as ODBC.
    if (IsProvider(provider, "SQLite"))
        m_engine = Engine::SQLite;
    else if (IsProvider(provider, "PostgreSQL"))
        m_engine = Engine::PostgreSQL;
    else if (IsProvider(provider, "MySQL") || IsProvider(provider, "MariaDB"))
        m_engine = Engine::MySQL;
    else if (provider.startsWith(QLatin1String("MSDASQL"), Qt::CaseInsensitive))
        m_engine = Engine::ODBC;
    else if ((m_provider = ProviderRegistry::instance().create(cs)))
        m_engine = Engine::File;
    else if (provider.isEmpty() &&
             (cs.contains(QStringLiteral("Driver")) || cs.contains(QStringLiteral("DSN"))))
        m_engine = Engine::ODBC;
    else if (provider.isEmpty())
        throw DbError(QStringLiteral("The connection string names no provider."));
    else
        throw DbError(QStringLiteral("Unknown provider \"%1\".").arg(provider));

    // File providers skip Qt SQL and afterOpen and always quote names in brackets.
    if (m_engine == Engine::File) {
        m_provider->open(cs, m_connectionTimeout);
        m_quoteStyle = QuoteStyle::Brackets;
        m_connected = true;
        return;
    }
    openSql(cs);
    // The flag is set before afterOpen, because afterOpen ends with setCommandTimeout, which sends
    // nothing to the server while m_connected is false.
    m_connected = true;
    try {
        afterOpen();
    } catch (...) {
        // If afterOpen fails, the connection is closed, so no half-configured connection remains.
        close();
        throw;
    }
}

void Connection::openSql(const ConnectionString& cs) {
    static const char* const driverNames[] = {"", "QSQLITE", "QPSQL", "QMYSQL", "QODBC"};
    // The driver name is looked up by the Engine value used as an index into driverNames.
    const QString driver = QString::fromLatin1(driverNames[static_cast<int>(m_engine)]);
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw DbError(QStringLiteral("The database driver %1 is not installed.").arg(driver));
    m_connectionName = QStringLiteral("tp_db_%1").arg(g_connectionSerial.fetchAndAddRelaxed(1));
    m_db = QSqlDatabase::addDatabase(driver, m_connectionName);
    // Decimals come as their exact text; the layer turns them into doubles only where the field type says so.
    m_db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    // The connection time-out is at least 1 second: 0 gives a SQLite busy time-out of 1000 ms.
    const int timeout = std::max(1, m_connectionTimeout);
    switch (m_engine) {
    case Engine::SQLite:
        // firstOf takes the value of the first key in the list that the string contains.
        m_dbName = cs.firstOf({"Data Source", "Database", "DBQ"});
        if (m_dbName.isEmpty())
            throw DbError(QStringLiteral("The connection string names no database file (Data Source=)."));
        m_db.setDatabaseName(m_dbName);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(timeout * 1000));
        break;
    case Engine::PostgreSQL:
    case Engine::MySQL: {
        m_db.setHostName(cs.firstOf({"Server", "Host", "Data Source"}));
        const QString port = cs.firstOf({"Port"});
        if (!port.isEmpty()) {
            bool ok = false;
            const int p = port.toInt(&ok);
            // Only whole numbers from 1 to 65535 are accepted as ports.
            if (!ok || p <= 0 || p > 65535)
                throw DbError(QStringLiteral("Malformed connection string: \"Port=%1\" is not a port number.")
                                  .arg(port));
            m_db.setPort(p);
        }
        m_dbName = cs.firstOf({"Database", "Initial Catalog"});
        m_db.setDatabaseName(m_dbName);
        m_db.setUserName(cs.firstOf({"User ID", "UID", "User", "Username"}));
        m_db.setPassword(cs.firstOf({"Password", "PWD"}));
        if (m_engine == Engine::PostgreSQL) {
            // PostgreSQL gets a connect_timeout of at least 2 seconds.
            m_db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(std::max(2, timeout)));
        } else {
            // A silent server (frozen, or a network that drops everything) ends a read or write after the
            // command time-out and a grace period, as the watchdog does for PostgreSQL; without a command
            // time-out the client waits as long as the server works.
            QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;CLIENT_FOUND_ROWS").arg(timeout);
            if (const int command = m_commandClock.timeout(); command > 0)
                options += QStringLiteral(";MYSQL_OPT_READ_TIMEOUT=%1;MYSQL_OPT_WRITE_TIMEOUT=%1")
                               .arg(command + CommandWatchdog::kSilentServerGrace);
            m_db.setConnectOptions(options);
        }
        break;
    }
    case Engine::ODBC: {
        QString odbc = cs.toString({QStringLiteral("Provider")});
        if (!cs.contains(QStringLiteral("Driver")) && !cs.contains(QStringLiteral("Server")) &&
            cs.contains(QStringLiteral("DSN"))) {
            // The driver puts "DSN=" before a name that is not a whole connection string.
            odbc = cs.value(QStringLiteral("DSN")) + u';' +
                   cs.toString({QStringLiteral("Provider"), QStringLiteral("DSN")});
        }
        m_db.setDatabaseName(odbc);
        m_db.setConnectOptions(
            QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1").arg(timeout));
        m_dbName = cs.firstOf({"Database", "DBQ", "Initial Catalog"});
        break;
    }
    default:
        break;
    }
    if (!m_db.open()) {
        // The message is read before m_db is reset, because the error belongs to that handle. The
        // handle is then dropped so no copy still refers to the connection when it is removed.
        const QString message = providerMessage();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw DbError(message.isEmpty() ? QStringLiteral("The connection could not be opened.") : message);
    }
    if (m_engine == Engine::SQLite)
        checkSqliteDatabase();
}

void Connection::checkSqliteDatabase() {
    // SQLite opens any file without reading it: reading the schema tells a database from another file.
    QString message;
    {
        // The query lives in its own scope, so it is destroyed before the connection is removed.
        QSqlQuery q(m_db);
        if (q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
            return;
        message = q.lastError().databaseText().trimmed();
    }
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    // A database another writer holds is still a database: say that it is locked.
    if (message.contains(QLatin1String("locked"), Qt::CaseInsensitive) ||
        message.contains(QLatin1String("busy"), Qt::CaseInsensitive))
        throw DbError(QStringLiteral("\"%1\": %2").arg(m_dbName, message));
    throw DbError(QStringLiteral("\"%1\" is no SQLite database: %2").arg(m_dbName, message));
}

void Connection::afterOpen() {
    // The traits are reset because a reopened connection may use another engine.
    m_returning = false;
    m_savepointPerStatement = false;
    m_dbms.clear();
    switch (m_engine) {
    case Engine::SQLite:
        // SQLite reads [name] but has no way to write "]" inside it: names are written in double quotes.
        m_quoteStyle = QuoteStyle::DoubleQuotes;
        m_returning = true;
        m_dbms = QStringLiteral("SQLite");
        // Installing the command clock lets SQLite statements be interrupted once expired() turns
        // true.
        SqliteInstallTimeout(SqliteHandle(m_db), &m_commandClock);
        break;
    case Engine::PostgreSQL:
        m_quoteStyle = QuoteStyle::DoubleQuotes;
        m_returning = true;
        m_savepointPerStatement = true;
        m_dbms = QStringLiteral("PostgreSQL");
        // A negative socket from PgSocket leaves m_watchdog null.
        m_watchdog = CommandWatchdog::closingSocket(PgSocket(m_db));
        readSessionZone();
        break;
    case Engine::MySQL: {
        m_quoteStyle = QuoteStyle::Backticks;
        // The client library would hand the server any file it names in answer to a statement; the
        // connection gives only the rows of its own loads.
        MysqlLoad::RefuseFileRequests(m_db);
        QSqlQuery q(m_db);
        if (q.exec(QStringLiteral("SELECT VERSION()")) && q.next())
            m_dbms = q.value(0).toString();
        // The driver's prepared statements give no rows for INSERT ... RETURNING, so inserted records
        // are read back by their key instead.
        if (m_dbms.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive)) {
            m_dbms = QStringLiteral("MariaDB ") + m_dbms;
            // MariaDB cuts the fractional seconds a column cannot keep (13:35:38.999 into DATETIME gives
            // 13:35:38); rounded, it stores what the other engines store. Older servers know no such mode.
            QSqlQuery round(m_db);
            // The result is ignored, so servers without the mode simply keep cutting fractional
            // seconds.
            round.exec(QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',TIME_ROUND_FRACTIONAL')"));
        }
        break;
    }
    case Engine::ODBC: {
        m_dbms = OdbcInfo(m_db, SQL_DBMS_NAME);
        // The driver's quoted form of x shows which quote style it uses.
        const QString quoted = m_db.driver()->escapeIdentifier(QStringLiteral("x"), QSqlDriver::FieldName);
        m_quoteStyle = quoted.startsWith(u'`')   ? QuoteStyle::Backticks
                       : quoted.startsWith(u'"') ? QuoteStyle::DoubleQuotes
                                                 : QuoteStyle::Brackets;
        // Rows of INSERT ... RETURNING do not come back through the ODBC driver; inserted records are read
        // back by their key.
        m_savepointPerStatement = m_dbms.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive);
        // The statement-cancelling watchdog is made only when the ODBC DBMS is not PostgreSQL.
        if (!m_savepointPerStatement)
            m_watchdog = CommandWatchdog::cancellingOdbcStatements();
        if (m_dbName.isEmpty())
            m_dbName = OdbcInfo(m_db, SQL_DATABASE_NAME);
        break;
    }
    default:
        break;
    }
    // Now that the connection is open and m_dbms is known, the stored time-out reaches the server.
    setCommandTimeout(m_commandClock.timeout());
}

void Connection::readSessionZone() {
    // Moments (timestamptz) are read and written as wall-clock text of the session's zone; a zone this
    // system does not know is replaced by UTC for the session.
    m_sessionZone = QTimeZone::utc();
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SHOW TimeZone")) || !q.next())
        return;
    const QTimeZone zone(q.value(0).toString().toUtf8());
    if (zone.isValid())
        m_sessionZone = zone;
    else
        execOnServer(QStringLiteral("SET TimeZone = 'UTC'"));
}

void Connection::close() {
    // The stream, statements and watchdog are freed before the database is closed, because they
    // use its session.
    endOpenStream();
    m_lastStatement = nullptr;
    m_statements.clear();
    m_tables.clear();
    m_watchdog.reset();
    m_inTransaction = false;
    m_pendingRelease.clear();
    if (m_provider) {
        m_provider->close();
        m_provider.reset();
    }
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    m_connected = false;
}

QStringList Connection::tableNames(bool withSystemTables) {
    readyForCommand();
    if (m_provider)
        return m_provider->tableNames(withSystemTables);
    // Tables and views, plus system tables on request, with duplicates removed and sorted without
    // regard to case.
    QStringList names = m_db.tables(QSql::Tables);
    names += m_db.tables(QSql::Views);
    if (withSystemTables)
        names += m_db.tables(QSql::SystemTables);
    names.removeDuplicates();
    names.sort(Qt::CaseInsensitive);
    return names;
}

QStringList Connection::providerWarnings() const {
    return m_provider ? m_provider->warnings() : QStringList();
}

QString Connection::defaultDatabase() {
    readyForCommand();
    if (m_provider)
        return m_provider->defaultDatabase();
    // PostgreSQL and MySQL ask the server; everything else falls back to the name from the
    // connection string.
    if (m_engine == Engine::PostgreSQL || m_engine == Engine::MySQL) {
        QSqlQuery q(m_db);
        if (q.exec(m_engine == Engine::PostgreSQL ? QStringLiteral("SELECT current_database()")
                                                  : QStringLiteral("SELECT DATABASE()")) &&
            q.next())
            return q.value(0).toString();
    }
    return m_dbName;
}

QString Connection::engineSql(const QString& sql) const {
    // Bracketed names in the text are rewritten into this engine's quoting.
    return RewriteBracketNames(sql, m_quoteStyle);
}

void Connection::execOnServer(const QString& sql) {
    endOpenStream();
    // SQLite runs through its native handle with the command clock; other engines go through Qt
    // with the watchdog and the time-out.
    if (m_engine == Engine::SQLite) {
        SqliteExecute(SqliteHandle(m_db), sql, m_commandClock);
        return;
    }
    QtSqlExecute(m_db, sql, m_watchdog.get(), m_commandClock.timeout());
}

void Connection::execute(const QString& sql) {
    readyForCommand();
    if (m_provider) {
        m_provider->execute(sql, m_commandClock.timeout());
        return;
    }
    const QString text = engineSql(sql);
    // A command may change a table's columns.
    m_tables.clear();
    // With mayNeedUndo false, a savepoint is set only inside a transaction on engines with
    // savepoints per statement.
    runAtomic(false, [&] {
        // The clock starts right before the statement, so expired() measures only this statement.
        m_commandClock.start();
        execOnServer(text);
    });
}

void Connection::beginTransaction() {
    readyForCommand();
    if (m_inTransaction)
        throw DbError(QStringLiteral("A transaction is already open."));
    if (m_provider)
        throw DbError(QStringLiteral("This data source has no transactions."));
    // Only a socket watchdog watches BEGIN, COMMIT and ROLLBACK.
    WatchdogScope watch(transactionWatchdog(), QVariant(), m_commandClock.timeout());
    if (!m_db.transaction())
        throw DbError(providerMessage());
    m_inTransaction = true;
}

void Connection::commit() {
    readyForCommand();
    if (!m_inTransaction)
        throw DbError(QStringLiteral("No transaction is open."));
    // The pending release is dropped, because the commit ends all savepoints.
    m_pendingRelease.clear();
    WatchdogScope watch(transactionWatchdog(), QVariant(), m_commandClock.timeout());
    if (!m_db.commit()) {
        // The transaction's writes are lost with it: not a refusal of one statement.
        const QString message = providerMessage();
        throw DbConnectionError(message.isEmpty() ? QStringLiteral("The transaction could not be committed.")
                                                  : message);
    }
    m_inTransaction = false;
}

void Connection::rollback() {
    readyForCommand();
    if (!m_inTransaction)
        throw DbError(QStringLiteral("No transaction is open."));
    // The flag is cleared first, so even a failed rollback leaves the connection outside a
    // transaction.
    m_inTransaction = false;
    m_pendingRelease.clear();
    // A closed connection (the server went away) has nothing left to undo.
    WatchdogScope watch(transactionWatchdog(), QVariant(), m_commandClock.timeout());
    // A connection that is no longer open skips the rollback.
    if (m_db.isOpen() && !m_db.rollback())
        throw DbError(providerMessage());
}

CommandWatchdog* Connection::transactionWatchdog() const {
    // Transactions of ODBC drivers are no statements to cancel.
    return m_watchdog && !m_watchdog->needsStatementHandle() ? m_watchdog.get() : nullptr;
}

void Connection::setSavepoint(const QString& name) {
    QString sql = QStringLiteral("SAVEPOINT ") + name;
    // With tp_sp3 pending and x as the name, one round trip sends RELEASE SAVEPOINT tp_sp3;
    // SAVEPOINT x.
    if (!m_pendingRelease.isEmpty())
        sql.prepend(QStringLiteral("RELEASE SAVEPOINT %1; ").arg(std::exchange(m_pendingRelease, QString())));
    execOnServer(sql);
}

void Connection::releaseSavepoint(const QString& name) {
    execOnServer(QStringLiteral("RELEASE SAVEPOINT ") + name);
}

void Connection::rollbackToSavepoint(const QString& name) {
    execOnServer(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
}

void Connection::runAtomic(bool mayNeedUndo, const std::function<void()>& write) {
    AtomicWrite atomic(*this, mayNeedUndo);
    // If write throws, keep is skipped and the AtomicWrite destructor undoes the work.
    write();
    atomic.keep();
}

Connection::AtomicWrite::AtomicWrite(Connection& connection, bool mayNeedUndo) : m_connection(connection) {
    Connection& con = m_connection;
    // An open stream ends first: ending it may end the transaction it opened.
    con.endOpenStream();
    // Inside a transaction with savepoints per statement, or when undo may be needed, a savepoint
    // is set. Outside a transaction, a possible undo opens a transaction of its own. Otherwise no
    // scope is opened.
    if (con.m_inTransaction && (con.m_savepointPerStatement || mayNeedUndo)) {
        // The serial grows for each savepoint, so names stay unique within the session.
        m_savepoint = QStringLiteral("tp_sp%1").arg(++con.m_savepointSerial);
        // PostgreSQL releases the previous statement's savepoint in the round trip that sets this one.
        QString open = QStringLiteral("SAVEPOINT ") + m_savepoint;
        if (!con.m_pendingRelease.isEmpty())
            open.prepend(QStringLiteral("RELEASE SAVEPOINT %1; ").arg(con.m_pendingRelease));
        con.m_pendingRelease.clear();
        con.execOnServer(open);
        m_scope = Scope::Savepoint;
    } else if (!con.m_inTransaction && mayNeedUndo) {
        con.beginTransaction();
        m_scope = Scope::Transaction;
    }
}

Connection::AtomicWrite::~AtomicWrite() {
    Connection& con = m_connection;
    try {
        if (m_scope == Scope::Savepoint) {
            // Rolling back keeps the savepoint, so it is also released, and savepoints do not pile
            // up.
            con.execOnServer(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_savepoint);
            con.execOnServer(QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
        } else if (m_scope == Scope::Transaction) {
            con.rollback();
        }
    } catch (...) {
    }
}

void Connection::AtomicWrite::keep() {
    Connection& con = m_connection;
    // The scope is cleared first, so the destructor undoes nothing after keep, even when commit
    // throws.
    const Scope scope = std::exchange(m_scope, Scope::None);
    if (scope == Scope::Savepoint) {
        if (con.m_engine == Engine::PostgreSQL)
            con.m_pendingRelease =
                m_savepoint; // released with the next savepoint, or by the transaction's end
        else
            con.execOnServer(QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
    } else if (scope == Scope::Transaction) {
        con.commit();
    }
}

QVariant Connection::lastGeneratedId() {
    // The query needs the connection, so an open stream ends first.
    endOpenStream();
    QString sql;
    // The choice goes by the DBMS name, so this also works over ODBC; other systems give an
    // invalid QVariant.
    if (m_dbms.contains(QLatin1String("SQLite"), Qt::CaseInsensitive))
        sql = QStringLiteral("SELECT last_insert_rowid()");
    else if (m_dbms.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
        sql = QStringLiteral("SELECT lastval()");
    else if (m_dbms.contains(QLatin1String("MySQL"), Qt::CaseInsensitive) ||
             m_dbms.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive))
        sql = QStringLiteral("SELECT LAST_INSERT_ID()");
    if (sql.isEmpty() || !m_db.isValid())
        return {};
    QSqlQuery q(m_db);
    if (q.exec(sql) && q.next())
        return q.value(0);
    return {};
}

std::unique_ptr<RowSource> Connection::query(const QString& sql) {
    readyForCommand();
    if (m_provider)
        return m_provider->query(sql, m_commandClock.timeout());
    const QString text = engineSql(sql);
    if (m_engine == Engine::SQLite)
        return SqliteQuery(SqliteHandle(m_db), text, m_commandClock);
    return QtSqlQuery(m_db, m_engine, text, m_watchdog.get(), m_commandClock.timeout(), m_sessionZone);
}

Statement& Connection::statement(const QByteArray& shape, const std::function<QString()>& makeSql) {
    readyForCommand();
    // Asking again for the previous shape skips the map lookup.
    if (m_lastStatement && shape == m_lastShape)
        return *m_lastStatement;
    auto it = m_statements.find(shape);
    if (it == m_statements.end()) {
        // makeSql is called only when the cache has no statement for this shape.
        const QString sql = makeSql();
        // SQLite keeps dates as text; the PostgreSQL driver would send date-times converted to UTC, which
        // shifts wall-clock TIMESTAMP values. Both get the wall-clock text.
        const bool datesAsText = m_dbms.contains(QLatin1String("SQLite")) || m_engine == Engine::PostgreSQL ||
                                 m_engine == Engine::MySQL;
        std::shared_ptr<Statement> st = m_engine == Engine::SQLite
                                            ? SqlitePrepare(SqliteHandle(m_db), sql, m_commandClock)
                                            : QtSqlPrepare(m_db, sql, datesAsText, m_engine == Engine::MySQL,
                                                           m_watchdog.get(), m_commandClock.timeout());
        it = m_statements.insert(shape, std::move(st));
    }
    m_lastShape = shape;
    // The raw pointer points into the shared_ptr kept in m_statements and stays valid until close
    // clears the map.
    m_lastStatement = it->get();
    return **it;
}

bool Connection::undoesFailedStatements(const QString& table) {
    // Besides MySQL, only SQLite and PostgreSQL count. For MySQL the answer depends on the table's
    // storage engine: only InnoDB.
    if (m_engine != Engine::MySQL)
        return m_engine == Engine::SQLite || m_engine == Engine::PostgreSQL;
    Statement& st = statement("Tmysql-engine", [] {
        return QStringLiteral("SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                              "AND TABLE_NAME = ?");
    });
    st.bind(0, table, FieldType::WideString);
    st.execute();
    QVariantList row;
    return st.returnedRow(row) &&
           row.value(0).toString().compare(QLatin1String("InnoDB"), Qt::CaseInsensitive) == 0;
}

bool Connection::sqliteIsTable(const QString& table) {
    // A temporary table hides a table of the database by the same name.
    Statement& st = statement("Tsqlite-type", [] {
        // ?1 appears twice and takes one bound value. The o column sorts temporary tables first,
        // so a temporary table's type wins.
        return QStringLiteral("SELECT type FROM (SELECT type, 0 AS o FROM sqlite_temp_master WHERE name = ?1 "
                              "COLLATE NOCASE UNION ALL SELECT type, 1 FROM sqlite_master WHERE name = ?1 "
                              "COLLATE NOCASE) ORDER BY o LIMIT 1");
    });
    st.bind(0, table, FieldType::WideString);
    st.execute();
    QVariantList row;
    return st.returnedRow(row) && row.value(0).toString() == QLatin1String("table");
}

TableInfo Connection::sqliteTableInfo(const QString& table) {
    TableInfo info;
    info.name = table;
    std::unique_ptr<RowSource> rows =
        query(QStringLiteral("PRAGMA table_xinfo(%1)").arg(QuoteIdentifier(table, QuoteStyle::DoubleQuotes)));
    QList<QPair<int, QString>> pk;
    QString pkType;
    QVariantList row;
    while (rows->next(row)) {
        TableColumn col;
        col.name = row.value(1).toString();
        const QString declared = row.value(2).toString();
        col.type = DeclaredFieldType(declared, &col.size, &col.precision, &col.scale);
        col.required = row.value(3).toInt() != 0;
        // Column 4 is the declared default; a NULL there means no default.
        col.hasDefault = !row.value(4).isNull() && row.value(4).isValid();
        // Hidden 2 and 3: a generated column, computed by the engine.
        col.readOnly = row.value(6).toInt() >= 2;
        // Column 5 gives the column's 1-based place in the primary key and 0 when it is not part
        // of it; sorting by it restores the key order.
        const int pkPos = row.value(5).toInt();
        if (pkPos > 0) {
            pk.append({pkPos, col.name});
            pkType = declared;
        }
        info.columns.append(col);
    }
    std::sort(pk.begin(), pk.end());
    for (const auto& p : pk)
        info.primaryKey.append(p.second);
    // A single INTEGER PRIMARY KEY is the row id: generated when not given.
    if (pk.size() == 1 && pkType.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) {
        auto& col = info.columns[info.indexOf(pk.front().second)];
        col.autoIncrement = true;
        col.type = FieldType::AutoInc;
    }
    // A table without a primary key still has its rowid (one WITHOUT ROWID has a primary key); a view has
    // none.
    if (pk.isEmpty() && m_engine == Engine::SQLite && sqliteIsTable(table)) {
        for (const char* name : {"rowid", "_rowid_", "oid"}) {
            // The first of the rowid aliases that no real column hides is taken.
            if (info.indexOf(QLatin1String(name)) < 0) {
                info.rowIdName = QLatin1String(name);
                break;
            }
        }
    }
    return info;
}

const TableInfo& Connection::tableInfo(const QString& table) {
    readyForCommand();
    auto it = m_tables.find(table);
    // The cache returns a reference, which stays valid until execute or close clears m_tables.
    if (it != m_tables.end())
        return it->second;
    const bool pg =
        m_engine == Engine::PostgreSQL ||
        (m_engine == Engine::ODBC && m_dbms.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive));
    const bool my =
        m_engine == Engine::MySQL ||
        (m_engine == Engine::ODBC && (m_dbms.contains(QLatin1String("MySQL"), Qt::CaseInsensitive) ||
                                      m_dbms.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive)));
    TableInfo info;
    // SQLite is also recognised over ODBC by its DBMS name.
    if (m_engine == Engine::SQLite || (m_engine == Engine::ODBC && m_dbms.contains(QLatin1String("SQLite"))))
        info = sqliteTableInfo(table);
    else if (pg || my)
        info = catalogTableInfo(table, pg);
    else
        info = driverTableInfo(table);
    // A table with no columns counts as not found, and nothing is cached for it.
    if (info.columns.isEmpty())
        throw DbError(QStringLiteral("The table \"%1\" was not found.").arg(table));
    return m_tables.insert_or_assign(table, std::move(info)).first->second;
}

TableInfo Connection::catalogTableInfo(const QString& table, bool pg) {
    TableInfo info;
    info.name = table;
    QSqlQuery q(m_db);
    // Both queries return the same ten columns, so CatalogColumn reads by position; MySQL fills
    // the last two with empty text.
    q.prepare(pg ? QStringLiteral("SELECT column_name, is_nullable, column_default, is_identity, data_type, "
                                  "character_maximum_length, numeric_precision, numeric_scale, "
                                  "identity_generation, is_generated FROM "
                                  "information_schema.columns WHERE table_schema = current_schema() AND "
                                  "table_name = ? ORDER BY ordinal_position")
                 : QStringLiteral("SELECT column_name, is_nullable, column_default, extra, column_type, "
                                  "character_maximum_length, numeric_precision, numeric_scale, '', '' FROM "
                                  "information_schema.columns WHERE table_schema = DATABASE() AND "
                                  "table_name = ? ORDER BY ordinal_position"));
    q.addBindValue(table);
    if (!q.exec())
        throw DbError(q.lastError().text());
    while (q.next())
        info.columns.append(CatalogColumn(q, pg));
    info.primaryKey = catalogPrimaryKey(table, pg);
    return info;
}

TableColumn Connection::CatalogColumn(const QSqlQuery& q, bool pg) {
    TableColumn c;
    c.name = q.value(0).toString();
    c.required = q.value(1).toString() == QLatin1String("NO");
    const QString def = q.value(2).toString();
    // A default that is the literal text NULL does not count as a default.
    c.hasDefault = !q.value(2).isNull() && def.compare(QLatin1String("NULL"), Qt::CaseInsensitive) != 0;
    c.autoIncrement =
        pg ? (q.value(3).toString() == QLatin1String("YES") || def.startsWith(QLatin1String("nextval(")))
           : q.value(3).toString().contains(QLatin1String("auto_increment"), Qt::CaseInsensitive);
    // An identity GENERATED ALWAYS and a computed column take no value; serial, BY DEFAULT identity and
    // AUTO_INCREMENT columns do.
    c.readOnly = pg ? (q.value(8).toString() == QLatin1String("ALWAYS") ||
                       q.value(9).toString() == QLatin1String("ALWAYS"))
                    : q.value(3).toString().contains(
                          QRegularExpression(QStringLiteral("(VIRTUAL|STORED|PERSISTENT) GENERATED"),
                                             QRegularExpression::CaseInsensitiveOption));
    // The declared type, for drivers (ODBC) that report some types in their own way.
    QString declared = q.value(4).toString();
    if (pg && !q.value(5).isNull())
        declared += QStringLiteral("(%1)").arg(q.value(5).toInt());
    else if (pg && declared == QLatin1String("numeric") && !q.value(6).isNull())
        declared += QStringLiteral("(%1,%2)").arg(q.value(6).toInt()).arg(q.value(7).toInt());
    c.type = DeclaredFieldType(declared, &c.size, &c.precision, &c.scale);
    return c;
}

QStringList Connection::catalogPrimaryKey(const QString& table, bool pg) {
    QSqlQuery k(m_db);
    k.prepare(
        pg ? QStringLiteral("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                            "AND a.attnum = ANY(i.indkey) WHERE i.indrelid = to_regclass(?) AND "
                            "i.indisprimary ORDER BY array_position(i.indkey::int2[], a.attnum)")
           : QStringLiteral("SELECT column_name FROM information_schema.key_column_usage WHERE "
                            "table_schema = DATABASE() AND table_name = ? AND constraint_name = 'PRIMARY' "
                            "ORDER BY ordinal_position"));
    // to_regclass parses its argument as a name, so PostgreSQL gets the name through quote();
    // MySQL compares the plain name.
    k.addBindValue(pg ? quote(table) : table);
    if (!k.exec())
        throw DbError(k.lastError().text());
    QStringList key;
    while (k.next())
        key.append(k.value(0).toString());
    return key;
}

TableInfo Connection::driverTableInfo(const QString& table) {
    TableInfo info;
    info.name = table;
    const QString escaped = m_db.driver()->escapeIdentifier(table, QSqlDriver::TableName);
    QSqlRecord rec = m_db.record(table);
    // The plain name is tried first, then the name as the driver escapes it.
    if (rec.isEmpty())
        rec = m_db.record(escaped);
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        TableColumn c;
        c.name = f.name();
        c.required = f.requiredStatus() == QSqlField::Required;
        c.autoIncrement = f.isAutoValue();
        // An empty default text counts as no default.
        c.hasDefault = f.defaultValue().isValid() && !f.defaultValue().toString().isEmpty();
        info.columns.append(c);
    }
    // The key's column order is the one the driver's primary index gives.
    const QSqlIndex pk = m_db.primaryIndex(table);
    for (int i = 0; i < pk.count(); ++i)
        info.primaryKey.append(pk.fieldName(i));
    return info;
}

} // namespace tp::db
