// The dialog "Set filter" as the operator uses it: choosing fields and signs, adding conditions, "Ok" and
// "Test", and what the dataset's filter is afterwards.

#include "Connection.h"
#include "Field.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "xDBFilterForm.h"
#include "xDBGridFilterCondForm.h"

#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tp;
using namespace tp::grid;

namespace {

// Each test works on a fresh SQLite file with three records. Error boxes are captured as
// "heading|message" strings rather than shown.
class FilterFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed locale keeps the date and number texts the dialog produces the same on every
        // machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_con = std::make_unique<db::Connection>("Provider=SQLite;Data Source=" + m_dir.filePath("t.db"));
        m_con->open();
        m_con->execute("CREATE TABLE t (Qty INTEGER, Code VARCHAR(10), Day DATE)");
        m_con->execute(
            "INSERT INTO t VALUES (1, 'x', '2024-01-05'), (2, 'yy', '2024-02-05'), (3, 'xyz', NULL)");
        ds = std::make_unique<db::QueryDataSet>(m_con.get());
        ds->setSql("SELECT * FROM t");
        ds->open();
        // The previous hook is kept so TearDown can restore it, which limits the capture to this
        // test.
        m_previous =
            sys::SetErrorBoxHook([this](const QString& h, const QString& m) { boxes << h + "|" + m; });
    }
    void TearDown() override {
        sys::SetErrorBoxHook(m_previous);
        QLocale::setDefault(QLocale::system());
    }
    // This walks the dataset from its first record to eof, so it moves the current record. The
    // result lists the Qty of every record that passes the active filter.
    QStringList rows() {
        QStringList out;
        for (ds->first(); !ds->eof(); ds->next())
            out << ds->fieldByName("Qty").asString();
        return out;
    }
    // Buttons here are found by their shown caption, unlike the accessible names used in the
    // cell-conditions test.
    static QPushButton* button(QWidget& form, const QString& caption) {
        for (QPushButton* b : form.findChildren<QPushButton*>())
            if (b->text() == caption)
                return b;
        ADD_FAILURE() << "no button " << caption.toStdString();
        return nullptr;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_con;
    std::unique_ptr<db::QueryDataSet> ds;
    QStringList boxes;
    sys::ErrorBoxHook m_previous;
};

TEST_F(FilterFormTest, ConditionsAddedWithOrAndAppliedWithOk) {
    TxDBFilterForm form(*ds);
    EXPECT_EQ(form.windowTitle(), "Set filter");
    form.ChooseField(0); // Qty
    form.ChooseSign("is equal");
    form.SetValues("1");
    // The OR choice is made before the second condition is added. The test shows it is the
    // connector used to join that condition to the text already there.
    for (QRadioButton* r : form.findChildren<QRadioButton*>())
        if (r->text() == "OR")
            r->click();
    form.AddCondition();
    form.ChooseField(1); // Code
    form.ChooseSign("start with");
    form.SetValues("xy");
    form.AddCondition();
    // "start with" becomes a LIKE pattern with a trailing "*" wildcard, and each condition is
    // wrapped in its own parentheses.
    EXPECT_EQ(form.FilterText(), "(Qty = 1) OR (Code LIKE 'xy*')");
    ASSERT_TRUE(form.OkClick());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(ds->filtered());
    // Record 1 matches Qty = 1 and record 3's Code "xyz" starts with "xy". Record 2's "yy" matches
    // neither.
    EXPECT_EQ(rows(), QStringList({"1", "3"}));
}

TEST_F(FilterFormTest, TestSaysHowManyAndPutsTheFormerFilterBack) {
    // A filter set on the dataset before the dialog opens is what the dialog shows as its starting
    // text.
    ds->setFilter("Qty = 2");
    ds->setFiltered(true);
    TxDBFilterForm form(*ds);
    EXPECT_EQ(form.FilterText(), "Qty = 2") << "the dataset's filter";
    form.ChooseField(2); // Day
    form.ChooseSign("is between");
    form.SetValues("2024-01-01", "2024-01-31");
    // The text is cleared first so the new condition is not joined to the former "Qty = 2".
    form.findChild<QPlainTextEdit*>("mFilter")->clear();
    form.AddCondition();
    // "is between" is written as two inclusive bounds joined by AND.
    EXPECT_EQ(form.FilterText(), "(Day>='2024-01-01') AND (Day<='2024-01-31')");
    // Only the record dated 2024-01-05 falls inside January, so the test counts one record.
    ASSERT_TRUE(form.TestClick());
    EXPECT_EQ(form.TestText(), "All OK. Selected 1 records.");
    // After a successful test the Test button stays disabled until the text is edited again.
    EXPECT_FALSE(button(form, "Test")->isEnabled());
    // Testing applies the text only for counting. Afterwards the former filter and its result set
    // are in force again.
    EXPECT_EQ(ds->filter(), "Qty = 2");
    EXPECT_EQ(rows(), QStringList({"2"}));

    // A malformed text re-enables Test, and testing it shows exactly one error box.
    form.findChild<QPlainTextEdit*>("mFilter")->setPlainText("Qty = = 3");
    EXPECT_TRUE(button(form, "Test")->isEnabled());
    EXPECT_FALSE(form.TestClick());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Error in expression.")) << boxes[0].toStdString();
    EXPECT_EQ(ds->filter(), "Qty = 2");
    EXPECT_EQ(rows(), QStringList({"2"}));
    // Ok with an invalid text fails, so the dialog is not accepted and stays open.
    EXPECT_FALSE(form.OkClick()) << "an invalid text keeps the dialog open";
    EXPECT_NE(form.result(), QDialog::Accepted);
}

} // namespace

namespace {

// This test uses the same fixture from a second anonymous namespace, so it gets the same dataset
// and hooks.
TEST_F(FilterFormTest, TheColumnConditionDialogEnablesOkWhenItsValuesAreThere) {
    TxDBGridFilterCondForm form(ds->fieldByName("Qty"), {});
    QPushButton* ok = button(form, "Ok");
    form.SetComparison(6); // is between
    // With only one value given, "between" cannot be built and Ok stays disabled.
    form.SetValues("1");
    EXPECT_FALSE(ok->isEnabled()) << "between needs two values";
    form.SetValues("1", "2");
    EXPECT_TRUE(ok->isEnabled());
    // Numeric values are written without quotes. Date values are quoted, as the next form shows.
    EXPECT_EQ(form.FilterString(), "(Qty>=1) AND (Qty<=2)");
    TxDBGridFilterCondForm dates(ds->fieldByName("Day"), {});
    dates.SetComparison(1); // before
    dates.SetValues("2024-02-01");
    // This single-column dialog formats dates with spaces around the sign, unlike the bounds built
    // by the filter form.
    EXPECT_EQ(dates.FilterString(), "(Day < '2024-02-01')");
}

} // namespace
