/*
 * Tests the SQL script runner and its tag replacement. RunSqlScript splits script lines into
 * batches at GO lines and hands each batch to an execute callback, reporting each failure through
 * an error callback. ReplaceSqlTags fills <<Name>> tags from a "#RESULT#:" line. The executed
 * helper records every batch that reaches execute, throws for any batch containing FAIL, and
 * collects each error as "sql|error".
 */
#include "SqlScript.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace tp::app;

namespace {

// Each key has its own count, so every substituted tag can be identified in the output; for
// example <<Skip>> gives 30 and <<Total>> gives 150.
const QString kResult = "#RESULT#: Total=150;Add=50;Edit=40;Same=10;Skip=30;Error=20;Warning=10;";

// The execute callback records a batch before throwing, so a failing batch is still in the
// returned list. Errors are only gathered when a list is passed.
QStringList executed(const QStringList& lines, const QString& result = QString(),
                     QStringList* errors = nullptr) {
    QStringList out;
    RunSqlScript(
        lines, result, "daily.cfg",
        [&](const QString& sql) {
            out << sql;
            if (sql.contains("FAIL"))
                throw std::runtime_error("no such table: FAIL");
        },
        [&](const QString& sql, const QString& error) {
            if (errors)
                *errors << sql + "|" + error;
        });
    return out;
}

TEST(SqlScript, SplitsAtGoLinesOnly) {
    // GO lines are dropped. Each kept line is followed by one space, so every batch text ends with
    // a space.
    EXPECT_EQ(executed({"UPDATE a SET x=1", "GO", "UPDATE b SET y=2"}),
              (QStringList{"UPDATE a SET x=1 ", "UPDATE b SET y=2 "}));
    // The GO match ignores case and surrounding whitespace.
    EXPECT_EQ(executed({"A", "  go  ", "B"}), (QStringList{"A ", "B "}));
    // "GO;" is not a separator and stays in the batch text.
    EXPECT_EQ(executed({"A", "GO;", "B"}), (QStringList{"A GO; B "}));
    // Two GOs in a row give an empty batch, which is not executed. The blank line still adds its
    // space, which gives " B ".
    EXPECT_EQ(executed({"A", "GO", "GO", "", "B", "GO"}), (QStringList{"A ", " B "}));
    // Lines of a batch are joined with spaces and comments are kept as written.
    EXPECT_EQ(executed({"SELECT 1 -- note", "FROM t"}), (QStringList{"SELECT 1 -- note FROM t "}));
    // Blank and whitespace-only lines alone run nothing.
    EXPECT_TRUE(executed({"", "   "}).isEmpty());
    // A batch of comments alone has nothing to run and is skipped.
    EXPECT_TRUE(executed({"-- clean up later", "--"}).isEmpty());
    // The check for something to run reads the joined text, where a line comment runs to the end
    // of the batch. So "-- note SELECT 1 " counts as comment only and is skipped, while "--"
    // inside quotes is not a comment.
    EXPECT_EQ(executed({"/* x */ ;", "GO", "-- note", "SELECT 1", "GO", "/* a */ SELECT '--'"}),
              (QStringList{"/* a */ SELECT '--' "}));
}

// Tag names match in any case, and an unknown tag such as <<Foo>> stays as it is.
TEST(SqlScript, ReplacesTagsOnceInAnyCase) {
    EXPECT_EQ(
        ReplaceSqlTags("<<total>>,<<TOTAL>>,<<Add>>,<<edit>>,<<Same>>,<<Skip>>,<<Error>>,<<Warning>>,<<Foo>>",
                       kResult, "x.cfg"),
        "150,150,50,40,10,30,20,10,<<Foo>>");
    // With no result line, every count tag becomes 0.
    EXPECT_EQ(ReplaceSqlTags("<<Total>>/<<Error>>", QString(), "x.cfg"), "0/0");
    // An empty value, as in "Total=;", also becomes 0.
    EXPECT_EQ(ReplaceSqlTags("<<Total>>", "#RESULT#: Total=;Add=1;", "x.cfg"), "0");
    // <<cfg>> inserts the configuration name with single quotes doubled for an SQL literal:
    // it's.cfg gives it''s.cfg.
    EXPECT_EQ(ReplaceSqlTags("INSERT INTO log VALUES ('<<cfg>>')", kResult, "it's.cfg"),
              "INSERT INTO log VALUES ('it''s.cfg')");
    // Tags are replaced in one pass, so a tag inside the inserted name is not expanded again.
    EXPECT_EQ(ReplaceSqlTags("<<CFG>>", kResult, "<<Total>>.cfg"), "<<Total>>.cfg");
    // ResultValue matches keys in any case and returns an empty string for a missing key.
    EXPECT_EQ(ResultValue(kResult, "warning"), "10");
    EXPECT_EQ(ResultValue(kResult, "Missing"), "");
}

TEST(SqlScript, AFailingBatchIsReportedAndTheNextOneRuns) {
    QStringList errors;
    // The first batch fails and the second still runs, so both batches reach execute.
    const QStringList ran = executed({"UPDATE FAIL SET <<Total>>", "GO", "UPDATE ok"}, kResult, &errors);
    EXPECT_EQ(ran.size(), 2);
    ASSERT_EQ(errors.size(), 1);
    // The tag is replaced before execution, so the reported SQL already holds 150.
    EXPECT_EQ(errors.front(), "UPDATE FAIL SET 150 |no such table: FAIL");
}

} // namespace
