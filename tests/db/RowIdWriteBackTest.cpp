// A SQLite table without a primary key is written back by its rowid: equal rows are told apart, rows added
// by the dataset can be changed and deleted again, and a change made elsewhere is still refused.

#include "Connection.h"
#include "DbError.h"
#include "Engines.h"
#include "QueryDataSet.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tp::db;

namespace {

class SqliteRowId : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_cs = QStringLiteral("Provider=SQLite;Data Source=") + m_dir.filePath(QStringLiteral("r.db"));
        m_con = std::make_unique<Connection>(m_cs);
        m_con->open();
    }
    QStringList rows(const QString& sql) { return test::QueryRows(*m_con, sql); }

    QTemporaryDir m_dir;
    QString m_cs;
    std::unique_ptr<Connection> m_con;
};

TEST_F(SqliteRowId, EqualRowsAddedRowsAndChangesElsewhere) {
    m_con->execute(QStringLiteral("CREATE TABLE t (a INTEGER, b TEXT); INSERT INTO t VALUES (1, 'x'); "
                                  "INSERT INTO t VALUES (1, 'x'); INSERT INTO t VALUES (2, 'w')"));
    QueryDataSet ds(m_con.get());
    // An alias, a column order of its own and a closing semicolon: the row id stays out of the fields.
    ds.setSql(QStringLiteral("SELECT q.b, a FROM t q ORDER BY a;"));
    ds.open();
    ASSERT_EQ(ds.fieldCount(), 2);
    EXPECT_TRUE(ds.findsRowsByKey());

    ds.first();
    ds.edit();
    ds.fieldByName(QStringLiteral("b")).setAsString(QStringLiteral("y"));
    ds.post();
    EXPECT_EQ(rows(QStringLiteral("SELECT a, b FROM t ORDER BY rowid")), (QStringList{"1|y", "1|x", "2|w"}));

    ds.append();
    ds.fieldByName(QStringLiteral("a")).setAsInteger(1);
    ds.fieldByName(QStringLiteral("b")).setAsString(QStringLiteral("x"));
    ds.post();
    ds.edit();
    ds.fieldByName(QStringLiteral("b")).setAsString(QStringLiteral("new"));
    ds.post();
    EXPECT_EQ(rows(QStringLiteral("SELECT a, b FROM t ORDER BY rowid")),
              (QStringList{"1|y", "1|x", "2|w", "1|new"}));
    ds.deleteRecord();
    EXPECT_EQ(rows(QStringLiteral("SELECT a, b FROM t ORDER BY rowid")), (QStringList{"1|y", "1|x", "2|w"}));

    // The former value of a changed column is still compared: a row changed elsewhere is not overwritten.
    Connection other(m_cs);
    other.open();
    other.execute(QStringLiteral("UPDATE t SET b = 'v' WHERE a = 2"));
    ASSERT_TRUE(ds.locate(QStringLiteral("a"), {2}));
    ds.edit();
    ds.fieldByName(QStringLiteral("b")).setAsString(QStringLiteral("z"));
    try {
        ds.post();
        ADD_FAILURE() << "a row changed elsewhere was overwritten";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("changed or deleted"))) << e.message().toStdString();
    }
    ds.cancel();
    // A change of another column of that row goes through, as with a primary key.
    ds.edit();
    ds.fieldByName(QStringLiteral("a")).setAsInteger(3);
    ds.post();
    EXPECT_EQ(rows(QStringLiteral("SELECT a, b FROM t ORDER BY rowid")), (QStringList{"1|y", "1|x", "3|v"}));
}

TEST_F(SqliteRowId, ShadowedNamesViewsAndKeyedTables) {
    m_con->execute(QStringLiteral("CREATE TABLE s (rowid TEXT, v INTEGER); INSERT INTO s VALUES ('r', 1); "
                                  "INSERT INTO s VALUES ('r', 1); CREATE VIEW sv AS SELECT * FROM s; "
                                  "CREATE TABLE k (id INTEGER PRIMARY KEY, v INTEGER)"));
    struct Case {
        const char* sql;
        int fields;
        bool byKey;
    };
    const Case cases[] = {
        {"SELECT * FROM s", 2, true},   // a column named rowid: the row id is read as _rowid_
        {"SELECT * FROM sv", 2, false}, // a view has no row id
        {"SELECT * FROM k", 2, true},   // the primary key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        QueryDataSet ds(m_con.get());
        ds.setSql(QString::fromLatin1(c.sql));
        ds.open();
        EXPECT_EQ(ds.fieldCount(), c.fields);
        EXPECT_EQ(ds.findsRowsByKey(), c.byKey);
    }
    QueryDataSet ds(m_con.get());
    ds.setSql(QStringLiteral("SELECT * FROM s"));
    ds.open();
    ds.last();
    ds.edit();
    ds.fieldByName(QStringLiteral("rowid")).setAsString(QStringLiteral("second"));
    ds.post();
    EXPECT_EQ(rows(QStringLiteral("SELECT rowid, v FROM s ORDER BY _rowid_")),
              (QStringList{"r|1", "second|1"}));
}

} // namespace
