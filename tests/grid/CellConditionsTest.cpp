// Cell conditions: which cells of which rows the rules colour, chained with AND and OR, stopped, skipped
// after an error, and stored in a settings document.

#include "Connection.h"
#include "Field.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "TestSupport.h"
#include "xDBGridCellCond.h"

#include <QDate>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace tp;
using namespace tp::grid;

namespace {

// Colours keep red in the low byte, so 0x0000FF is red and 0xFF0000 is blue, matching
// ColorToText's "Red" for 0x0000FF.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;

// Only a cpaSet rule gets a background; a chaining rule gets clNone. As a result, coloured()
// counts only cells that a setting rule paints.
TCellParamsCond Rule(const QString& field, TCellParamsCondOperators op, const QString& value,
                     TCellParamsCondActions action = cpaSet, TColor background = kRed) {
    TCellParamsCond rule;
    rule.FieldName = field;
    rule.CondOperator = op;
    rule.Value = value;
    rule.Action = action;
    rule.BkColor = action == cpaSet ? background : clNone;
    return rule;
}

class CellConditionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed locale makes "1,000" read as a thousand and 12/31/2020 read as month/day/year.
        // TearDown restores the system locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_con = std::make_unique<db::Connection>("Provider=SQLite;Data Source=" + m_dir.filePath("t.db"));
        m_con->open();
        m_con->execute("CREATE TABLE t (Id INTEGER, Amount REAL, Status VARCHAR(10), Paid BOOLEAN, Due DATE, "
                       "Limit2 REAL)");
        // Row 1's Due is set to today's date, so the =$Date rule matches it on whatever day the
        // test runs.
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        m_con->execute("INSERT INTO t VALUES (1, 150, 'open', 1, '" + today +
                       "', 100), "
                       "(2, 50, 'open', 0, '2020-01-01', 100), "
                       "(3, 250, 'closed', NULL, NULL, 300), "
                       "(4, NULL, NULL, 1, '2030-05-01', 0), "
                       "(5, 120, 'OPEN', 0, '2021-02-03', 120)");
        ds = std::make_unique<db::QueryDataSet>(m_con.get());
        ds->setSql("SELECT * FROM t ORDER BY Id");
        ds->open();
        // The summary callback answers 142.5 only for AVG of Amount, the mean of 150, 50, 250 and
        // 120, with row 4's null left out. It counts its calls so caching can be checked.
        list.LinkGrid(ds.get(),
                      [this](const db::Field& field, const QString& summary) -> std::optional<double> {
                          ++summaryCalls;
                          if (field.fieldName() == "Amount" && summary == "AVG")
                              return 142.5;
                          return std::nullopt;
                      });
        list.Active = true;
        // Error boxes are collected as "heading|message" instead of being shown; TearDown puts the
        // previous hook back.
        m_previousBoxes =
            sys::SetErrorBoxHook([this](const QString& h, const QString& m) { boxes << h + "|" + m; });
    }
    void TearDown() override {
        QLocale::setDefault(QLocale::system());
        sys::SetErrorBoxHook(m_previousBoxes);
    }
    // The Ids of the rows whose cell of field the rules colour red.
    QStringList coloured(const char* field) {
        QStringList ids;
        // Clears results kept from an earlier call, so changes to list.Items() take effect.
        list.ResetCond();
        for (int row = 0; row < ds->recordCount(); ++row) {
            TCellLook look;
            list.GetFieldCond(ds->fieldByName(field), row, look, false, false);
            if (look.Background == kRed)
                ids << ds->valueAt(row, 0).toString();
        }
        return ids;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_con;
    std::unique_ptr<db::QueryDataSet> ds;
    TCellParamsCondList list;
    int summaryCalls = 0;
    QStringList boxes;
    sys::ErrorBoxHook m_previousBoxes;
};

// With AND, rows 1 (150, open) and 5 (120, OPEN) pass. With OR, a row passes if Amount is over 100
// or Status is open, so only row 4 fails. WholeRow then colours Amount as well.
TEST_F(CellConditionsTest, RulesChainedWithAndOrColourTheRulesField) {
    list.Items() = {Rule("Amount", cpoGreater, "100", cpaAND), Rule("Status", cpoEqual, "open")};
    EXPECT_EQ(coloured("Status"), QStringList({"1", "5"})) << "both hold; \"=\" on text ignores case";
    EXPECT_EQ(coloured("Amount"), QStringList()) << "only the rule's own field is coloured";
    list.Items()[0].Action = cpaOR;
    EXPECT_EQ(coloured("Status"), QStringList({"1", "2", "3", "5"}));
    list.Items()[1].WholeRow = true;
    EXPECT_EQ(coloured("Amount"), QStringList({"1", "2", "3", "5"}));
}

TEST_F(CellConditionsTest, EachKindOfFieldComparesByItsOwnRule) {
    const struct {
        const char* field;
        TCellParamsCondOperators op;
        const char* value;
        QStringList ids;
    } cases[] = {
        {"Amount", cpoEqual, "", {"4"}}, // an empty value finds the nulls
        {"Amount", cpoNotEqual, "", {"1", "2", "3", "5"}},
        {"Amount", cpoStart, "1", {}}, // never on a number
        {"Amount", cpoGreaterOrEq, "150", {"1", "3"}},
        {"Amount", cpoLess, "1,000", {"1", "2", "3", "5"}}, // the locale's number format
        {"Status", cpoLess, "a", {"5"}},                    // by character codes: "OPEN" < "a" < "closed"
        {"Status", cpoGreater, "OPEN", {"1", "2", "3"}},    // "open", "closed" > "OPEN" by codes
        {"Status", cpoContain, "PE", {"1", "2", "5"}},
        {"Status", cpoNotStart, "o", {"3"}},
        {"Paid", cpoEqual, "ye", {"1", "4"}}, // a beginning of "Yes" is True
        {"Paid", cpoEqual, "no", {"2", "5"}},
        {"Paid", cpoEqual, "0", {"2", "5"}},
        {"Paid", cpoGreater, "1", {"2", "5"}}, // other operators: the value differs
        {"Due", cpoEqual, "=$Date", {"1"}},
        {"Due", cpoGreater, "12/31/2020", {"1", "4", "5"}},     // the locale's short date
        {"Amount", cpoGreater, "=Limit2", {"1"}},               // another field of the same record
        {"Amount", cpoGreaterOrEq, "=AVG(Amount)", {"1", "3"}}, // a column statistic
        {"Id", cpoAllways, "", {"1", "2", "3", "4", "5"}},
    };
    // Each case replaces the whole rule list with one rule so results never mix, and no case may
    // raise an error box.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + CondOperatorTexts()[c.op].toStdString() + " " + c.value);
        list.Items() = {Rule(c.field, c.op, c.value)};
        EXPECT_EQ(coloured(c.field), c.ids);
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

// Row 3 is closed, so the stopping rule paints it blue and the Amount rule never reaches it. Row 4
// has no Amount, so it fails the second rule.
TEST_F(CellConditionsTest, StopIfTrueKeepsLaterRulesFromEveryCell) {
    TCellParamsCond stop = Rule("Status", cpoEqual, "closed", cpaSet, kBlue);
    stop.StopIfTrue = true;
    list.Items() = {stop, Rule("Amount", cpoGreater, "0")};
    EXPECT_EQ(coloured("Amount"), QStringList({"1", "2", "5"})) << "row 3 stopped at the first rule";
}

// Both faulty rules raise one box on first use and are then marked Deactive. The second pass
// raises no more boxes and still colours row 1.
TEST_F(CellConditionsTest, AFailingRuleWarnsOnceAndIsSkippedFromThenOn) {
    list.Items() = {Rule("Gone", cpoEqual, "x"), Rule("Amount", cpoEqual, "=NoSuchField"),
                    Rule("Amount", cpoEqual, "150")};
    EXPECT_EQ(coloured("Amount"), QStringList({"1"}));
    EXPECT_EQ(coloured("Amount"), QStringList({"1"}));
    ASSERT_EQ(boxes.size(), 2) << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes[0].startsWith("Invalid condition for field Gone. Condition will be deactivated.|"));
    EXPECT_TRUE(list.Items()[0].Deactive);
    EXPECT_FALSE(list.Items()[0].ErrorDesc.isEmpty());

    // The Deactive mark is written with the rule and read back.
    QStringList ini;
    list.StoreToIniContent(ini, "Form.Grid");
    TCellParamsCondList loaded;
    loaded.LoadFromIniContent(ini, "Form.Grid");
    ASSERT_EQ(loaded.Items().size(), 3u);
    EXPECT_TRUE(loaded.Items()[0].Deactive) << "stored as skipped";
    EXPECT_TRUE(loaded.Active);
}

// Reading three fields of row 0 asks for the summary once. Passing true as the last argument
// forces a new request, and with Active off nothing is asked.
TEST_F(CellConditionsTest, EachRuleIsComputedOncePerRow) {
    list.Items() = {Rule("Amount", cpoGreater, "=AVG(Amount)")};
    list.ResetCond();
    for (const char* field : {"Id", "Amount", "Status"}) {
        TCellLook look;
        list.GetFieldCond(ds->fieldByName(field), 0, look, false, false);
    }
    EXPECT_EQ(summaryCalls, 1);
    TCellLook look;
    list.GetFieldCond(ds->fieldByName("Amount"), 0, look, false, true);
    EXPECT_EQ(summaryCalls, 2) << "refreshed on request";
    list.Active = false;
    list.GetFieldCond(ds->fieldByName("Amount"), 1, look, false, true);
    EXPECT_EQ(summaryCalls, 2) << "nothing is evaluated while the conditions are off";
}

TEST_F(CellConditionsTest, TheStoredFormReadsBackAndOutOfRangeNumbersAreClamped) {
    TCellParamsCond rule = Rule("Status", cpoNotContain, "x;y", cpaSet, 0x00C0DCC0);
    rule.FontColor = 0x123456;
    rule.Bold = true;
    rule.WholeRow = true;
    rule.StopIfTrue = true;
    rule.ImageDef = {true, -3, "A", "+"};
    list.Items() = {rule, Rule("Amount", cpoLess, "5", cpaOR)};
    // Sections that do not belong to the list must survive storing, and a value containing ';'
    // must read back whole.
    QStringList ini = {"[Other]", "Kept=1"};
    list.StoreToIniContent(ini, "F.G");
    EXPECT_TRUE(ini.contains("Kept=1"));
    EXPECT_TRUE(ini.contains("CellParamsCondCount=2"));
    EXPECT_TRUE(ini.contains("BkColor=536870911")) << "none is $1FFFFFFF";

    TCellParamsCondList loaded;
    loaded.LoadFromIniContent(ini, "F.G");
    ASSERT_EQ(loaded.Items().size(), 2u);
    const TCellParamsCond& back = loaded.Items()[0];
    EXPECT_EQ(back.FieldName, "Status");
    EXPECT_EQ(back.CondOperator, cpoNotContain);
    EXPECT_EQ(back.Value, "x;y");
    EXPECT_EQ(back.BkColor, 0x00C0DCC0u);
    EXPECT_EQ(back.FontColor, 0x123456u);
    EXPECT_TRUE(back.Bold && back.WholeRow && back.StopIfTrue && !back.Deactive);
    EXPECT_EQ(back.ImageDef, (TDataImageDef{true, -3, "A", "+"}));
    EXPECT_EQ(loaded.Items()[1].Action, cpaOR);
    EXPECT_EQ(loaded.Items()[1].FontColor, clNone);

    // Operator 12 reads back as cpoAllways, Action -4 as cpaSet, and a missing image index as -1.
    loaded.LoadFromIniContent(
        {"[F.G]", "CellParamsCondCount=1", "[F.G.CellParamsCond0]", "Operator=12", "Action=-4"}, "F.G");
    ASSERT_EQ(loaded.Items().size(), 1u);
    EXPECT_EQ(loaded.Items()[0].CondOperator, cpoAllways);
    EXPECT_EQ(loaded.Items()[0].Action, cpaSet);
    EXPECT_EQ(loaded.Items()[0].ImageDef.ImageIndex, -1);
    loaded.LoadFromIniContent({"[F.G]", "CellParamsCondCount=0"}, "F.G");
    EXPECT_EQ(loaded.Items().size(), 1u) << "a count of 0 leaves the list as it is";
}

// Known colours map to names, with or without spaces, and other colours map to '$' followed by
// eight hex digits. Text parses names in any case, $ hex or decimal; anything else, or empty text,
// gives clNone.
TEST(ColorTexts, NamesNumbersAndNone) {
    EXPECT_EQ(ColorToText(0x0000FF, true), "Red");
    EXPECT_EQ(ColorToText(0xC0DCC0, true), "Money Green");
    EXPECT_EQ(ColorToText(0xC0DCC0, false), "MoneyGreen");
    EXPECT_EQ(ColorToText(0x123456, true), "$00123456");
    EXPECT_EQ(ColorToText(clNone, true), "");
    EXPECT_EQ(TextToColor("money green"), 0xC0DCC0u);
    EXPECT_EQ(TextToColor("MONEYGREEN"), 0xC0DCC0u);
    EXPECT_EQ(TextToColor("$00123456"), 0x123456u);
    EXPECT_EQ(TextToColor("255"), 0xFFu);
    EXPECT_EQ(TextToColor("no colour"), clNone);
    EXPECT_EQ(TextToColor(""), clNone);
    EXPECT_EQ(FixedColorNames(true).size(), 21);
}

} // namespace
