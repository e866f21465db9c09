// One table of dataset behaviours, run on every engine: SQLite, PostgreSQL, MariaDB and ODBC.

#include "Connection.h"
#include "DbError.h"
#include "Engines.h"
#include "QueryDataSet.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace tp::db;
using namespace tp::db::test;

namespace {

// Each test runs once per engine in AllEngines; SetUp makes a fresh people table on that engine
// and TearDown drops every table the test recorded in m_created.
class DataSetBehaviour : public ::testing::TestWithParam<EngineSpec> {
protected:
    void SetUp() override {
        // m_scratch supplies the connection string, table names and the engine's auto-id and
        // timestamp column types used below.
        m_scratch = std::make_unique<EngineScratch>(GetParam());
        // A non-empty skip reason skips the whole test before any connection is made.
        if (!m_scratch->skipReason().isEmpty())
            GTEST_SKIP() << m_scratch->skipReason().toStdString();
        m_con.setConnectionString(m_scratch->connectionString());
        m_con.setConnectionTimeout(5);
        m_con.setCommandTimeout(10);
        m_con.open();
        // Names are written in brackets on every engine, including the column with a space, [Last
        // Name].
        m_table = m_scratch->tableName(QStringLiteral("people"));
        m_con.execute(
            QStringLiteral("CREATE TABLE [%1] (id %2, name VARCHAR(40) NOT NULL, amount DECIMAL(10,2), "
                           "qty INTEGER, born DATE, stamp %3, active BOOLEAN, note TEXT, "
                           "[Last Name] VARCHAR(30))")
                .arg(m_table, m_scratch->autoIdColumn(), m_scratch->timestampType()));
        // Inserted in this order, these rows get ids 1 to 5: Alice, bob, Carol, Dave, alice; the
        // filter, locate and sort tests rely on those ids. O''Brien is a doubled quote inside the
        // SQL text.
        const char* rows[] = {
            "'Alice', 10.50, 3, '1990-05-01', '2021-01-02 10:11:12', TRUE, 'first', 'Smith'",
            "'bob', 20.00, NULL, '1985-12-31', NULL, FALSE, NULL, 'Jones'",
            "'Carol', NULL, 7, NULL, '2020-06-30 08:00:00', TRUE, 'O''Brien', 'smith'",
            "'Dave', 5.25, 3, '2000-02-29', '2022-12-31 23:59:59', NULL, 'x', 'Brown'",
            "'alice', 1.00, 0, '1990-05-01', '2019-03-04 05:06:07', FALSE, 'last', 'Jones'",
        };
        // id is left out of the column list, so the engine generates it.
        for (const char* r : rows)
            m_con.execute(
                QStringLiteral("INSERT INTO [%1] (name, amount, qty, born, stamp, active, note, [Last Name]) "
                               "VALUES (%2)")
                    .arg(m_table, QString::fromLatin1(r)));
        // Only recorded tables are dropped in TearDown.
        m_created.push_back(m_table);
    }

    void TearDown() override {
        // A skipped test never connected, so there is nothing to drop.
        if (!m_con.isConnected())
            return;
        // An open transaction is rolled back first, so the drops run outside it.
        if (m_con.inTransaction())
            m_con.rollback();
        for (const QString& t : m_created) {
            try {
                // A failing drop is swallowed, so the remaining tables are still dropped and the
                // test result is not changed.
                m_con.execute(QStringLiteral("DROP TABLE [%1]").arg(t));
            } catch (const DbError&) {
            }
        }
    }

    // The default order by id makes record numbers match ids; the text is appended as given, so a
    // caller passes its own leading space and clause, such as a WHERE.
    void openPeople(QueryDataSet& ds, const QString& order = QStringLiteral(" ORDER BY id")) {
        ds.setConnection(&m_con);
        ds.setSql(QStringLiteral("SELECT * FROM [%1]").arg(m_table) + order);
        ds.open();
    }

    // Reads each visible record's value by position through valueAt, in the current sort and
    // filter order, without moving the current record.
    static std::vector<qint64> Ids(QueryDataSet& ds, const QString& field = QStringLiteral("id")) {
        std::vector<qint64> ids;
        for (int p = 0; p < ds.recordCount(); ++p)
            ids.push_back(ds.valueAt(p, ds.fieldByName(field).index()).toLongLong());
        return ids;
    }
    // Sorted so filter results can be compared as sets, whatever the current order.
    static std::vector<qint64> SortedIds(QueryDataSet& ds) {
        auto ids = Ids(ds);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // The rows of a statement read through a fresh connection, as text.
    std::vector<QStringList> ReadBack(const QString& sql) {
        // A separate connection reads what the table holds, not what the dataset has cached.
        Connection fresh(m_scratch->connectionString());
        fresh.open();
        QueryDataSet ds(&fresh);
        ds.setSql(sql);
        ds.open();
        std::vector<QStringList> rows;
        for (ds.first(); !ds.eof(); ds.next()) {
            QStringList row;
            for (int i = 0; i < ds.fieldCount(); ++i)
                row << (ds.field(i)->isNull() ? QStringLiteral("<null>") : ds.field(i)->asString());
            rows.push_back(row);
        }
        return rows;
    }

    std::unique_ptr<EngineScratch> m_scratch;
    Connection m_con;
    QString m_table;
    std::vector<QString> m_created;
};

TEST_P(DataSetBehaviour, FieldTypesMetadataAndValues) {
    QueryDataSet ds;
    openPeople(ds);
    // The table's nine columns, in declared order.
    ASSERT_EQ(ds.fieldCount(), 9);
    EXPECT_EQ(ds.recordCount(), 5);
    EXPECT_TRUE(ds.canModify());

    struct Expect {
        const char* name;
        FieldType type;
        int size;
    };
    // Size is checked only where it is non-zero, which is the two VARCHAR columns.
    const Expect expected[] = {{"id", FieldType::AutoInc, 0},
                               {"name", FieldType::WideString, 40},
                               {"amount", FieldType::BCD, 0},
                               {"qty", FieldType::Integer, 0},
                               {"born", FieldType::Date, 0},
                               {"stamp", FieldType::DateTime, 0},
                               {"active", FieldType::Boolean, 0},
                               {"note", FieldType::WideMemo, 0},
                               {"Last Name", FieldType::WideString, 30}};
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        Field& f = ds.fieldByName(QString::fromLatin1(e.name));
        EXPECT_EQ(FieldTypeName(f.dataType()), FieldTypeName(e.type));
        if (e.size) {
            EXPECT_EQ(f.size(), e.size);
        }
    }
    EXPECT_EQ(ds.fieldByName(QStringLiteral("amount")).precision(), 10);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("amount")).scale(), 2);
    // The auto-id column stays writable, so a key can be given on insert.
    EXPECT_FALSE(ds.fieldByName(QStringLiteral("id")).readOnly()) << "a generated key may be given";
    EXPECT_TRUE(ds.fieldByName(QStringLiteral("name")).required());
    EXPECT_FALSE(ds.fieldByName(QStringLiteral("qty")).required());
    EXPECT_EQ(ds.fieldByName(QStringLiteral("qty")).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // findField returns null for an unknown name where fieldByName throws.
    EXPECT_EQ(ds.findField(QStringLiteral("missing")), nullptr);
    EXPECT_THROW(ds.fieldByName(QStringLiteral("missing")), DbError);

    ds.first();
    EXPECT_EQ(ds.fieldByName(QStringLiteral("id")).asInteger(), 1);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("name")).asString(), QStringLiteral("Alice"));
    EXPECT_DOUBLE_EQ(ds.fieldByName(QStringLiteral("amount")).asFloat(), 10.5);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("qty")).value().toLongLong(), 3);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("born")).value().typeId(), QMetaType::QDate);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("born")).value().toDate(), QDate(1990, 5, 1));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("born")).asString(), QStringLiteral("1990-05-01"));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("stamp")).asDateTime(),
              QDateTime(QDate(2021, 1, 2), QTime(10, 11, 12)));
    EXPECT_TRUE(ds.fieldByName(QStringLiteral("active")).asBoolean());
    EXPECT_EQ(ds.fieldByName(QStringLiteral("active")).value().typeId(), QMetaType::Bool);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("note")).asString(), QStringLiteral("first"));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("Last Name")).asString(), QStringLiteral("Smith"));

    ds.next();
    // bob's row has NULL qty, stamp and note; its FALSE active is a value, not a null.
    EXPECT_TRUE(ds.fieldByName(QStringLiteral("qty")).isNull());
    EXPECT_TRUE(ds.fieldByName(QStringLiteral("stamp")).isNull());
    EXPECT_TRUE(ds.fieldByName(QStringLiteral("note")).isNull());
    // A null field reads as an empty string.
    EXPECT_EQ(ds.fieldByName(QStringLiteral("note")).asString(), QString());
    EXPECT_FALSE(ds.fieldByName(QStringLiteral("active")).asBoolean());
    EXPECT_FALSE(ds.fieldByName(QStringLiteral("active")).isNull());

    // A stored value's text is the text of its value, read from the store or from the record being edited.
    for (ds.first(); !ds.eof(); ds.next()) {
        for (int f = 0; f < ds.fieldCount(); ++f) {
            const Field& field = *ds.field(f);
            EXPECT_EQ(field.asString(), Field::textOf(field.value(), field.dataType()))
                << field.fieldName().toStdString() << " of record " << ds.recNo();
        }
    }
    ds.first();
    ds.edit();
    // A UTC value shows its own wall clock, 01:02:03, with three-digit milliseconds, .045.
    ds.fieldByName(QStringLiteral("stamp"))
        .setValue(QDateTime(QDate(2020, 2, 29), QTime(1, 2, 3, 45), Qt::UTC));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("stamp")).asString(), QStringLiteral("2020-02-29 01:02:03.045"));
    // Cancel drops the edit, so the stored stamp is unchanged.
    ds.cancel();
}

TEST_P(DataSetBehaviour, NavigationAndBookmarks) {
    QueryDataSet ds;
    openPeople(ds);
    ds.first();
    EXPECT_TRUE(ds.bof());
    EXPECT_FALSE(ds.eof());
    EXPECT_EQ(ds.recNo(), 1);
    int seen = 0;
    // next past the last record sets eof and leaves recNo on 5.
    while (!ds.eof()) {
        ++seen;
        ds.next();
    }
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(ds.recNo(), 5);
    // prior clears eof.
    ds.prior();
    EXPECT_FALSE(ds.eof());
    EXPECT_EQ(ds.recNo(), 4);
    // From record 4 only three steps back are possible; moveBy returns the steps actually taken,
    // -3, and stops at bof.
    EXPECT_EQ(ds.moveBy(-10), -3);
    EXPECT_TRUE(ds.bof());
    EXPECT_EQ(ds.recNo(), 1);
    // last sets eof as well, not only a move past the end.
    ds.last();
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.fieldByName(QStringLiteral("id")).asInteger(), 5);
    ds.setRecNo(3);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("name")).asString(), QStringLiteral("Carol"));

    Bookmark carol = ds.bookmark();
    ds.setRecNo(1);
    Bookmark alice = ds.bookmark();
    EXPECT_TRUE(ds.bookmarkValid(carol));
    EXPECT_EQ(ds.compareBookmarks(carol, carol), 0);
    // compareBookmarks is antisymmetric: swapping the arguments flips the sign.
    EXPECT_EQ(ds.compareBookmarks(alice, carol), -ds.compareBookmarks(carol, alice));
    EXPECT_NE(ds.compareBookmarks(alice, carol), 0);

    // A bookmark still finds its record after the sort changes.
    ds.setSort(QStringLiteral("name DESC"));
    ds.gotoBookmark(carol);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("name")).asString(), QStringLiteral("Carol"));

    // A filter that hides the bookmarked record makes the bookmark invalid and gotoBookmark throw;
    // removing the filter makes it valid again.
    ds.setFilter(QStringLiteral("name <> 'Carol'"));
    ds.setFiltered(true);
    EXPECT_FALSE(ds.bookmarkValid(carol));
    EXPECT_THROW(ds.gotoBookmark(carol), DbError);
    ds.setFiltered(false);
    EXPECT_TRUE(ds.bookmarkValid(carol));
    // After freeBookmark the bookmark is invalid whatever the filter.
    ds.freeBookmark(carol);
    EXPECT_FALSE(ds.bookmarkValid(carol));

    QueryDataSet empty;
    // The WHERE clause stands in place of the default order and matches no row.
    openPeople(empty, QStringLiteral(" WHERE id < 0"));
    EXPECT_TRUE(empty.isEmpty());
    empty.first();
    EXPECT_TRUE(empty.bof());
    EXPECT_TRUE(empty.eof());
    // An empty dataset is at bof and eof at once, with record number 0 and every field null.
    EXPECT_EQ(empty.recNo(), 0);
    EXPECT_TRUE(empty.fieldByName(QStringLiteral("name")).isNull());
}

// One filter text, the ids it must leave visible in ascending order, and the two filter options it
// runs with.
struct FilterCase {
    const char* text;
    std::vector<qint64> ids;
    bool caseInsensitive = false;
    bool partial = false;
};

TEST_P(DataSetBehaviour, FilterExpressions) {
    // Here "= NULL" matches null cells and "<> NULL" non-null ones; LIKE takes both * and % as
    // wildcards; dates compare from quoted text or #...# literals; true and false are read in any
    // case. Dave's NULL active matches neither "= true" nor its NOT, so only bob and alice (2, 5)
    // plus Carol's qty 7 match that NOT case. With partial, 'Al*' matches Alice (case-sensitive,
    // so not alice); without it, nothing matches.
    const FilterCase cases[] = {
        {"qty = 3", {1, 4}},
        {"qty <> 3", {3, 5}},
        {"(qty =  NULL )", {2}},
        {"qty <> NULL", {1, 3, 4, 5}},
        {"qty IS NULL OR qty IS NOT NULL", {1, 2, 3, 4, 5}},
        {"qty IS NOT NULL AND amount > 5", {1, 4}},
        {"name = 'alice'", {5}},
        {"name = 'alice'", {1, 5}, true},
        {"name LIKE 'A*'", {1}},
        {"name LIKE 'A*'", {1, 5}, true},
        {"name like '%o%'", {2, 3}},
        {"NOT name LIKE '*e'", {2, 3}},
        {"born >= '1990-01-01' AND born < '1991-01-01'", {1, 5}},
        {"born = #2000-02-29#", {4}},
        {"stamp > '2021-01-01'", {1, 4}},
        {"active = true", {1, 3}},
        {"active = False", {2, 5}},
        {"NOT (active = true) OR qty = 7", {2, 3, 5}},
        {"NOT (qty = 3)", {3, 5}},
        {"[Last Name] = 'smith'", {1, 3}, true},
        {"(note = 'O''Brien')", {3}},
        {"name = 'Al*'", {1}, false, true},
        {"name = 'Al*'", {}, false, false},
        {"amount >= 5.25 AND amount <= 10.5", {1, 4}},
        {"((qty = 3) AND (name <> 'Dave')) OR (id = 2)", {1, 2}},
    };
    QueryDataSet ds;
    openPeople(ds);
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.caseInsensitive ? " (case-insensitive)" : "") +
                     (c.partial ? " (partial)" : ""));
        // The options are set before the filter text in each case.
        ds.setFilterOptions({c.caseInsensitive, c.partial});
        ds.setFilter(QString::fromLatin1(c.text));
        ds.setFiltered(true);
        EXPECT_EQ(SortedIds(ds), c.ids);
        ds.setFiltered(false);
    }

    // Options are reset, then the dataset is left filtered to ids 1 and 4 with Dave (4) current.
    ds.setFilterOptions({});
    ds.setFilter(QStringLiteral("qty = 3"));
    ds.setFiltered(true);
    ds.last();
    // Each text must throw an error that mentions a filter expression.
    const char* invalid[] = {"qty = ",   "nosuch = 1",  "name = 'x",          "qty = 3 AND",
                             "(qty = 3", "qty = 'abc'", "born = 'not a date'"};
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        try {
            ds.setFilter(QString::fromLatin1(text));
            ADD_FAILURE() << "no error";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("filter expression")))
                << e.message().toStdString();
        }
        // A refused filter leaves the previous text, the filtered flag, the visible records and
        // the current record as they were.
        EXPECT_EQ(ds.filter(), QStringLiteral("qty = 3"));
        EXPECT_TRUE(ds.filtered());
        EXPECT_EQ(SortedIds(ds), (std::vector<qint64>{1, 4}));
        EXPECT_EQ(ds.fieldByName(QStringLiteral("id")).asInteger(), 4);
    }
    try {
        ds.setFilter(QStringLiteral("nosuch = 1"));
    } catch (const DbError& e) {
        // The error for an unknown field names that field.
        EXPECT_TRUE(e.message().contains(QStringLiteral("nosuch")));
    }
    // Switched off, the text stays and comes back when switched on again.
    ds.setFiltered(false);
    // Five records with the filter off, two with it on.
    EXPECT_EQ(ds.recordCount(), 5);
    ds.setFiltered(true);
    EXPECT_EQ(ds.recordCount(), 2);
}

TEST_P(DataSetBehaviour, Locate) {
    QueryDataSet ds;
    openPeople(ds);
    auto id = [&] { return ds.fieldByName(QStringLiteral("id")).asInteger(); };
    // Case-sensitive by default, so only the lower-case alice (5) matches.
    EXPECT_TRUE(ds.locate(QStringLiteral("name"), {QStringLiteral("alice")}));
    EXPECT_EQ(id(), 5);
    // The options read as case-insensitive, then partial, as the 'ca' searches below show;
    // case-insensitively Alice (1) comes first in id order.
    EXPECT_TRUE(ds.locate(QStringLiteral("name"), {QStringLiteral("ALICE")}, {true, false}));
    EXPECT_EQ(id(), 1);
    ds.setSort(QStringLiteral("id DESC"));
    // In descending id order the first match is alice (5).
    EXPECT_TRUE(ds.locate(QStringLiteral("name"), {QStringLiteral("ALICE")}, {true, false}));
    EXPECT_EQ(id(), 5) << "the first match in the current order";
    ds.setSort(QString());
    // Several fields are separated by semicolons, with one value for each.
    EXPECT_TRUE(ds.locate(QStringLiteral("qty;born"), {3, QDate(2000, 2, 29)}));
    EXPECT_EQ(id(), 4);
    EXPECT_TRUE(ds.locate(QStringLiteral("qty;Last Name"), {3, QStringLiteral("SMITH")}, {true, false}));
    EXPECT_EQ(id(), 1);
    EXPECT_TRUE(ds.locate(QStringLiteral("name"), {QStringLiteral("ca")}, {true, true}));
    EXPECT_EQ(id(), 3);
    EXPECT_FALSE(ds.locate(QStringLiteral("name"), {QStringLiteral("ca")}, {false, true}));
    // An empty QVariant matches a null cell: bob's qty.
    EXPECT_TRUE(ds.locate(QStringLiteral("qty"), {QVariant()}));
    EXPECT_EQ(id(), 2);
    EXPECT_FALSE(ds.locate(QStringLiteral("name"), {QStringLiteral("nobody")}));
    EXPECT_EQ(id(), 2) << "a failed locate keeps the current record";
    // A value that cannot be converted to the field's type finds nothing rather than throwing.
    EXPECT_FALSE(ds.locate(QStringLiteral("qty"), {QStringLiteral("not a number")}));
    // An unknown field name throws.
    EXPECT_THROW(ds.locate(QStringLiteral("nosuch"), {1}), DbError);

    // The index follows posts and deletes.
    ASSERT_TRUE(ds.locate(QStringLiteral("name"), {QStringLiteral("bob")}));
    ds.edit();
    ds.fieldByName(QStringLiteral("name")).setAsString(QStringLiteral("Zed"));
    ds.post();
    // After the post, bob is no longer found by its old name but by the new one.
    EXPECT_FALSE(ds.locate(QStringLiteral("name"), {QStringLiteral("bob")}));
    EXPECT_TRUE(ds.locate(QStringLiteral("name"), {QStringLiteral("zed")}, {true, false}));
    EXPECT_EQ(id(), 2);
    ds.append();
    ds.fieldByName(QStringLiteral("name")).setAsString(QStringLiteral("Yolanda"));
    ds.post();
    EXPECT_TRUE(ds.locate(QStringLiteral("name"), {QStringLiteral("YOLANDA")}, {true, false}));
    // The appended record gets a generated key above the five seeded ids.
    const qint64 newId = id();
    EXPECT_GT(newId, 5);
    ds.deleteRecord();
    // The deleted record is no longer found.
    EXPECT_FALSE(ds.locate(QStringLiteral("name"), {QStringLiteral("Yolanda")}, {true, false}));
    // Filtered-out records are not found.
    ds.setFilter(QStringLiteral("qty > 3"));
    ds.setFiltered(true);
    EXPECT_FALSE(ds.locate(QStringLiteral("name"), {QStringLiteral("Alice")}));
    EXPECT_TRUE(ds.locate(QStringLiteral("name"), {QStringLiteral("Carol")}));
}

TEST_P(DataSetBehaviour, Sort) {
    QueryDataSet ds;
    openPeople(ds);
    // Dave (id 4) is current before sorting.
    ds.setRecNo(4);
    // qty descending puts Carol (7) first, then Alice and Dave (3, ordered by name), then alice
    // (0), and bob's NULL qty last.
    ds.setSort(QStringLiteral("qty DESC, name"));
    EXPECT_EQ(Ids(ds), (std::vector<qint64>{3, 1, 4, 5, 2}));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("id")).asInteger(), 4) << "sorting keeps the current record";
    // Smith and smith sort as equal, so id DESC decides between them: 3 before 1; the two Jones
    // rows give 5 before 2.
    ds.setSort(QStringLiteral("[Last Name], id DESC"));
    EXPECT_EQ(Ids(ds), (std::vector<qint64>{4, 5, 2, 3, 1}));
    // Carol's NULL born sorts first; Alice and alice share a birth date, so the stamp DESC
    // tie-break puts 1 (2021) before 5 (2019).
    ds.setSort(QStringLiteral("born, stamp DESC"));
    EXPECT_EQ(Ids(ds), (std::vector<qint64>{3, 2, 1, 5, 4}));
    // The TEXT column note and an unknown field are both refused.
    EXPECT_THROW(ds.setSort(QStringLiteral("note")), DbError);
    EXPECT_THROW(ds.setSort(QStringLiteral("nosuch DESC")), DbError);
    EXPECT_EQ(ds.sort(), QStringLiteral("born, stamp DESC")) << "a refused sort leaves the order as it was";
    // An empty sort returns to the query's own order by id.
    ds.setSort(QString());
    EXPECT_EQ(Ids(ds), (std::vector<qint64>{1, 2, 3, 4, 5}));
}

TEST_P(DataSetBehaviour, EditingWritesBack) {
    QueryDataSet ds;
    openPeople(ds);
    ds.append();
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    ds.fieldByName(QStringLiteral("name")).setAsString(QStringLiteral("Eve"));
    ds.fieldByName(QStringLiteral("amount")).setAsFloat(7.5);
    // A date can be given as text.
    ds.fieldByName(QStringLiteral("born")).setValue(QStringLiteral("2001-01-01"));
    ds.fieldByName(QStringLiteral("active")).setAsBoolean(true);
    ds.fieldByName(QStringLiteral("Last Name")).setAsString(QStringLiteral("Evans"));
    // A wall-clock value carried as UTC (as the file readers give them) keeps its wall clock.
    ds.fieldByName(QStringLiteral("stamp")).setValue(QDateTime(QDate(2001, 1, 1), QTime(1, 2, 3), Qt::UTC));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("stamp")).asDateTime(),
              QDateTime(QDate(2001, 1, 1), QTime(1, 2, 3)));
    // Text that is no integer throws; the record stays in insert mode and is posted below.
    EXPECT_THROW(ds.fieldByName(QStringLiteral("qty")).setAsString(QStringLiteral("many")), DbError);
    ds.post();
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    // The posted record becomes the sixth and current record, with its generated id read back.
    EXPECT_EQ(ds.recordCount(), 6);
    EXPECT_EQ(ds.recNo(), 6);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("id")).asInteger(), 6) << "the generated key comes back";

    ds.first();
    ds.edit();
    ds.fieldByName(QStringLiteral("qty")).setAsInteger(9);
    // clear stores NULL, which the read-back shows as <null>.
    ds.fieldByName(QStringLiteral("note")).clear();
    ds.fieldByName(QStringLiteral("stamp")).setAsDateTime(QDateTime(QDate(2023, 7, 8), QTime(9, 10, 11)));
    ds.post();

    ds.setRecNo(2);
    // Insert at record 2, then cancel: the record count is unchanged and bob (2) is current again.
    ds.insert();
    ds.fieldByName(QStringLiteral("name")).setAsString(QStringLiteral("Nobody"));
    ds.cancel();
    EXPECT_EQ(ds.recordCount(), 6);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("id")).asInteger(), 2);

    // Cancel after an edit brings back the stored name.
    ds.edit();
    ds.fieldByName(QStringLiteral("name")).setAsString(QStringLiteral("Changed"));
    ds.cancel();
    EXPECT_EQ(ds.fieldByName(QStringLiteral("name")).asString(), QStringLiteral("bob"));

    ds.append();
    // name is NOT NULL, so a record without it cannot be posted.
    EXPECT_THROW(ds.post(), DbError) << "a required field without a value";
    ds.cancel();

    ASSERT_TRUE(ds.locate(QStringLiteral("id"), {3}));
    // Deleting id 3 leaves five records, with the next one, id 4, current.
    ds.deleteRecord();
    EXPECT_EQ(ds.recordCount(), 5);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("id")).asInteger(), 4);

    const auto rows =
        ReadBack(QStringLiteral("SELECT id, name, qty, note, born, active, stamp, [Last Name] FROM [%1] "
                                "ORDER BY id")
                     .arg(m_table));
    ASSERT_EQ(rows.size(), 5u);
    // Alice's row shows the edits; the boolean reads back as "True".
    EXPECT_EQ(rows[0], (QStringList{"1", "Alice", "9", "<null>", "1990-05-01", "True", "2023-07-08 09:10:11",
                                    "Smith"}));
    EXPECT_EQ(rows[1].value(1), QStringLiteral("bob"));
    // Id 3 was deleted, so the third stored row is id 4.
    EXPECT_EQ(rows[2].value(0), QStringLiteral("4"));
    EXPECT_EQ(rows[4], (QStringList{"6", "Eve", "<null>", "<null>", "2001-01-01", "True",
                                    "2001-01-01 01:02:03", "Evans"}));
}

TEST_P(DataSetBehaviour, GeneratedKeysAreGeneratedOrGiven) {
    QueryDataSet ds;
    openPeople(ds);
    // Appends one record, optionally setting its key, and returns the key the record has after the
    // post.
    auto add = [&](const QString& name, const QVariant& id, bool assignId) {
        ds.append();
        ds.fieldByName(QStringLiteral("name")).setAsString(name);
        if (assignId)
            ds.fieldByName(QStringLiteral("id")).setValue(id);
        ds.post();
        return ds.fieldByName(QStringLiteral("id")).asInteger();
    };
    EXPECT_EQ(add(QStringLiteral("Given"), 100, true), 100);
    const qint64 generated = add(QStringLiteral("Generated"), {}, false);
    EXPECT_NE(generated, 100);
    EXPECT_GT(generated, 5);
    const qint64 nullGiven = add(QStringLiteral("Null given"), QVariant(), true);
    // A key set to null is treated as not given, so the engine generates one.
    EXPECT_GT(nullGiven, 5) << "a key given as null is generated";
    EXPECT_NE(nullGiven, generated);
    EXPECT_NE(nullGiven, 100);

    // Read back ordered by name: Generated, Given, Null given.
    const auto rows =
        ReadBack(QStringLiteral("SELECT id, name FROM [%1] WHERE id > 5 ORDER BY name").arg(m_table));
    EXPECT_EQ(rows, (std::vector<QStringList>{{QString::number(generated), QStringLiteral("Generated")},
                                              {QStringLiteral("100"), QStringLiteral("Given")},
                                              {QString::number(nullGiven), QStringLiteral("Null given")}}));

    // Columns the engine computes itself stay read-only; the dataset still reads them back.
    const QString computed = m_scratch->tableName(QStringLiteral("computed"));
    m_created.push_back(computed);
    // Each engine gets its own syntax for a column computed from n.
    switch (m_scratch->flavor()) {
    case Flavor::SQLite:
        m_con.execute(QStringLiteral("CREATE TABLE [%1] (id INTEGER PRIMARY KEY, n INTEGER, "
                                     "twice INTEGER GENERATED ALWAYS AS (n * 2))")
                          .arg(computed));
        break;
    case Flavor::PostgreSQL:
        m_con.execute(
            QStringLiteral("CREATE TABLE [%1] (id INTEGER GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
                           "n INTEGER, twice INTEGER GENERATED ALWAYS AS (n * 2) STORED)")
                .arg(computed));
        break;
    case Flavor::MySQL:
        m_con.execute(QStringLiteral("CREATE TABLE [%1] (id INT AUTO_INCREMENT PRIMARY KEY, n INTEGER, "
                                     "twice INTEGER GENERATED ALWAYS AS (n * 2) STORED)")
                          .arg(computed));
        break;
    }
    QueryDataSet c(&m_con);
    c.setSql(QStringLiteral("SELECT id, n, twice FROM [%1]").arg(computed));
    c.open();
    // Only PostgreSQL's GENERATED ALWAYS identity makes id read-only.
    EXPECT_EQ(c.fieldByName(QStringLiteral("id")).readOnly(), m_scratch->flavor() == Flavor::PostgreSQL)
        << "only an identity GENERATED ALWAYS refuses a given key";
    EXPECT_TRUE(c.fieldByName(QStringLiteral("twice")).readOnly());
    c.append();
    c.fieldByName(QStringLiteral("n")).setAsInteger(21);
    // Setting the computed column throws.
    EXPECT_THROW(c.fieldByName(QStringLiteral("twice")).setAsInteger(1), DbError);
    c.post();
    EXPECT_GT(c.fieldByName(QStringLiteral("id")).asInteger(), 0);
    // After the edit the engine recomputes twice: n 4 gives 8 in the table.
    c.edit();
    c.fieldByName(QStringLiteral("n")).setAsInteger(4);
    c.post();
    EXPECT_EQ(ReadBack(QStringLiteral("SELECT n, twice FROM [%1]").arg(computed)),
              (std::vector<QStringList>{{QStringLiteral("4"), QStringLiteral("8")}}));
}

TEST_P(DataSetBehaviour, ChangesMadeElsewhereAreErrors) {
    QueryDataSet ds;
    openPeople(ds);
    // The changes below come through a second connection after ds has loaded its rows, so ds still
    // holds the old values.
    Connection other(m_scratch->connectionString());
    other.open();
    other.execute(QStringLiteral("UPDATE [%1] SET name = 'Bobby' WHERE id = 2").arg(m_table));
    other.execute(QStringLiteral("DELETE FROM [%1] WHERE id = 3").arg(m_table));

    // Carol (id 3) is still in the dataset's cache after being deleted in the table.
    ASSERT_TRUE(ds.locate(QStringLiteral("id"), {3}));
    ds.edit();
    ds.fieldByName(QStringLiteral("name")).setAsString(QStringLiteral("X"));
    try {
        ds.post();
        ADD_FAILURE() << "updating a deleted row gave no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("changed or deleted"))) << e.message().toStdString();
    }
    // After a failed post the record stays in edit mode.
    EXPECT_EQ(ds.state(), DataSetState::Edit) << "a failed post keeps the edit";
    ds.cancel();

    // bob's row was renamed elsewhere; the cached row no longer matches the stored one, so this
    // post is refused too.
    ASSERT_TRUE(ds.locate(QStringLiteral("id"), {2}));
    ds.edit();
    ds.fieldByName(QStringLiteral("name")).setAsString(QStringLiteral("Robert"));
    EXPECT_THROW(ds.post(), DbError);
    ds.cancel();
    ASSERT_TRUE(ds.locate(QStringLiteral("id"), {3}));
    // Deleting a record already deleted elsewhere throws as well.
    EXPECT_THROW(ds.deleteRecord(), DbError) << "deleting a row deleted elsewhere";

    const auto rows = ReadBack(QStringLiteral("SELECT name FROM [%1] WHERE id = 2").arg(m_table));
    ASSERT_EQ(rows.size(), 1u);
    // The name set by the other connection is kept.
    EXPECT_EQ(rows[0].value(0), QStringLiteral("Bobby"));

    // Without a primary key a row is found by all its values, so an update that would touch two rows is
    // refused; native SQLite finds it by its rowid, so one of two equal rows is updated alone.
    const QString twin = m_scratch->tableName(QStringLiteral("twins"));
    m_con.execute(QStringLiteral("CREATE TABLE [%1] (a INTEGER, b VARCHAR(10))").arg(twin));
    m_created.push_back(twin);
    m_con.execute(QStringLiteral("INSERT INTO [%1] (a, b) VALUES (1, 'x')").arg(twin));
    m_con.execute(QStringLiteral("INSERT INTO [%1] (a, b) VALUES (1, 'x')").arg(twin));
    m_con.execute(QStringLiteral("INSERT INTO [%1] (a, b) VALUES (2, NULL)").arg(twin));
    QueryDataSet t(&m_con);
    t.setSql(QStringLiteral("SELECT * FROM [%1] ORDER BY a").arg(twin));
    t.open();
    // Only native SQLite is expected to find rows by key (its rowid) here.
    const bool byRowId = m_con.engine() == Engine::SQLite;
    EXPECT_EQ(t.findsRowsByKey(), byRowId);
    t.first();
    t.edit();
    t.fieldByName(QStringLiteral("b")).setAsString(QStringLiteral("y"));
    // With a rowid only the first of the equal rows changes; without one the update matches both
    // rows and is refused with "not unique".
    if (byRowId) {
        t.post();
    } else {
        try {
            t.post();
            ADD_FAILURE() << "an update of two rows gave no error";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("not unique"))) << e.message().toStdString();
        }
        t.cancel();
    }
    // The last row, (2, NULL), is unique even though one of its values is NULL, so its update
    // succeeds on every engine.
    t.last();
    t.edit();
    t.fieldByName(QStringLiteral("b")).setAsString(QStringLiteral("z"));
    t.post();
    const auto twins = ReadBack(QStringLiteral("SELECT a, b FROM [%1] ORDER BY a, b").arg(twin));
    ASSERT_EQ(twins.size(), 3u);
    EXPECT_EQ(twins[0], (QStringList{"1", "x"}));
    EXPECT_EQ(twins[1], (QStringList{"1", byRowId ? "y" : "x"}));
    EXPECT_EQ(twins[2], (QStringList{"2", "z"}));
}

TEST_P(DataSetBehaviour, FailedPostInTransactionIsUndoneAlone) {
    // A primary key on code, so a second A is refused; made has a default of 42.
    const QString codes = m_scratch->tableName(QStringLiteral("codes"));
    m_con.execute(
        QStringLiteral("CREATE TABLE [%1] (code VARCHAR(10) PRIMARY KEY, label VARCHAR(20) NOT NULL, "
                       "made INTEGER DEFAULT 42)")
            .arg(codes));
    m_created.push_back(codes);
    QueryDataSet ds(&m_con);
    ds.setSql(QStringLiteral("SELECT * FROM [%1]").arg(codes));
    ds.open();
    auto add = [&](const char* code, const char* label) {
        ds.append();
        ds.fieldByName(QStringLiteral("code")).setAsString(QString::fromLatin1(code));
        ds.fieldByName(QStringLiteral("label")).setAsString(QString::fromLatin1(label));
        ds.post();
    };
    m_con.beginTransaction();
    add("A", "first");
    // The default filled in by the engine is read back after the post.
    EXPECT_EQ(ds.fieldByName(QStringLiteral("made")).asInteger(), 42) << "a default value comes back";
    EXPECT_THROW(add("A", "again"), DbError);
    // Cancel drops the refused record so the next append can start.
    ds.cancel();
    // Failed reads and commands inside the transaction are undone alone too.
    QueryDataSet bad(&m_con);
    bad.setSql(QStringLiteral("SELECT * FROM [no such table]"));
    // Both failures leave the transaction usable, so B is still added and committed.
    EXPECT_THROW(bad.open(), DbError);
    EXPECT_THROW(m_con.execute(QStringLiteral("INSERT INTO [no such table] VALUES (1)")), DbError);
    add("B", "second");
    m_con.commit();

    // C is added in a second transaction that is rolled back, so it never reaches the table.
    m_con.beginTransaction();
    add("C", "rolled back");
    m_con.rollback();

    const auto rows = ReadBack(QStringLiteral("SELECT code, label, made FROM [%1] ORDER BY code").arg(codes));
    // Only A and B remain, both with the default 42.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (QStringList{"A", "first", "42"}));
    EXPECT_EQ(rows[1], (QStringList{"B", "second", "42"}));
}

TEST_P(DataSetBehaviour, PostedRecordsNotKeptGoToTheTableOnly) {
    QueryDataSet ds;
    openPeople(ds);
    // With this off, posted appends are written to the table but not kept in the dataset.
    ds.setKeepsPostedAppends(false);
    ds.first();
    ds.next();
    const auto add = [&](const QString& name) {
        ds.append();
        ds.fieldByName(QStringLiteral("name")).setAsString(name);
        ds.fieldByName(QStringLiteral("qty")).setAsInteger(11);
        ds.post();
    };
    add(QStringLiteral("Erin"));
    add(QStringLiteral("Frank"));
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    // The two posted records are not added to the dataset's five.
    EXPECT_EQ(ds.recordCount(), 5);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("name")).asString(), "bob")
        << "the record it was on stays current";
    // A refused record keeps its values for the report of the failure.
    ds.append();
    ds.fieldByName(QStringLiteral("qty")).setAsInteger(12);
    EXPECT_THROW(ds.post(), DbError);
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("qty")).asInteger(), 12);
    ds.cancel();
    // Erin and Frank reached the table; the refused record did not.
    EXPECT_EQ(ReadBack(QStringLiteral("SELECT name FROM [%1] WHERE qty = 11 ORDER BY name").arg(m_table)),
              (std::vector<QStringList>{{"Erin"}, {"Frank"}}));
    // Turned back on, a posted append is kept in the dataset.
    ds.setKeepsPostedAppends(true);
    add(QStringLiteral("Gina"));
    EXPECT_EQ(ds.recordCount(), 6);
}

TEST_P(DataSetBehaviour, WideDecimalsStayExact) {
    const QString dec = m_scratch->tableName(QStringLiteral("dec"));
    m_con.execute(QStringLiteral("CREATE TABLE [%1] (id INTEGER PRIMARY KEY, v DECIMAL(24,4))").arg(dec));
    m_created.push_back(dec);
    // SQLite keeps decimals as doubles: there the wide value stays within their digits.
    const bool sqlite = m_scratch->flavor() == Flavor::SQLite;
    // On SQLite the wide value is smaller, so it stays within a double's digits.
    const char* wide = sqlite ? "123456789.1250" : "12345678901234567.1250";
    // The values go to ids 1 to 5 in this order, with id 5 NULL.
    const char* values[] = {wide, "10.5", "9", "-0.0001", "NULL"};
    for (int i = 0; i < 5; ++i)
        m_con.execute(QStringLiteral("INSERT INTO [%1] (id, v) VALUES (%2, %3)")
                          .arg(dec)
                          .arg(i + 1)
                          .arg(QLatin1String(values[i])));
    QueryDataSet ds(&m_con);
    ds.setSql(QStringLiteral("SELECT * FROM [%1] ORDER BY id").arg(dec));
    ds.open();
    Field& v = ds.fieldByName(QStringLiteral("v"));
    EXPECT_EQ(v.dataType(), FieldType::FMTBcd);
    EXPECT_EQ(v.precision(), 24);
    // The text drops the trailing zero of the four decimal places.
    EXPECT_EQ(v.asString(),
              sqlite ? QStringLiteral("123456789.125") : QStringLiteral("12345678901234567.125"));
    ds.setSort(QStringLiteral("v"));
    // Ascending: NULL (5), -0.0001 (4), 9 (3), 10.5 (2), the wide value (1).
    EXPECT_EQ(Ids(ds, QStringLiteral("id")), (std::vector<qint64>{5, 4, 3, 2, 1}));
    ds.setFilter(QStringLiteral("v > 9.5"));
    ds.setFiltered(true);
    // Only 10.5 and the wide value pass v > 9.5.
    EXPECT_EQ(ds.recordCount(), 2);
    ds.setFiltered(false);
    EXPECT_TRUE(ds.locate(QStringLiteral("v"), {10.5}));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("id")).asInteger(), 2);
    ds.edit();
    // Text that is no number throws, and the edit carries on.
    EXPECT_THROW(v.setAsString(QStringLiteral("ten")), DbError);
    v.setAsString(QStringLiteral("0.30"));
    ds.post();
    // The text 0.3 finds the stored 0.30, so values compare as numbers.
    EXPECT_TRUE(ds.locate(QStringLiteral("v"), {QStringLiteral("0.3")}));
    const auto rows = ReadBack(QStringLiteral("SELECT v FROM [%1] WHERE id = 2").arg(dec));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value(0), QStringLiteral("0.3"));
}

TEST_P(DataSetBehaviour, RequeryKeepsTheCurrentRecord) {
    QueryDataSet ds;
    openPeople(ds);
    ds.setSort(QStringLiteral("name"));
    ds.setFilter(QStringLiteral("name <> 'bob'"));
    ds.setFiltered(true);
    // The field's address and display label are kept to check they survive the re-query.
    Field* name = &ds.fieldByName(QStringLiteral("name"));
    name->setDisplayLabel(QStringLiteral("Full name"));
    ASSERT_TRUE(ds.locate(QStringLiteral("id"), {4}));
    // Aaron is inserted behind the dataset's back.
    m_con.execute(QStringLiteral("INSERT INTO [%1] (name) VALUES ('Aaron')").arg(m_table));
    // requery returns true when the current record (id 4) is still there after reloading.
    EXPECT_TRUE(ds.requery());
    // Six rows minus the filtered-out bob.
    EXPECT_EQ(ds.recordCount(), 5);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("id")).asInteger(), 4);
    EXPECT_EQ(ds.sort(), QStringLiteral("name"));
    // Sort is reapplied, so Aaron comes first by name.
    EXPECT_EQ(ds.valueAt(0, name->index()).toString(), QStringLiteral("Aaron"));
    EXPECT_EQ(&ds.fieldByName(QStringLiteral("name")), name) << "fields survive a re-query";
    EXPECT_EQ(name->displayLabel(), QStringLiteral("Full name"));
    ds.setFiltered(false);
    // The current record is deleted elsewhere, so requery returns false.
    m_con.execute(QStringLiteral("DELETE FROM [%1] WHERE id = 4").arg(m_table));
    EXPECT_FALSE(ds.requery());
    // Unfiltered, the six rows minus Dave.
    EXPECT_EQ(ds.recordCount(), 5);
}

// The engine's name becomes the suffix of each test's name.
std::string EngineName(const ::testing::TestParamInfo<EngineSpec>& info) {
    return info.param.name.toStdString();
}

} // namespace

// One instance per engine in AllEngines; engines with a skip reason are skipped in SetUp.
INSTANTIATE_TEST_SUITE_P(Engines, DataSetBehaviour, ::testing::ValuesIn(AllEngines()), EngineName);

// Texts that are no values of their column's declared type, as SQLite keeps them (the sqlite3 shell's
// .import stores an empty cell as an empty text).
TEST(SqliteDeclaredTypes, EmptyTextsReadAsNullAndOtherTextsAsText) {
    QTemporaryDir dir;
    Connection con(
        QStringLiteral("Provider=SQLite;Data Source=%1").arg(dir.filePath(QStringLiteral("t.db"))));
    con.open();
    con.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, stamp DATETIME, born DATE, at TIME, "
                               "qty INTEGER, amount REAL, wide DECIMAL(30,2), note TEXT)"));
    // Row 1 holds empty texts in every typed column; row 2 holds proper values.
    con.execute(QStringLiteral("INSERT INTO t VALUES (1, '', '', '', '', '', '', 'empty'), "
                               "(2, '2020-01-02 03:04:05', '1999-12-31', '10:11:12', 5, 1.5, 7, 'set')"));
    auto open = [&](QueryDataSet& ds) {
        ds.setConnection(&con);
        ds.setSql(QStringLiteral("SELECT * FROM t ORDER BY id"));
        ds.open();
    };
    {
        QueryDataSet ds;
        try {
            // Opening over the empty texts must not throw.
            open(ds);
        } catch (const DbError& e) {
            FAIL() << e.what();
        }
        // The empty texts do not change the stamp column's type.
        EXPECT_EQ(FieldTypeName(ds.fieldByName(QStringLiteral("stamp")).dataType()),
                  FieldTypeName(FieldType::DateTime));
        for (const char* name : {"stamp", "born", "at", "qty", "amount", "wide"}) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(ds.fieldByName(QString::fromLatin1(name)).isNull());
        }
        // Only note is changed and posted.
        ds.edit();
        ds.fieldByName(QStringLiteral("note")).setAsString(QStringLiteral("edited"));
        ds.post();
        ds.next();
        EXPECT_EQ(ds.fieldByName(QStringLiteral("stamp")).asDateTime(),
                  QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
        EXPECT_EQ(ds.fieldByName(QStringLiteral("qty")).asInteger(), 5);
    }
    QueryDataSet check(&con);
    check.setSql(QStringLiteral("SELECT typeof(stamp) || typeof(qty) || quote(stamp) || note AS x FROM t "
                                "WHERE id = 1"));
    check.open();
    // The other cells stay empty texts in the table after the post.
    EXPECT_EQ(check.field(0)->asString(), QStringLiteral("texttext''edited")) << "the empty texts stay";

    // A text that is no date: the column reads as text for this dataset, every value as SQLite holds it.
    con.execute(QStringLiteral("INSERT INTO t (id, stamp, qty) VALUES (3, 'next week', 'many')"));
    QueryDataSet ds;
    try {
        open(ds);
    } catch (const DbError& e) {
        FAIL() << e.what();
    }
    ASSERT_EQ(ds.recordCount(), 3);
    const Field& stamp = ds.fieldByName(QStringLiteral("stamp"));
    // Those two columns now read as text for this dataset, while born keeps its Date type.
    EXPECT_EQ(FieldTypeName(stamp.dataType()), FieldTypeName(FieldType::WideMemo));
    EXPECT_EQ(FieldTypeName(ds.fieldByName(QStringLiteral("qty")).dataType()),
              FieldTypeName(FieldType::WideMemo));
    EXPECT_EQ(FieldTypeName(ds.fieldByName(QStringLiteral("born")).dataType()),
              FieldTypeName(FieldType::Date));
    const int s = stamp.index();
    // Each stamp is read as the text SQLite holds.
    EXPECT_EQ(ds.valueAt(0, s).toString(), QString());
    EXPECT_EQ(ds.valueAt(1, s).toString(), QStringLiteral("2020-01-02 03:04:05"));
    EXPECT_EQ(ds.valueAt(2, s).toString(), QStringLiteral("next week"));
    // born's empty text still reads as null.
    EXPECT_TRUE(ds.valueAt(0, ds.fieldByName(QStringLiteral("born")).index()).isNull());
    // Editing only note on row 3 leaves its stamp and qty texts as stored.
    ds.last();
    ds.edit();
    ds.fieldByName(QStringLiteral("note")).setAsString(QStringLiteral("kept"));
    ds.post();
    QueryDataSet after(&con);
    after.setSql(QStringLiteral("SELECT stamp || '/' || qty || '/' || note FROM t WHERE id = 3"));
    after.open();
    EXPECT_EQ(after.field(0)->asString(), QStringLiteral("next week/many/kept"));
}
