/*
 * Checks how the import engine reads a definition, a list of INI-style lines, into its controls
 * and writes it back into the same list. The fixture creates the destination table and a one-row
 * source sheet in a scratch SQLite database. engineOn binds a design-mode engine to the caller's
 * list, points it at both tables and applies the definition. Each test then edits controls, calls
 * StoreAutoSetting and inspects the list, whose section order depends on whether the list was
 * empty before.
 */
#include "EngineFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace tp::import;
using tp::import::test::EngineFixture;

namespace {

class Definition : public ::testing::Test {
protected:
    // Both tables must exist before openDest, which opens the destination dataset on a SELECT of
    // dest; the source name ends in $, so it is bracketed in SQL.
    void SetUp() override {
        f.exec("CREATE TABLE dest (Code TEXT, Name TEXT)");
        f.exec("CREATE TABLE [Sheet1$] (Code TEXT, Name TEXT)");
        f.exec("INSERT INTO [Sheet1$] VALUES ('A1', ' Anna ')");
        f.openDest("dest");
    }
    // An engine on the source sheet with the rows built, as after leaving the loading page.
    std::unique_ptr<TxLoadwellForm> engineOn(QStringList& definition) {
        // The engine keeps only the address of definition, so the list must outlive the engine.
        // The rows are built before ApplyAutoSetting so the per-row sections have boxes to fill.
        auto e = std::make_unique<TxLoadwellForm>(TxLoadwellForm::DesignMode);
        e->AutoSetting = &definition;
        e->SetTarget(&f.dest());
        e->ConnectSourceString(f.connectionString());
        e->ChooseTable("Sheet1$");
        e->BuildRows();
        e->ApplyAutoSetting();
        return e;
    }
    EngineFixture f;
};

TEST_F(Definition, SavingIntoAnEmptyDocumentGivesTheKnownLinesThenMovesTheFormSectionsInFront) {
    QStringList definition;
    auto e = engineOn(definition);
    e->rgTyp->SetItemIndex(2);
    e->mVal->SetLines({"Active=1"});
    e->mCalc->SetLines({"Name=Trim()"});
    // There is one row per destination field, Code and Name; row 1's compare box is left empty, so
    // it is written as Text= below.
    ASSERT_EQ(e->Rows.size(), 2u);
    EXPECT_EQ(e->Rows[0].importBox->Text(), "Code"); // chosen by name
    EXPECT_EQ(e->Rows[1].importBox->Text(), "Name");
    e->Rows[0].compareBox->SetText("Code");
    e->StoreAutoSetting();

    const QStringList expected = {"[xLoadwellForm.rgTyp]",
                                  "ItemIndex=2",
                                  "",
                                  "[xLoadwellForm.mVal]",
                                  "ItemsCount=1",
                                  "Item0=Active=1",
                                  "",
                                  "[xLoadwellForm.chUseValAddOnly]",
                                  "State=1",
                                  "",
                                  "[xLoadwellForm.mCalc]",
                                  "ItemsCount=1",
                                  "Item0=Name=Trim()",
                                  "",
                                  "[xLoadwellForm.sb1cb0_nostore]",
                                  "Text=Code",
                                  "",
                                  "[xLoadwellForm.sb2cb0_nostore]",
                                  "Text=Code",
                                  "",
                                  "[xLoadwellForm.sb1cb1_nostore]",
                                  "Text=Name",
                                  "",
                                  "[xLoadwellForm.sb2cb1_nostore]",
                                  "Text=",
                                  "",
                                  "[xLoadwellForm]",
                                  "Filter=",
                                  "Filtered=0",
                                  "",
                                  "[SourceData]",
                                  "ConnectionString=" + f.connectionString(),
                                  "TableName=Sheet1$",
                                  "SelectCmd=SELECT * FROM [Sheet1$] WHERE 1=1",
                                  ""};
    EXPECT_EQ(definition, expected);

    e->StoreAutoSetting();
    ASSERT_GE(definition.size(), 10);
    EXPECT_EQ(definition[0], "[xLoadwellForm]");
    EXPECT_EQ(definition[4], "[SourceData]");
    EXPECT_EQ(definition[9], "[xLoadwellForm.rgTyp]");
    EXPECT_EQ(definition.size(), expected.size());
}

// Five import fields against a destination of two give rows 2 to 4 with no field behind them.
// Their sections, such as sb1cb3 and sb2cb4, survive the store, land before rgTyp and keep their
// compare text, such as c3.
TEST_F(Definition, RowsBeyondTheDestinationAreKeptAndWrittenBackInFront) {
    QStringList definition =
        f.definition("[Sheet1$]", 1, {"Code", "Name", "x2", "x3", "x4"}, {"Code", "", "", "c3", ""});
    auto e = engineOn(definition);
    EXPECT_EQ(e->ImportType(), 1);
    EXPECT_EQ(e->Rows[0].compareBox->Text(), "Code");
    e->StoreAutoSetting();
    // indexOf returns -1 for a missing section, so presence is asserted before the order is
    // compared.
    const qsizetype rgTyp = definition.indexOf("[xLoadwellForm.rgTyp]");
    const qsizetype row3 = definition.indexOf("[xLoadwellForm.sb1cb3_nostore]");
    const qsizetype row4 = definition.indexOf("[xLoadwellForm.sb2cb4_nostore]");
    ASSERT_GE(row3, 0);
    ASSERT_GE(row4, 0);
    EXPECT_LT(row3, rgTyp);
    EXPECT_LT(row4, rgTyp);
    EXPECT_EQ(definition[definition.indexOf("[xLoadwellForm.sb2cb3_nostore]") + 1], "Text=c3");
}

// Reading keeps the tab inside a fixed value but trims leading spaces; writing stores the tab as
// _#9_.
TEST_F(Definition, FixedValuesKeepTabsAndKeysAreFoundInAnySectionAndCase) {
    QStringList definition = f.definition("[Sheet1$]", 0, {"Code", ""}, {}, {"Name=a\tb", "  Note=x"});
    auto e = engineOn(definition);
    EXPECT_EQ(e->mVal->Lines(), (QStringList{"Name=a\tb", "Note=x"}));
    e->StoreAutoSetting();
    EXPECT_TRUE(definition.contains("Item0=Name=a_#9_b"));

    // ReadSourceKey takes the first line whose key matches without regard to case, even outside
    // [SourceData], and gives an empty string when no line has the key.
    EXPECT_EQ(TxLoadwellForm::ReadSourceKey(
                  {"[Other]", "connectionSTRING=first", "[SourceData]", "ConnectionString=second"},
                  "ConnectionString"),
              "first");
    EXPECT_EQ(TxLoadwellForm::ReadSourceKey({"[SourceData]"}, "ConnectionString"), "");
}

} // namespace
