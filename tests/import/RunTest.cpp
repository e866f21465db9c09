/*
 * Runs whole batch imports through EngineFixture and checks both the rows stored and the log the
 * run writes. SetUp fills dest with three records (a1, B2, C3) and src with four: a case-only
 * match, an unchanged record, a new record and one with no code. def builds a definition that maps
 * Code, Name and Qty from src and compares on Code. Tests read the log by level: level 6 carries
 * the #RESULT# line and level 10 the error lines. Levels 5, 7 and 9 carry the summary, the
 * per-record update details and the not-found listing.
 */
#include "EngineFixture.h"
#include "TestSupport.h"
#include "xLoadwellSetting.h"

#include <gtest/gtest.h>

using namespace tp::import;
using tp::import::test::EngineFixture;

namespace {

class Run : public ::testing::Test {
protected:
    void SetUp() override {
        // Active is never mapped from src, so it only changes through fixed values.
        f.exec("CREATE TABLE dest (Code VARCHAR(10), Name VARCHAR(30), Qty INTEGER, Active BOOLEAN)");
        f.exec("INSERT INTO dest VALUES ('a1', 'Anna', 1, 1), ('B2', 'Boris', 2, 1), ('C3', 'Cyril', 3, 0)");
        f.exec("CREATE TABLE src (Code TEXT, Name TEXT, Qty INTEGER)");
        // A1 differs in case from the destination's a1; B2 is unchanged; D4 is new; the last has no code.
        f.exec("INSERT INTO src VALUES ('A1', 'Anna K', 1), ('B2', 'Boris', 2), ('D4', 'Dana', 4), (NULL, "
               "'Nobody', 0)");
        f.openDest("dest");
    }
    // Maps src's Code, Name and Qty onto dest's fields and leaves the fourth, Active, unmapped.
    // Code is the only compare field.
    QStringList def(int type, const QStringList& fixed = {}) {
        return f.definition("src", type, {"Code", "Name", "Qty", ""}, {"Code", "", "", ""}, fixed);
    }
    EngineFixture f;
};

TEST_F(Run, EachTypeOfImportCountsAndReportsItsResultLine) {
    // Worked counts from SetUp's data. itAddAll adds all 4, giving 3+4=7 rows. itUpdateFound edits
    // A1, finds B2 the same and skips D4 and the codeless row, leaving 3 rows. itUpdateAndAdd adds
    // those two instead, giving 5. itAddNotFound adds the same two and skips the two found, also
    // giving 5.
    const struct {
        int type;
        const char* result;
        int rows;
    } cases[] = {
        {itAddAll, "#RESULT#: Total=4;Add=4;Edit=0;Same=0;Skip=0;Error=0;Warning=0;", 7},
        {itUpdateFound, "#RESULT#: Total=4;Add=0;Edit=1;Same=1;Skip=2;Error=0;Warning=0;", 3},
        {itUpdateAndAdd, "#RESULT#: Total=4;Add=2;Edit=1;Same=1;Skip=0;Error=0;Warning=0;", 5},
        {itAddNotFound, "#RESULT#: Total=4;Add=2;Edit=0;Same=0;Skip=2;Error=0;Warning=0;", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // dest is refilled and reopened before each case so every type starts from the same three
        // records.
        f.exec("DELETE FROM dest");
        f.exec("INSERT INTO dest VALUES ('a1', 'Anna', 1, 1), ('B2', 'Boris', 2, 1), ('C3', 'Cyril', 3, 0)");
        f.openDest("dest");
        EXPECT_TRUE(f.runBatch(def(c.type)));
        EXPECT_EQ(f.logAt(6), QStringList{c.result});
        EXPECT_EQ(f.rows("SELECT * FROM dest").size(), c.rows);
        // An unattended load of new records only keeps none of them in the destination's dataset.
        EXPECT_EQ(f.dest().recordCount(), c.type == itAddAll ? 3 : c.rows);
        EXPECT_TRUE(f.logAt(10).isEmpty()) << f.logAt(10).join('\n').toStdString();
    }
    // The last case is itAddNotFound, and a1 still holds its original values: that type leaves
    // found records untouched.
    EXPECT_TRUE(f.rows("SELECT * FROM dest").contains("a1|Anna|1|True"));
}

TEST_F(Run, UpdatesAreFoundInAnyCaseAndLoggedTwoLinesEach) {
    // The fixed Active=0 reaches only the two added rows, while the edited A1 and the unchanged B2
    // keep True. The codeless row sorts first, as NULL.
    ASSERT_TRUE(f.runBatch(def(itUpdateAndAdd, {"Active=0"})));
    EXPECT_EQ(f.rows("SELECT * FROM dest ORDER BY Code"),
              (QStringList{"NULL|Nobody|0|False", "A1|Anna K|1|True", "B2|Boris|2|True", "C3|Cyril|3|False",
                           "D4|Dana|4|False"}));
    // Exactly one level-7 entry is written, for the one edited record. It gives the record's
    // compare value and each changed field as 'old => new'.
    ASSERT_EQ(f.logAt(7).size(), 1);
    EXPECT_EQ(f.logAt(7).front(),
              "Record: Code = A1\r\nUpdated values: Code: a1 => A1; Name: Anna => Anna K; \r\n");
    // Level 5 holds a heading line and a line of totals.
    const QStringList results = f.logAt(5);
    ASSERT_EQ(results.size(), 2);
    EXPECT_TRUE(results[0].endsWith(": Results of import: "));
    EXPECT_EQ(results[1],
              "To import in total: 4, added: 2, edited: 1, kept unchanged: 1, skipped: 0, errors: 0, "
              "warnings: 0");
}

TEST_F(Run, TheNotFoundHeadingComesOnlyBeforeALineOfAnotherLevel) {
    // Drives the check phase directly instead of a full run. The callback drops level-2 lines and
    // keeps every other line with its level.
    TxLoadwellForm e(TxLoadwellForm::BatchMode);
    QStringList definition = def(itUpdateFound);
    e.AutoSetting = &definition;
    e.SetTarget(&f.dest());
    std::vector<std::pair<QString, int>> lines;
    e.LogCallBack = [&](const QString& t, int level, bool&) {
        if (level != 2)
            lines.push_back({t, level});
    };
    e.ConnectSourceString(f.connectionString());
    // Leaves out the codeless row and D4, so both remaining records are found and no not-found
    // heading may appear.
    e.SetSelectCmd("SELECT * FROM src WHERE Code IS NOT NULL AND Code <> 'D4'");
    e.OpenSource();
    e.NextFromLoading();
    e.CheckImport();
    // In the check, both found records count toward edit, the unchanged B2 included.
    EXPECT_EQ(e.CheckCounts().sum, 2);
    EXPECT_EQ(e.CheckCounts().edit, 2);
    for (const auto& [text, level] : lines)
        EXPECT_NE(text, "Not found records (will be skipped or added during import)");

    lines.clear();
    // With the full source, the two records that are not found count as skip for an update-only
    // import.
    e.SetSelectCmd("SELECT * FROM src");
    e.OpenSource();
    e.CheckImport();
    EXPECT_EQ(e.CheckCounts().skip, 2);
    // The heading is the level-9 line. The lines after it list each not-found record by its
    // 1-based position in the source with its non-null values only, so record 4 lists no Code.
    auto heading = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.second == 9; });
    ASSERT_NE(heading, lines.end());
    EXPECT_EQ(heading->first, "Not found records (will be skipped or added during import)");
    EXPECT_EQ((heading + 1)->first, "Record 3:Code = D4 ; Name = Dana ; Qty = 4 ; ");
    EXPECT_EQ((heading + 2)->first, "Record 4:Name = Nobody ; Qty = 0 ; ");
    EXPECT_EQ(lines.back().first, "To import in total: 4, to add: 0, to edit: 2, to skip: 2");
}

TEST_F(Run, AnUpdateWithoutCompareFieldsFailsTheRun) {
    // An itUpdateFound definition with no compare fields makes the run return false before any
    // record is processed, so no level-6 result line is written.
    ASSERT_FALSE(f.runBatch(f.definition("src", itUpdateFound, {"Code", "Name"}, {})));
    const QStringList errors = f.logAt(10);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].endsWith(": Error: Cannot import data."));
    EXPECT_EQ(errors[1], "Select fields to compare for update records.");
    EXPECT_TRUE(f.logAt(6).isEmpty());
}

TEST_F(Run, AFailingRecordIsLoggedAndTheRunGoesOn) {
    // strict refuses a null Code and any Qty of 7 or more.
    f.exec("CREATE TABLE strict (Code VARCHAR(10) NOT NULL, Qty INTEGER CHECK (Qty < 7))");
    f.exec("CREATE TABLE ten (Code TEXT, Qty INTEGER)");
    QStringList values;
    // Qty is i % 7, which gives 1 to 6, then 1 to 3 for r8 to r10, all below 7. Only r7 gets 99
    // and fails the CHECK.
    for (int i = 1; i <= 10; ++i)
        values << QStringLiteral("('r%1', %2)").arg(i).arg(i == 7 ? 99 : i % 7);
    f.exec("INSERT INTO ten VALUES " + values.join(','));
    f.openDest("strict");
    ASSERT_TRUE(f.runBatch(f.definition("ten", itAddAll, {"Code", "Qty"}, {})));
    // The refused record counts as Error, and the other 9 are still added.
    EXPECT_EQ(f.logAt(6), QStringList{"#RESULT#: Total=10;Add=9;Edit=0;Same=0;Skip=0;Error=1;Warning=0;"});
    const QStringList errors = f.logAt(10);
    // The five error lines are a heading, the source values, a second heading, the values listed
    // again, and a final non-empty line.
    ASSERT_EQ(errors.size(), 5);
    EXPECT_EQ(errors[0], "Error: Cannot import data.");
    EXPECT_EQ(errors[1], "Code = r7 ; Qty = 99 ; ");
    EXPECT_EQ(errors[2], "Imported values caused error:");
    EXPECT_EQ(errors[3], "Code = r7 ; Qty = 99 ; ");
    EXPECT_FALSE(errors[4].isEmpty());
    EXPECT_EQ(f.rows("SELECT COUNT(*) FROM strict"), QStringList{"9"});
}

TEST_F(Run, AbortStopsAfterTheRecordWhoseProgressWasShown) {
    f.exec("CREATE TABLE many (Code TEXT)");
    f.exec("CREATE TABLE target (Code TEXT)");
    QStringList values;
    for (int i = 0; i < 100; ++i)
        values << QStringLiteral("('m%1')").arg(i);
    f.exec("INSERT INTO many VALUES " + values.join(','));
    f.openDest("target");
    // With the extra argument 2, the run ends aborted after 20 of 100 records. It still returns
    // true, and the 20 records already added stay in target.
    ASSERT_TRUE(f.runBatch(f.definition("many", itAddAll, {"Code"}, {}), 2));
    EXPECT_EQ(f.logAt(6), QStringList{"#RESULT#: Total=100;Add=20;Edit=0;Same=0;Skip=0;Error=0;Warning=0;"});
    ASSERT_EQ(f.logAt(10).size(), 1);
    EXPECT_TRUE(f.logAt(10).front().endsWith(": Action aborted."));
    EXPECT_EQ(f.rows("SELECT COUNT(*) FROM target"), QStringList{"20"});
}

TEST_F(Run, MappedEmptyTextsAreNullAndFixedValuesFillTheRest) {
    f.exec("CREATE TABLE src2 (Code TEXT, Name TEXT)");
    f.exec("INSERT INTO src2 VALUES ('B2', ''), ('E5', 'Eva')");
    // B2's empty Name is stored as NULL, and Name=fixed does not replace the mapped Name. The new
    // E5 takes Qty NULL and Active 1, while the existing B2 keeps Qty 2; the later 'Qty =5' line
    // has no effect.
    ASSERT_TRUE(f.runBatch(f.definition("src2", itUpdateAndAdd, {"Code", "Name", "", ""}, {"Code"},
                                        {"Name=fixed", "Qty=NULL", "Active=1", "Qty =5"})));
    EXPECT_EQ(f.rows("SELECT * FROM dest WHERE Code IN ('B2', 'E5') ORDER BY Code"),
              (QStringList{"B2|NULL|2|True", "E5|Eva|NULL|True"}));

    // With the last argument false, the fixed Qty=NULL and Active=0 also reach B2 and E5, which
    // are both existing records by now.
    ASSERT_TRUE(f.runBatch(f.definition("src2", itUpdateAndAdd, {"Code", "Name", "", ""}, {"Code"},
                                        {"Qty=NULL", "Active=0"}, {}, false)));
    EXPECT_EQ(f.rows("SELECT * FROM dest WHERE Code IN ('B2', 'E5') ORDER BY Code"),
              (QStringList{"B2|NULL|NULL|False", "E5|Eva|NULL|False"}));
}

TEST_F(Run, ARecordFoundAsItIsIsSameAndEveryDifferenceEditsIt) {
    f.exec("CREATE TABLE held (Code VARCHAR(10), Name VARCHAR(3), Qty INTEGER, Price REAL)");
    f.exec("INSERT INTO held VALUES ('k1', 'abc', 1, 0.5), ('k2', 'abcdef', 2, 1.5), ('k4', NULL, 4, NULL), "
           "('k5', 'ab', 5, 2.0), ('k6', 'ab', 6, 2.0)");
    f.exec("CREATE TABLE held_src (Code TEXT, Name TEXT, Qty INTEGER, Price REAL)");
    // k1 as it is; k2 longer than the field takes (cut, so changed); k4 an empty text (null, as held); k5 a
    // difference of case; k6 another price.
    f.exec(
        "INSERT INTO held_src VALUES ('k1', 'abc', 1, 0.5), ('k2', 'abcdef', 2, 1.5), ('k4', '', 4, NULL), "
        "('k5', 'AB', 5, 2.0), ('k6', 'ab', 6, 2.25)");
    f.openDest("held");
    // k2's source text is cut to the 3 characters Name takes, so the stored abcdef becomes abc and
    // counts as an edit. With k5's case change and k6's price, that makes Edit=3. k1, and k4
    // (whose empty text reads as null, equal to the held null), make Same=2.
    ASSERT_TRUE(f.runBatch(
        f.definition("held_src", itUpdateFound, {"Code", "Name", "Qty", "Price"}, {"Code", "", "", ""})));
    EXPECT_EQ(f.logAt(6), QStringList{"#RESULT#: Total=5;Add=0;Edit=3;Same=2;Skip=0;Error=0;Warning=0;"});
    // The price 2.0 reads back as 2.
    EXPECT_EQ(f.rows("SELECT * FROM held ORDER BY Code"),
              (QStringList{"k1|abc|1|0.5", "k2|abc|2|1.5", "k4|NULL|4|NULL", "k5|AB|5|2", "k6|ab|6|2.25"}));
}

TEST_F(Run, ASourceThatCannotBeOpenedIsReportedUnderItsHeading) {
    QStringList definition = def(itAddAll);
    // Points both the select and the table name at a table that does not exist.
    for (QString& line : definition) {
        if (line.startsWith("SelectCmd="))
            line = "SelectCmd=SELECT * FROM missing WHERE 1=1";
        if (line.startsWith("TableName="))
            line = "TableName=missing";
    }
    EXPECT_FALSE(f.runBatch(definition));
    ASSERT_EQ(f.logAt(10).size(), 2);
    EXPECT_TRUE(f.logAt(10)[0].endsWith(": Source data error. Table name: missing"));

    // An empty connection string fails at the connection step instead, and the error line ends
    // with the empty string.
    EXPECT_FALSE(f.runBatch({"[SourceData]", "ConnectionString="}));
    ASSERT_GE(f.logAt(10).size(), 1);
    EXPECT_TRUE(f.logAt(10)[0].endsWith(": Source connection error. Connection string: "));
}

TEST_F(Run, NoPasswordOfAnyProviderReachesTheLog) {
    // The connection string hides a password three ways: a provider-specific password key, a PWD
    // inside the quoted Extended Properties, and a single-quoted Password with a doubled
    // apostrophe.
    const QString cs = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/nowhere/x.mdb;Jet OLEDB:Database "
                       "Password=s3cret;Extended Properties=\"DSN=x;PWD=p4ss\";Password='it''s'";
    EXPECT_FALSE(f.runBatch({"[SourceData]", "ConnectionString=" + cs, "TableName=T"}));
    const QStringList errors = f.logAt(10);
    ASSERT_FALSE(errors.isEmpty());
    // The first error line shows the connection string with that key's value masked as ***.
    EXPECT_TRUE(errors[0].contains("Jet OLEDB:Database Password=***")) << errors[0].toStdString();
    // Every log line at every level is searched. The quoted password is checked both as written
    // and with its apostrophe undoubled.
    for (const tp::import::test::LogEntry& e : f.log) {
        EXPECT_FALSE(e.text.contains("s3cret") || e.text.contains("p4ss") || e.text.contains("it's") ||
                     e.text.contains("it''s"))
            << e.text.toStdString();
    }
}

} // namespace
