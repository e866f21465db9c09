// Connections: connection strings, providers, bad input, time-outs, identifier quoting, the provider
// registry.

#include "Connection.h"
#include "ConnectionString.h"
#include "DbError.h"
#include "Engines.h"
#include "ProviderRegistry.h"
#include "QueryDataSet.h"
#include "SqlDialect.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tp::db;
using namespace tp::db::test;

namespace {

// Runs f and returns the message of a DbError it throws, or the sentinel "<no error>" when it
// returns normally; exceptions of other types are not caught and fail the test.
QString ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// The parse is checked through lookups spelled in other cases ("provider", "DATA SOURCE"), so keys
// match case-insensitively. Spaces around " Provider = SQLite " are trimmed, quoted values may
// hold ';', and a doubled quote inside single quotes ('it''s') yields one quote.
TEST(ConnectionString, ReadsQuotedBracedAndPlainValues) {
    const auto cs = ConnectionString::parse(
        QStringLiteral(" Provider = SQLite ; Data Source=\"C:\\a;b\\x.db\";Password='it''s';"
                       "Driver={PostgreSQL Unicode};Empty=;Extended Properties=\"Excel 8.0;HDR=Yes\";"
                       "PWD={x;y=z}}w};Mode=a=b"));
    EXPECT_EQ(cs.value(QStringLiteral("provider")), QStringLiteral("SQLite"));
    EXPECT_EQ(cs.value(QStringLiteral("DATA SOURCE")), QStringLiteral("C:\\a;b\\x.db"));
    EXPECT_EQ(cs.value(QStringLiteral("Password")), QStringLiteral("it's"));
    // A braced value keeps its braces in the returned value.
    EXPECT_EQ(cs.value(QStringLiteral("Driver")), QStringLiteral("{PostgreSQL Unicode}"));
    // A key with nothing after '=' still counts as present.
    EXPECT_TRUE(cs.contains(QStringLiteral("Empty")));
    EXPECT_EQ(cs.value(QStringLiteral("Extended Properties")), QStringLiteral("Excel 8.0;HDR=Yes"));
    // Inside braces "}}" collapses to one "}": {x;y=z}}w} becomes "{x;y=z}w}", and the ';' and '='
    // inside stay part of the value.
    EXPECT_EQ(cs.value(QStringLiteral("PWD")), QStringLiteral("{x;y=z}w}"));
    // Only the first '=' separates key from value, so "Mode=a=b" gives "a=b".
    EXPECT_EQ(cs.value(QStringLiteral("Mode")), QStringLiteral("a=b"));
    EXPECT_FALSE(cs.contains(QStringLiteral("Missing")));
}

// Each password-type key (Password, PWD, the Jet OLEDB database-password keys) has its value
// replaced by "***". Quotes around the value are kept, and the rest of the string is left as
// written.
TEST(ConnectionString, EveryPasswordKeyIsMasked) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Provider=PostgreSQL;Server=h;Password=abc;User ID=u",
         "Provider=PostgreSQL;Server=h;Password=***;User ID=u"},
        {"Driver={X};PWD=abc;UID=u", "Driver={X};PWD=***;UID=u"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Jet OLEDB:Database Password=abc",
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Jet OLEDB:Database Password=***"},
        {"Provider=Microsoft.ACE.OLEDB.12.0;Jet OLEDB:New Database Password='a;b'",
         "Provider=Microsoft.ACE.OLEDB.12.0;Jet OLEDB:New Database Password='***'"},
        {"Provider=MSDASQL;Extended Properties=\"DSN=d;PWD=abc\"",
         "Provider=MSDASQL;Extended Properties=\"DSN=d;PWD=***\""},
        {"Provider=SQLite;Password=", "Provider=SQLite;Password="},
        // A malformed string: the values after password keys are masked all the same.
        {"Provider=X;garbage;Jet OLEDB:Database Password=abc;PWD=\"x;y\"",
         "Provider=X;garbage;Jet OLEDB:Database Password=***;PWD=\"***\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ConnectionString::masked(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown));
    }
}

// A "File Name" key points at a data-link file. The file is written with a UTF-16 byte-order mark
// and CRLF lines: an [oledb] header, a ';' comment line, then the init string. The connection is
// built from the init string.
TEST(ConnectionString, AFileNameKeyReadsTheDataLinkFile) {
    QTemporaryDir dir;
    const QString db = dir.filePath("linked.db");
    const QString udl = dir.filePath("link.udl");
    const QString text =
        "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\nProvider=SQLite;Data "
        "Source=" +
        db + "\r\n";
    QFile file(udl);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xff\xfe");
    // Writes the raw UTF-16 code units, two bytes per character, after the little-endian
    // byte-order mark written just above.
    file.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    file.close();
    Connection con("File Name=" + udl);
    con.open();
    con.execute("CREATE TABLE t (a INTEGER)");
    // Creating a table makes SQLite create the database file, which shows the Data Source inside
    // the data-link file was used.
    EXPECT_TRUE(QFile::exists(db));
    Connection missing("File Name=" + dir.filePath("none.udl"));
    // Opening a missing data-link file fails with a message that names the file.
    EXPECT_TRUE(ErrorOf([&] { missing.open(); }).contains("none.udl"));
}

// Each malformed string must fail at open() with a message containing the named fragment, and must
// leave the connection closed. A part without a key is reported by position: "Provider=SQLite;" is
// 16 characters long, so the stray '=' is character 17.
TEST(ConnectionString, MalformedStringsNameTheFaultyPart) {
    const struct {
        const char* text;
        const char* named;
    } cases[] = {
        {"Provider=SQLite;garbage;Data Source=x", "garbage"},
        {"Provider=SQLite;Password=\"abc", "Password"},
        {"Provider=SQLite;=x", "position 17"},
        {"Provider=SQLite;Data Source=\"a\"b", "Data Source"},
        {"Provider=PostgreSQL;Server=localhost;Port=54x", "Port=54x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Connection con(QString::fromLatin1(c.text));
        const QString message = ErrorOf([&] { con.open(); });
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.named))) << message.toStdString();
        EXPECT_FALSE(con.isConnected());
    }
}

TEST(ConnectionErrors, UnknownOrMissingProviderIsNamed) {
    Connection con(QStringLiteral("Provider=Acme.Data.7;Data Source=x"));
    // An unknown provider gives this exact message, with the provider name in quotes.
    EXPECT_EQ(ErrorOf([&] { con.open(); }), QStringLiteral("Unknown provider \"Acme.Data.7\"."));
    // The same Connection object is reused with a new string that has no Provider key at all.
    con.setConnectionString(QStringLiteral("Data Source=x"));
    EXPECT_TRUE(ErrorOf([&] { con.open(); }).contains(QStringLiteral("no provider")));
}

// Server providers must honour setConnectionTimeout while the TCP connect succeeds but the
// server's greeting never arrives. Each provider must fail with a non-empty DbError and stay
// disconnected.
TEST(ConnectionErrors, UnreachableServerFailsWithinTheConnectionTimeout) {
    // A listener that accepts connections and never answers: the client waits for the server's greeting.
    QTcpServer silent;
    // Listens on an ephemeral localhost port, so the test needs no fixed free port.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString port = QString::number(silent.serverPort());
    for (const char* provider : {"PostgreSQL", "MariaDB"}) {
        SCOPED_TRACE(provider);
        Connection con(QStringLiteral("Provider=%1;Server=127.0.0.1;Port=%2;Database=x;User ID=u;Password=p")
                           .arg(QString::fromLatin1(provider), port));
        con.setConnectionTimeout(2);
        QElapsedTimer clock;
        clock.start();
        const QString message = ErrorOf([&] { con.open(); });
        // The limit is the 2-second time-out plus 2 seconds of slack for scheduling and teardown.
        EXPECT_LT(clock.elapsed(), 2000 + 2000) << "the connection time-out is 2 seconds";
        EXPECT_NE(message, QStringLiteral("<no error>"));
        EXPECT_FALSE(message.isEmpty());
        EXPECT_FALSE(con.isConnected());
    }
    // A closed port: the provider's refusal.
    silent.close();
    Connection closed(
        QStringLiteral("Provider=PostgreSQL;Server=127.0.0.1;Port=%1;Database=x;User ID=u").arg(port));
    closed.setConnectionTimeout(2);
    EXPECT_TRUE(ErrorOf([&] { closed.open(); }).contains(QStringLiteral("refused"), Qt::CaseInsensitive));
}

// A failing command must throw a DbError carrying the provider's own text. A command that runs
// past setCommandTimeout must be stopped with a "timed out" message.
TEST(ConnectionErrors, CommandFailuresAndTimeoutsCarryTheProvidersMessage) {
    QTemporaryDir dir;
    Connection con(
        QStringLiteral("Provider=sqlite;Data Source=%1").arg(dir.filePath(QStringLiteral("t.db"))));
    con.setCommandTimeout(1);
    con.open();
    EXPECT_TRUE(con.isConnected());
    EXPECT_TRUE(ErrorOf([&] {
                    con.execute(QStringLiteral("SELECT * FROM nowhere"));
                }).contains(QStringLiteral("no such table")));
    QElapsedTimer clock;
    clock.start();
    const QString message = ErrorOf([&] {
        // The recursive CTE has no end condition, so only the 1-second command time-out can end
        // it; the 5000 ms bound shows the time-out fired.
        con.execute(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                   "SELECT count(*) FROM c"));
    });
    EXPECT_TRUE(message.contains(QStringLiteral("timed out"))) << message.toStdString();
    EXPECT_LT(clock.elapsed(), 5000);
    con.close();
    EXPECT_FALSE(con.isConnected());
    // Executing on a closed connection throws instead of reopening.
    EXPECT_THROW(con.execute(QStringLiteral("SELECT 1")), DbError);

    // An ODBC driver without a time-out of its own: the statement is cancelled.
    UseTestOdbcDrivers();
    Connection odbc(QStringLiteral("Driver=SQLite3;Database=%1").arg(dir.filePath(QStringLiteral("o.db"))));
    odbc.setCommandTimeout(1);
    odbc.open();
    clock.restart();
    const QString odbcMessage = ErrorOf([&] {
        odbc.execute(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                    "SELECT count(*) FROM c"));
    });
    EXPECT_TRUE(odbcMessage.contains(QStringLiteral("timed out"))) << odbcMessage.toStdString();
    EXPECT_LT(clock.elapsed(), 5000);
    // The connection must still accept statements after a cancelled one.
    odbc.execute(QStringLiteral("CREATE TABLE after_cancel (x INTEGER)"));

    const QString pg = PostgresConnectionString();
    // An empty PostgreSQL connection string skips only what follows; the SQLite and ODBC checks
    // above have already run.
    if (pg.isEmpty())
        GTEST_SKIP() << "PostgreSQL test server not running (TALLYPORT_TEST_PG_*); server part skipped";
    Connection server(pg);
    server.setCommandTimeout(1);
    server.open();
    clock.restart();
    EXPECT_TRUE(ErrorOf([&] {
                    // pg_sleep(5) outlasts the 1-second time-out. The server's "statement timeout"
                    // text is expected, within 4000 ms, well before the five-second sleep would
                    // end.
                    server.execute(QStringLiteral("SELECT pg_sleep(5)"));
                }).contains(QStringLiteral("statement timeout")));
    EXPECT_LT(clock.elapsed(), 4000);
}

TEST(ConnectionInfo, TableNamesAndDefaultDatabase) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.db"));
    Connection con(QStringLiteral("Provider=SQLite;Data Source=%1").arg(file));
    con.open();
    con.execute(QStringLiteral("CREATE TABLE [b table] (x INTEGER)"));
    con.execute(QStringLiteral("CREATE TABLE a (x INTEGER)"));
    // The tables were created as "b table" then "a", yet come back as a then "b table", so the
    // list does not follow creation order. The bracketed name comes back without brackets.
    EXPECT_EQ(con.tableNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b table")}));
    // Passing true adds system tables such as sqlite_master.
    EXPECT_TRUE(con.tableNames(true).contains(QStringLiteral("sqlite_master")));
    // For SQLite the default database is the Data Source path.
    EXPECT_EQ(con.defaultDatabase(), file);

    const QString pg = PostgresConnectionString();
    if (pg.isEmpty())
        GTEST_SKIP() << "PostgreSQL test server not running (TALLYPORT_TEST_PG_*); server part skipped";
    Connection server(pg);
    server.open();
    // With a server, it is the database the connection string selects.
    EXPECT_EQ(server.defaultDatabase(), QStringLiteral("tallyport_test"));
}

// A time with milliseconds into a MariaDB DATETIME or TIME column without fractional seconds is rounded to
// the second, never cut.
TEST(ConnectionInfo, MariaDbRoundsTheFractionalSecondsAColumnCannotKeep) {
    const QString cs = test::MysqlConnectionString();
    if (cs.isEmpty())
        GTEST_SKIP() << "MariaDB test server not running (TALLYPORT_TEST_MYSQL_*); skipped";
    Connection con(cs);
    con.open();
    con.execute("CREATE TEMPORARY TABLE tp_round (d DATETIME, t TIME)");
    // Both values carry .999 seconds. The columns keep whole seconds, so 13:35:38.999 must come
    // back as 13:35:39.
    con.execute("INSERT INTO tp_round VALUES ('2024-03-01 13:35:38.999', '13:35:38.999')");
    EXPECT_EQ(test::QueryRows(con, "SELECT CAST(d AS CHAR), CAST(t AS CHAR) FROM tp_round"),
              QStringList{"2024-03-01 13:35:39|13:35:39"});
}

// Bracketed names are rewritten into the target quote style. The closing character of that style
// is doubled inside the name, and "]]" inside brackets stands for one "]". Brackets inside string
// literals and after "--" comments are left alone.
TEST(IdentifierQuoting, BracketsAreRewrittenOutsideLiterals) {
    const struct {
        const char* in;
        QuoteStyle style;
        const char* out;
    } cases[] = {
        {"SELECT * FROM [My Table]", QuoteStyle::DoubleQuotes, "SELECT * FROM \"My Table\""},
        {"SELECT [a\"b] FROM t", QuoteStyle::DoubleQuotes, "SELECT \"a\"\"b\" FROM t"},
        {"SELECT [x]]y] FROM t", QuoteStyle::Backticks, "SELECT `x]y` FROM t"},
        {"SELECT [a`b] FROM t", QuoteStyle::Backticks, "SELECT `a``b` FROM t"},
        {"SELECT '[not]' , [n] FROM t -- [c]\n", QuoteStyle::DoubleQuotes,
         "SELECT '[not]' , \"n\" FROM t -- [c]\n"},
        {"SELECT 'it''s [x]' FROM [t]", QuoteStyle::DoubleQuotes, "SELECT 'it''s [x]' FROM \"t\""},
        {"SELECT [a] FROM [t]", QuoteStyle::Brackets, "SELECT [a] FROM [t]"},
        {"SELECT tags[1], [x].[y] FROM[t] WHERE m[2:3] = ARRAY[1]", QuoteStyle::DoubleQuotes,
         "SELECT tags[1], \"x\".\"y\" FROM\"t\" WHERE m[2:3] = ARRAY[1]"},
        // Array constructors, subscripts and type suffixes are no names.
        {"SELECT (ARRAY['x','y'])[2], '{a,b}'::text[], tags[i + 1], ARRAY ['[q]'] FROM [t]",
         QuoteStyle::DoubleQuotes,
         "SELECT (ARRAY['x','y'])[2], '{a,b}'::text[], tags[i + 1], ARRAY ['[q]'] FROM \"t\""},
        {"SELECT ARRAY[[1,2],[3,4]], [a] FROM t WHERE m[i[1]] = ARRAY[[5]]", QuoteStyle::DoubleQuotes,
         "SELECT ARRAY[[1,2],[3,4]], \"a\" FROM t WHERE m[i[1]] = ARRAY[[5]]"},
        {"INSERT INTO [log] ([Name], [When]) VALUES ('a', now())", QuoteStyle::DoubleQuotes,
         "INSERT INTO \"log\" (\"Name\", \"When\") VALUES ('a', now())"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(RewriteBracketNames(QString::fromLatin1(c.in), c.style), QString::fromLatin1(c.out));
    }
    // A bracket that never closes throws rather than passing the text through.
    EXPECT_THROW(RewriteBracketNames(QStringLiteral("SELECT [open FROM t"), QuoteStyle::DoubleQuotes),
                 DbError);
    // Quoting for the Brackets style doubles an embedded "]".
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("a]b"), QuoteStyle::Brackets), QStringLiteral("[a]]b]"));
}

// A provider that is not a SQL driver: two fixed rows.
class FixedRows final : public RowSource {
public:
    // Reports a WideString column of size 10 and a Date column, which QueryDataSet exposes as
    // field types.
    QList<ColumnInfo> columns() const override {
        ColumnInfo n{QStringLiteral("Name"), FieldType::WideString, 10};
        ColumnInfo d{QStringLiteral("When"), FieldType::Date};
        return {n, d};
    }
    // Yields ("a", 2 Jan 2020) and then ("b", null), and returns false on every call after the
    // second row.
    bool next(QVariantList& row) override {
        if (m_done >= 2)
            return false;
        row = m_done++ == 0 ? QVariantList{QStringLiteral("a"), QDate(2020, 1, 2)}
                            : QVariantList{QStringLiteral("b"), QVariant()};
        return true;
    }

private:
    // Counts the rows handed out so far. The post-increment above makes the first call see 0.
    int m_done = 0;
};

class FixedProvider final : public FileProvider {
public:
    // Throws "no file" when Data Source is empty or absent; the time-out argument is ignored.
    void open(const ConnectionString& cs, int) override {
        if (cs.value(QStringLiteral("Data Source")).isEmpty())
            throw DbError(QStringLiteral("no file"));
    }
    void close() override {}
    // Passing true adds "_sys", so the system-table flag changes the count from 1 to 2.
    QStringList tableNames(bool withSystemTables) override {
        return withSystemTables ? QStringList{QStringLiteral("Sheet1$"), QStringLiteral("_sys")}
                                : QStringList{QStringLiteral("Sheet1$")};
    }
    QString defaultDatabase() override { return QStringLiteral("book"); }
    // Ignores the SQL and the time-out and returns a fresh two-row source for every query.
    std::unique_ptr<RowSource> query(const QString&, int) override { return std::make_unique<FixedRows>(); }
};

// Providers are registered on the process-wide registry, and nothing here removes them. A name
// pattern ("Test.Fixed.*") matches "test.fixed.2" despite different case. A predicate picks the
// provider from the Data Source suffix when no Provider key is given.
TEST(ProviderRegistry, FileProvidersRegisterByNameAndByPredicate) {
    ProviderRegistry::instance().registerByName(QStringLiteral("Test.Fixed.*"),
                                                [] { return std::make_unique<FixedProvider>(); });
    ProviderRegistry::instance().registerByPredicate(
        [](const ConnectionString& cs) {
            return cs.value(QStringLiteral("Data Source")).endsWith(QLatin1String(".fixed"));
        },
        [] { return std::make_unique<FixedProvider>(); });

    Connection byName(QStringLiteral("Provider=test.fixed.2;Data Source=x"));
    byName.open();
    EXPECT_EQ(byName.engine(), Engine::File);
    EXPECT_EQ(byName.tableNames(true).size(), 2);
    EXPECT_EQ(byName.defaultDatabase(), QStringLiteral("book"));
    // A file provider accepts queries but not execute(), which throws.
    EXPECT_THROW(byName.execute(QStringLiteral("DELETE FROM x")), DbError);

    Connection byFile(QStringLiteral("Data Source=/tmp/a.fixed"));
    byFile.open();
    QueryDataSet ds(&byFile);
    // The bracketed sheet name passes through to the provider, which ignores the SQL.
    ds.setSql(QStringLiteral("SELECT * FROM [Sheet1$]"));
    ds.open();
    EXPECT_EQ(ds.recordCount(), 2);
    // Rows from a file provider cannot be edited.
    EXPECT_FALSE(ds.canModify());
    EXPECT_EQ(ds.fieldByName(QStringLiteral("When")).dataType(), FieldType::Date);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("When")).asDateTime().date(), QDate(2020, 1, 2));
    // locate() finds the "b" row from "B" under options {true, false}. That leaves the cursor on
    // the second row, whose When is null.
    EXPECT_TRUE(ds.locate(QStringLiteral("Name"), {QStringLiteral("B")}, {true, false}));
    EXPECT_TRUE(ds.fieldByName(QStringLiteral("When")).isNull());

    Connection failing(QStringLiteral("Provider=Test.Fixed.1"));
    // With no Data Source, FixedProvider::open throws, and the DbError message reaches the caller
    // unchanged.
    EXPECT_EQ(ErrorOf([&] { failing.open(); }), QStringLiteral("no file"));
}

} // namespace

namespace {

// A table named in non-Latin letters is written back under its own name; a SQLite database another writer
// holds is reported as locked, not as a file that is no database.
TEST(SqliteTargets, NonLatinTableNamesAreWrittenAndALockedDatabaseIsSaidToBeLocked) {
    QTemporaryDir dir;
    const QString cs = "Provider=SQLite;Data Source=" + dir.filePath("t.db");
    Connection con(cs);
    con.open();
    // Table and column names in Cyrillic letters go through create, select and write-back.
    con.execute(QString::fromUtf8("CREATE TABLE цена (код VARCHAR(5), v INTEGER)"));
    QueryDataSet ds(&con);
    ds.setSql(QString::fromUtf8("SELECT * FROM цена"));
    ds.open();
    // The dataset takes its target table name from the SELECT, which is where post() writes the
    // appended row.
    EXPECT_EQ(ds.tableName(), QString::fromUtf8("цена"));
    ds.append();
    ds.fieldByName(QString::fromUtf8("код")).setValue("a");
    // Only "код" is set; v is left null.
    ds.post();
    QueryDataSet check(&con);
    check.setSql(QString::fromUtf8("SELECT count(*) FROM цена"));
    check.open();
    EXPECT_EQ(check.field(0)->asInteger(), 1);

    // An exclusive transaction holds the database lock, so a second connection cannot open it.
    con.execute("BEGIN EXCLUSIVE");
    Connection second(cs);
    // A 1-second connection time-out keeps the wait for the lock short.
    second.setConnectionTimeout(1);
    try {
        second.open();
        ADD_FAILURE() << "opened a database another writer holds";
    } catch (const DbError& e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains("locked")) << e.what();
        // The lock must be reported as such, not mistaken for a file that is no SQLite database.
        EXPECT_FALSE(message.contains("no SQLite database")) << e.what();
    }
    // Releases the exclusive lock taken above.
    con.execute("ROLLBACK");
}

} // namespace
