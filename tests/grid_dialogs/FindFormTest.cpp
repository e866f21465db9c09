// The find dialog as the operator uses it: typing the text, choosing the comparison, pressing the buttons by
// their captions, and what the dataset, the result label and the text box show.

#include "Connection.h"
#include "Field.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "VekoCompGlobalCfg.h"
#include "xDBFindForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tp;
using namespace tp::grid;

namespace {

// The control is matched by its shown text. A missing one records a non-fatal failure and returns
// null.
template <typename W> W* ByText(QWidget& parent, const QString& text) {
    for (W* w : parent.findChildren<W*>())
        if (w->text() == text)
            return w;
    ADD_FAILURE() << "no control \"" << text.toStdString() << "\"";
    return nullptr;
}

// The rows are read in Id order, so "next" and "previous" step through records 1, 2 and 3 in that
// order.
class FindFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_con = std::make_unique<db::Connection>("Provider=SQLite;Data Source=" + m_dir.filePath("t.db"));
        m_con->open();
        m_con->execute("CREATE TABLE t (Id INTEGER, Name VARCHAR(20), City VARCHAR(20))");
        m_con->execute(
            "INSERT INTO t VALUES (1, 'Xavier', 'Brno'), (2, 'Zoe', 'Abbeville'), (3, 'Abel', 'Praha')");
        ds = std::make_unique<db::QueryDataSet>(m_con.get());
        ds->setSql("SELECT * FROM t ORDER BY Id");
        ds->open();
        // Messages go to a list instead of a box, which lets the test check the "Not found"
        // warning.
        m_previous = sys::SetMessageHook([this](const QString& text) { messages << text; });
    }
    void TearDown() override {
        sys::SetMessageHook(m_previous);
        // The find settings persist between forms, as the last part of the first test shows, so
        // they are reset for the next test.
        controls::ResetVekoCompConfig();
    }
    // This gives the Id of the dataset's current record, which is where the form's last search
    // left it.
    int current() const { return ds->fieldByName("Id").asInteger(); }

    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_con;
    std::unique_ptr<db::QueryDataSet> ds;
    QStringList messages;
    sys::MessageHook m_previous;
};

TEST_F(FindFormTest, FindFindNextAndPreviousByTheirCaptions) {
    // Each pair names a caption and the field it searches. "Town" is the caption of City, and that
    // caption is what the result text reports.
    TxDBFindForm form(*ds, {{"Name", &ds->fieldByName("Name")}, {"Town", &ds->fieldByName("City")}});
    EXPECT_EQ(form.windowTitle(), "Find record");
    EXPECT_TRUE(ByText<QRadioButton>(form, "Any part of field")->isChecked());
    // The "Ignore diacritics" option exists but is hidden by default.
    EXPECT_FALSE(ByText<QCheckBox>(form, "Ignore diacritics")->isVisibleTo(&form)) << "off by default";
    auto* text = form.findChild<QComboBox*>("cbFind");
    EXPECT_EQ(text->accessibleName(), "Search text:");
    EXPECT_EQ(form.findChild<QListWidget*>("lbFields")->selectedItems().size(), 2);

    // "ab" at the beginning of a field first matches record 2, through City "Abbeville". Record 1
    // has no field starting that way. So the search ignores case and goes in record order.
    text->setEditText("ab");
    ByText<QRadioButton>(form, "Beginning of field")->click();
    ByText<QPushButton>(form, "Find")->click();
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(form.ResultText(), "Found. Town:");
    EXPECT_EQ(form.findChild<QPlainTextEdit*>("mResult")->toPlainText(), "Abbeville");
    EXPECT_TRUE(ByText<QPushButton>(form, "Find next")->isEnabled());

    // From record 2 the next match is record 3, through Name "Abel", so the result names that
    // caption.
    ByText<QPushButton>(form, "Find next")->click();
    EXPECT_EQ(current(), 3);
    EXPECT_EQ(form.ResultText(), "Found. Name:");
    // With the warning switched on, the failed search also sends "Not found" as a message, and
    // Find next is disabled.
    ByText<QCheckBox>(form, "Show warning if no record found")->click();
    ByText<QPushButton>(form, "Find next")->click();
    EXPECT_EQ(form.ResultText(), "Not found");
    EXPECT_EQ(messages, QStringList{"Not found"});
    EXPECT_FALSE(ByText<QPushButton>(form, "Find next")->isEnabled());
    // Previous searches backwards and lands on record 2 again.
    ByText<QPushButton>(form, "Previous")->click();
    EXPECT_EQ(current(), 2);

    // The comparison, the case option and the text are there again at the next opening.
    TxDBFindForm again(*ds, {{"Name", &ds->fieldByName("Name")}});
    // A second form on the same dataset starts with the last comparison, the last text and that
    // text in its history.
    EXPECT_TRUE(ByText<QRadioButton>(again, "Beginning of field")->isChecked());
    EXPECT_EQ(again.findChild<QComboBox*>("cbFind")->currentText(), "ab");
    EXPECT_GE(again.findChild<QComboBox*>("cbFind")->findText("ab"), 0) << "the history";
}

TEST_F(FindFormTest, CloseWhenFoundAcceptsTheDialog) {
    TxDBFindForm form(*ds, {{"Name", &ds->fieldByName("Name")}});
    // The lower-case "zoe" still finds "Zoe", since the default search ignores case.
    form.findChild<QComboBox*>("cbFind")->setEditText("zoe");
    ByText<QCheckBox>(form, "Close dialog when record is found")->click();
    ByText<QPushButton>(form, "Find")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(current(), 2);
}

} // namespace
