/*
 * Checks the field-level helpers the import uses to write a value into a destination field and to
 * describe values for its log. Each test works on the single record of table t, which SetUp opens
 * through the fixture and puts into edit mode so its fields can be assigned. SetFieldText,
 * SetFieldNull and CopyFieldValue return true only when the stored value changed. Each such change
 * is appended to the shared ChangeText as 'name: old => new; '.
 */
#include "EngineFixture.h"
#include "Field.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace tp::import;
using tp::import::test::EngineFixture;

namespace {

class Mapping : public ::testing::Test {
protected:
    // Row 1 fills s, n and i and leaves b, m and bin null, so tests can start from both held
    // values and nulls.
    void SetUp() override {
        f.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, s VARCHAR(20), n REAL, i INTEGER, b BOOLEAN, m TEXT, "
               "bin BLOB)");
        f.exec("INSERT INTO t VALUES (1, 'Prague', 1.5, 7, NULL, NULL, NULL)");
        f.openDest("t");
        f.dest().first();
        f.dest().edit();
    }
    tp::db::Field& field(const char* name) { return f.dest().fieldByName(name); }
    EngineFixture f;
    ChangeText changes;
};

TEST_F(Mapping, TextAssignmentComparesWithCase) {
    // The stored text already equals 'Prague', so nothing changes. The upper-case form differs
    // only in case and still counts as a change.
    EXPECT_FALSE(SetFieldText(field("s"), "Prague", changes));
    EXPECT_TRUE(SetFieldText(field("s"), "PRAGUE", changes));
    EXPECT_EQ(field("s").asString(), "PRAGUE");
    // m is null, and assigning an empty text to it reports no change.
    EXPECT_FALSE(SetFieldText(field("m"), "", changes)); // null reads as an empty text
    EXPECT_TRUE(SetFieldNull(field("s"), changes));
    EXPECT_FALSE(SetFieldNull(field("s"), changes));
    // Only the two calls that returned true were recorded, and a null new value is written as
    // (null).
    EXPECT_EQ(changes.Text(), "s: Prague => PRAGUE; s: PRAGUE => (null); ");
}

TEST_F(Mapping, BooleanDestinationsTakeTheKnownWordsOnly) {
    f.exec("CREATE TABLE src (v TEXT)");
    const struct {
        const char* text;
        bool value;
    } cases[] = {{"Yes", true}, {"ANO", true}, {"t", true},     {"1", true},  {"a", true},
                 {"ja", false}, {"2", false},  {" yes", false}, {"no", false}};
    tp::db::QueryDataSet src(f.dest().connection());
    // Each case first stores the opposite truth value in b, so a correct copy must change the
    // field and return true. ' yes' with its leading space, 'ja', '2' and 'no' all read as false.
    for (const auto& c : cases) {
        f.exec("DELETE FROM src");
        f.exec(QStringLiteral("INSERT INTO src VALUES ('%1')").arg(c.text));
        src.close();
        src.setSql("SELECT v FROM src");
        src.open();
        field("b").setAsBoolean(!c.value);
        EXPECT_TRUE(CopyFieldValue(field("b"), src.fieldByName("v"), changes)) << c.text;
        EXPECT_EQ(field("b").asBoolean(), c.value) << c.text;
    }
    field("b").clear();
    // src still holds the last case, 'no'. Copying that false into a null b counts as no change
    // and leaves b null.
    EXPECT_FALSE(CopyFieldValue(field("b"), src.fieldByName("v"), changes)); // "no" on a null: no change
    EXPECT_TRUE(field("b").isNull());
    // A new record stores the false it was given instead of leaving it unknown.
    EXPECT_TRUE(CopyFieldValue(field("b"), src.fieldByName("v"), changes, true));
    EXPECT_FALSE(field("b").isNull());
    EXPECT_FALSE(field("b").asBoolean());
}

TEST_F(Mapping, NumbersAreEqualWithinDoubleResolution) {
    f.exec("CREATE TABLE nums (x REAL)");
    f.exec("INSERT INTO nums VALUES (1.5), (1.50000001), (2.6)");
    tp::db::QueryDataSet src(f.dest().connection());
    src.setSql("SELECT x FROM nums");
    src.open();
    src.first();
    // The first row equals the held 1.5, so no change is reported or recorded.
    EXPECT_FALSE(CopyFieldValue(field("n"), src.fieldByName("x"), changes));
    src.next();
    // 1.50000001 differs from 1.5 by only 1e-8 and still counts as a change.
    EXPECT_TRUE(CopyFieldValue(field("n"), src.fieldByName("x"), changes));
    EXPECT_EQ(changes.Text(), "n: 1.5 => 1.50000001; ");
    src.next();
    // 2.6 copied into the integer column i is rounded to 3, not cut to 2.
    EXPECT_TRUE(CopyFieldValue(field("i"), src.fieldByName("x"), changes));
    EXPECT_EQ(field("i").asInteger(), 3);
}

TEST_F(Mapping, DisplayValuesAndBlobDescriptions) {
    // A text of 30 line breaks is shown as (BLOB) instead of its content.
    field("m").setAsString(QString(30, u'\n'));
    EXPECT_EQ(DisplayValue(field("m")), "(BLOB)");
    ChangeText c;
    // In a change of m, both sides read (BLOB), the short new text included.
    c.DescribeChange(field("m"), "new text");
    EXPECT_EQ(c.Text(), "m: (BLOB) => (BLOB); ");

    // Each CRLF, lone CR and lone LF becomes ' | ' in the display value.
    field("m").setAsString("a\r\nb\rc\nd");
    EXPECT_EQ(DisplayValue(field("m")), "a | b | c | d");
    field("s").setAsString(QString(20, u'x'));
    // NameValue gives 'name = value ; ' and keeps the whole 20-character value.
    EXPECT_EQ(NameValue(field("s")), "s = xxxxxxxxxxxxxxxxxxxx ; ");
    field("m").setAsString(QString(250, u'y'));
    // A text of 250 characters is cut to its first 200, followed by '...'.
    EXPECT_EQ(DisplayValue(field("m")), QString(200, u'y') + "...");
    field("bin").setValue(QByteArray(30, '\x01'));
    EXPECT_EQ(DisplayValue(field("bin")), "(BLOB)");
    field("s").clear();
    // A null field gives an empty NameValue, so it drops out of listings built from these pairs.
    EXPECT_EQ(NameValue(field("s")), "");
}

} // namespace
