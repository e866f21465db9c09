// The item model over a dataset, checked by Qt's model tester through filter, sort, edits and re-query.

#include "Connection.h"
#include "DataSetModel.h"
#include "DataSource.h"
#include "QueryDataSet.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tp::db;

namespace {

// Shared by every test in the file. It is cleared before use and filled only while
// CollectTesterMessages is installed.
QStringList g_testerMessages;

void CollectTesterMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Keeps warning, critical and fatal messages, which is how the tester reports failures in
    // Warning mode; debug and info output is ignored.
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_testerMessages << message;
}

TEST(DataSetModel, PassesTheModelTesterThroughChanges) {
    QTemporaryDir dir;
    Connection con(
        QStringLiteral("Provider=SQLite;Data Source=%1").arg(dir.filePath(QStringLiteral("m.db"))));
    con.open();
    con.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20), n INTEGER)"));
    // Rows r1..r20 with n = i % 5, so n = 2 holds for r2, r7, r12 and r17, the four rows the
    // filter below expects.
    for (int i = 1; i <= 20; ++i)
        con.execute(QStringLiteral("INSERT INTO t (name, n) VALUES ('r%1', %2)").arg(i).arg(i % 5));
    QueryDataSet ds(&con);
    ds.setSql(QStringLiteral("SELECT * FROM t"));

    g_testerMessages.clear();
    // Installed before the model and tester exist, so that their checks are collected from
    // construction on.
    const QtMessageHandler previous = qInstallMessageHandler(CollectTesterMessages);
    {
        DataSetModel model(&ds);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        DataSource source;
        source.setDataSet(&ds);
        QSignalSpy changed(&source, &DataSource::dataSetChanged);
        QSignalSpy inserted(&source, &DataSource::recordInserted);

        ds.open();
        EXPECT_EQ(model.rowCount(), 20);
        EXPECT_EQ(model.columnCount(), 3);
        EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("name"));
        EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("r1"));
        EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable) << "the row id may be given";
        EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

        // Names compare as strings, so "r9" is the greatest of r1..r20 and comes first in
        // descending order.
        model.sort(1, Qt::DescendingOrder);
        EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("r9"));
        model.sort(0);
        EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("r1"));
        // The sort is cleared first so the filter is checked in query order. Then "name DESC" on
        // the four filtered rows puts "r7" ahead of r2, r17 and r12.
        ds.setSort(QString());
        ds.setFilter(QStringLiteral("n = 2"));
        ds.setFiltered(true);
        EXPECT_EQ(model.rowCount(), 4);
        ds.setSort(QStringLiteral("name DESC"));
        EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("r7"));
        ds.setFiltered(false);
        EXPECT_EQ(model.rowCount(), 20);

        ds.append();
        ds.fieldByName(QStringLiteral("name")).setAsString(QStringLiteral("new"));
        ds.post();
        EXPECT_EQ(model.rowCount(), 21);
        EXPECT_EQ(inserted.count(), 1);
        // Inserting at record 3 puts the new row at model row 2, since record numbers start at 1
        // and model rows at 0.
        ds.setRecNo(3);
        ds.insert();
        ds.fieldByName(QStringLiteral("name")).setAsString(QStringLiteral("middle"));
        ds.post();
        EXPECT_EQ(model.data(model.index(2, 1)).toString(), QStringLiteral("middle"));
        // Deletes the current record, the "middle" row just posted, bringing the count back to 21.
        ds.deleteRecord();
        EXPECT_EQ(model.rowCount(), 21);

        EXPECT_TRUE(model.setData(model.index(0, 2), 42));
        EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("42"));
        // Column 2 is the integer n, so text that is not a number is refused and leaves an error
        // message.
        EXPECT_FALSE(model.setData(model.index(0, 2), QStringLiteral("not a number")));
        EXPECT_FALSE(model.lastError().isEmpty());

        // The test expects enableControls below to emit exactly one dataSetChanged for this whole
        // batch of edits and the delete.
        ds.disableControls();
        ds.first();
        while (!ds.eof()) {
            ds.edit();
            ds.fieldByName(QStringLiteral("n")).setAsInteger(7);
            ds.post();
            ds.next();
        }
        ds.last();
        ds.deleteRecord();
        const int before = changed.count();
        ds.enableControls();
        EXPECT_EQ(changed.count(), before + 1);
        EXPECT_EQ(model.rowCount(), 20);
        // The loop set n to 7 in every row, so any row shows "7".
        EXPECT_EQ(model.data(model.index(5, 2)).toString(), QStringLiteral("7"));

        // Deleted behind the dataset's back, these rows disappear only on requery: ids 1–4 go,
        // taking the model from 20 rows to 16.
        con.execute(QStringLiteral("DELETE FROM t WHERE id < 5"));
        ds.requery();
        EXPECT_EQ(model.rowCount(), 16);
        ds.close();
        EXPECT_EQ(model.rowCount(), 0);
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_testerMessages.isEmpty()) << g_testerMessages.join(u'\n').toStdString();
}

TEST(DataSetModel, OutlivesItsDataSet) {
    QTemporaryDir dir;
    Connection con(
        QStringLiteral("Provider=SQLite;Data Source=%1").arg(dir.filePath(QStringLiteral("m.db"))));
    con.open();
    con.execute(QStringLiteral("CREATE TABLE t (x INTEGER)"));
    con.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
    // Held in a unique_ptr so it can be destroyed while the model and the source still refer to
    // it.
    auto ds = std::make_unique<QueryDataSet>(&con);
    ds->setSql(QStringLiteral("SELECT * FROM t"));
    ds->open();
    DataSetModel model(ds.get());
    DataSource source;
    source.setDataSet(ds.get());
    EXPECT_EQ(model.rowCount(), 1);
    // After destruction the model reports no rows, the source forgets the dataset, and data for a
    // stale index is an invalid variant.
    ds.reset();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(source.dataSet(), nullptr);
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
}

// The display formats the fields dialog offers, in the letters of their notation: "m" is the month, "n" (or
// "m" after an hour) the minute.
TEST(DataSetModel, ShowsValuesInTheirFieldsDisplayFormat) {
    struct Case {
        const char* format;
        QVariant value;
        const char* shown;
    };
    // 7 March 2024 and 14:05:09 have a single-digit day, month and minute, so padded and unpadded
    // letters give different text.
    const QDate day(2024, 3, 7);
    const QTime time(14, 5, 9);
    const Case cases[] = {
        {"d.m.yyyy", day, "7.3.2024"},
        {"dd.mm.yyyy", day, "07.03.2024"},
        {"d.mmm yy", day, "7.Mar 24"},
        {"d.mmmm yy", day, "7.March 24"},
        {"h:nn", time, "14:05"},
        {"h:nn:ss", time, "14:05:09"},
        {"hh:mm", time, "14:05"},
        {"h:nn AM/PM", time, "2:05 PM"},
        {"yyyy-mm-dd h:nn", QDateTime(day, time), "2024-03-07 14:05"},
        {"d \"of\" mmmm", day, "7 of March"},
    };
    // US English fixes the month names and the digit grouping. The system locale is restored at
    // the end of the test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const Case& c : cases) {
        // The field type follows the variant's type: QDate gives Date, QTime gives Time, and the
        // remaining QDateTime case gives DateTime.
        const FieldType type = c.value.typeId() == QMetaType::QDate   ? FieldType::Date
                               : c.value.typeId() == QMetaType::QTime ? FieldType::Time
                                                                      : FieldType::DateTime;
        EXPECT_EQ(Field::formatText(c.value, type, QString::fromLatin1(c.format)), QLatin1String(c.shown))
            << c.format;
    }
    EXPECT_EQ(Field::formatText(1234.5, FieldType::Float, "#,##0.00"), "1,234.50");
    // With no decimals, 1234.5 rounds to 1235.
    EXPECT_EQ(Field::formatText(1234.5, FieldType::Float, "0"), "1235");

    QTemporaryDir dir;
    Connection con(
        QStringLiteral("Provider=SQLite;Data Source=%1").arg(dir.filePath(QStringLiteral("f.db"))));
    con.open();
    con.execute(QStringLiteral("CREATE TABLE t (born DATE, qty REAL)"));
    con.execute(QStringLiteral("INSERT INTO t VALUES ('2024-03-07', 2.5)"));
    QueryDataSet ds(&con);
    ds.setSql(QStringLiteral("SELECT * FROM t"));
    ds.open();
    DataSetModel model(&ds);
    // The formats are set after the model is built, and the model's data is still expected to show
    // them.
    ds.field(0)->setDisplayFormat(QStringLiteral("dd.mm.yyyy"));
    ds.field(1)->setDisplayFormat(QStringLiteral("0.00"));
    EXPECT_EQ(model.index(0, 0).data().toString(), "07.03.2024");
    // The REAL value 2.5 under "0.00" shows as "2.50".
    EXPECT_EQ(model.index(0, 1).data().toString(), "2.50");
    EXPECT_EQ(ds.field(0)->displayText(), "07.03.2024");
    QLocale::setDefault(QLocale::system());
}

} // namespace
