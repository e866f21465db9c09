/*
 * Tests the shared component configuration: quoting of table and filter field names with the
 * configured quote marks and reserved keywords, the default values, the on/off/auto helper, the
 * general event hook and the record indicator glyph numbers. VekoCompConfig() returns one shared
 * object, so TearDown resets it after each test.
 */
#include "VekoCompGlobalCfg.h"

#include <gtest/gtest.h>

using namespace tp::controls;

namespace {

class GlobalCfg : public ::testing::Test {
protected:
    void TearDown() override { ResetVekoCompConfig(); }
};

// From the cases below, plain names, dotted names, a trailing "$" and non-ASCII letters stay bare.
// Reserved words, blanks, underscores, quotes, ";" and the empty name get brackets, and "]" is
// doubled inside them.
TEST_F(GlobalCfg, QuoteTableNameBracketsOnlyNamesThatNeedIt) {
    const struct {
        const char* name;
        const char* quoted;
    } cases[] = {
        {"Order", "[Order]"},       // reserved word
        {"My Table", "[My Table]"}, // blank
        {"Date", "[Date]"},         // tail of CURRENT_DATE
        {"from", "[from]"},         // reserved, any case
        {"order_items", "[order_items]"},
        {"Customers", "Customers"},
        {"dbo.Customers", "dbo.Customers"},
        {"data.csv", "data.csv"},
        {"Sheet1$", "Sheet1$"},
        {"\u010c\u00edseln\u00edk", "\u010c\u00edseln\u00edk"},
        {"a]b", "[a]]b]"},      // closing quote doubled
        {"x;DROP", "[x;DROP]"}, // a mark that would end the statement
        {"it's", "[it's]"},
        {"", "[]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuoteTableName(QString::fromUtf8(c.name)), QString::fromUtf8(c.quoted)) << c.name;
}

TEST_F(GlobalCfg, QuotingFollowsTheConfiguredQuotesAndKeywords) {
    // Only the filter field quotes change here; QuoteTableName keeps its brackets, as the last
    // check shows.
    auto& f = VekoCompConfig().xDBFilterCfg;
    f.FieldQuoteStart = QStringLiteral("\"");
    f.FieldQuoteStop = QStringLiteral("\"");
    EXPECT_EQ(QuoteFilterFieldName("Order Date"), QStringLiteral("\"Order Date\""));
    // A quote inside the name is doubled, the same rule as "]" in brackets.
    EXPECT_EQ(QuoteFilterFieldName("a\"b"), QStringLiteral("\"a\"\"b\""));
    EXPECT_EQ(QuoteFilterFieldName("Amount"), QStringLiteral("Amount"));
    EXPECT_EQ(QuoteTableName("Order"), QStringLiteral("[Order]"));

    // The keyword list is replaced, not extended: Amount becomes reserved and Order no longer is.
    VekoCompConfig().xDBToolCfg.SQLScript_ReservedKeywords = QStringLiteral("AMOUNT,TOTAL");
    EXPECT_EQ(QuoteTableName("Amount"), QStringLiteral("[Amount]"));
    EXPECT_EQ(QuoteTableName("Order"), QStringLiteral("Order"));
}

TEST_F(GlobalCfg, DefaultsAndOperations) {
    const TVekoCompConfig& c = VekoCompConfig();
    EXPECT_EQ(c.PropSaveCfg.Suffix_BlockSaveItems, QStringLiteral("_nostore"));
    // The default list has 180 comma-separated entries. DATE is not among them, although
    // QuoteTableName brackets Date.
    EXPECT_EQ(c.xDBToolCfg.SQLScript_ReservedKeywords.split(u',').size(), 180);
    EXPECT_TRUE(c.xDBToolCfg.IsReservedKeyword(QStringLiteral("select")));
    EXPECT_FALSE(c.xDBToolCfg.IsReservedKeyword(QStringLiteral("DATE")));
    EXPECT_EQ(c.xDBToolCfg.SQLScript_CommandSeparator, QStringLiteral("GO"));
    EXPECT_TRUE(c.Global_HelpDirectory.endsWith(QStringLiteral("/help/")));
    // There is one name for each style, from the first up to grs_Khaki, which is the last.
    EXPECT_EQ(GridLookStyleNames().size(), int(TGridLookStyles::grs_Khaki) + 1);

    // 1 means on and -1 means off, whatever the second argument; 0 means auto and returns that
    // second argument.
    EXPECT_TRUE(TVekoCompConfig::GetConfig_OnOffAuto(1, false));
    EXPECT_FALSE(TVekoCompConfig::GetConfig_OnOffAuto(-1, true));
    EXPECT_TRUE(TVekoCompConfig::GetConfig_OnOffAuto(0, true));
    EXPECT_FALSE(TVekoCompConfig::GetConfig_OnOffAuto(0, false));
}

TEST_F(GlobalCfg, GeneralEventReachesTheHookWhichMayChangeTheValue) {
    QVariant value = QStringLiteral("abc");
    // With no hook installed, the event leaves the value as it was.
    VekoCompConfig().DoVekoCompGeneralEvent(nullptr, GeneralEvent::FilterValue, nullptr, nullptr, value);
    EXPECT_EQ(value.toString(), QStringLiteral("abc"));

    QList<int> ids;
    // The hook records each event id and upper-cases the value only for FilterValue; the simple
    // variant reaches the same hook.
    VekoCompConfig().Global_OnVekoCompGeneralEvent = [&](QObject*, int id, QObject*, QObject*, QVariant& v) {
        ids << id;
        if (id == GeneralEvent::FilterValue)
            v = v.toString().toUpper();
    };
    VekoCompConfig().DoVekoCompGeneralEvent(nullptr, GeneralEvent::FilterValue, nullptr, nullptr, value);
    VekoCompConfig().DoVekoCompGeneralEventSimple(nullptr, GeneralEvent::ComponentCreated);
    EXPECT_EQ(value.toString(), QStringLiteral("ABC"));
    EXPECT_EQ(ids, (QList<int>{GeneralEvent::FilterValue, GeneralEvent::ComponentCreated}));
}

TEST_F(GlobalCfg, RecordIndicatorGlyphs) {
    using GlyphIndex::RecordState;
    const struct {
        bool active, selected;
        RecordState state;
        bool readOnly;
        int index;
    } cases[] = {
        {true, true, RecordState::Edit, true, 19},      {true, true, RecordState::Insert, false, 20},
        {true, true, RecordState::Browse, true, 23},    {true, false, RecordState::Browse, true, 21},
        {true, false, RecordState::Browse, false, 18},  {false, true, RecordState::Edit, false, 22},
        {false, false, RecordState::Browse, false, -1},
    };
    // The cases give the expected numbers for each mix of active, selected, record state and
    // read-only; an inactive, unselected row has none (-1).
    for (const auto& c : cases)
        EXPECT_EQ(GlyphIndex::RecordIndicatorIndex(c.active, c.selected, c.state, c.readOnly), c.index);
    EXPECT_EQ(GlyphIndex::MemoIndex(true, 2), 6);
    EXPECT_EQ(GlyphIndex::PictureIndex(false, 1), 14);
}

} // namespace
