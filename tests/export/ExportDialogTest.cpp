#include "Connection.h"
#include "QueryDataSet.h"
#include "TestSupport.h"
#include "xDBExportForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tp;
using namespace tp::exporting;

namespace {

class ExportDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_con = std::make_unique<db::Connection>("Provider=SQLite;Data Source=" + m_dir.filePath("t.db"));
        m_con->open();
        m_con->execute("CREATE TABLE t (code VARCHAR(4), qty INTEGER, note TEXT)");
        m_con->execute("INSERT INTO t VALUES ('a', 1, 'x' || char(13, 10) || 'y'), ('b', 2, NULL)");
        m_ds = std::make_unique<db::QueryDataSet>(m_con.get());
        m_ds->setSql("SELECT * FROM t");
        m_ds->open();
        SetActionAfterHandler([this](const QString& file, TActionAfter action) {
            actions << QString::number(action) + ":" + file;
        });
    }
    void TearDown() override { SetActionAfterHandler({}); }

    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_con;
    std::unique_ptr<db::QueryDataSet> m_ds;
    QStringList actions;
};

TEST_F(ExportDialogTest, TheTextOptionsReachTheFile) {
    TxDBExportForm form(*m_ds, true, true, true, false, false);
    EXPECT_EQ(form.windowTitle(), "Export data");
    EXPECT_EQ(form.findChildren<QRadioButton*>(QRegularExpression("^rg\\d$")).size(),
              3); // template type removed
    EXPECT_FALSE(form.findChild<QCheckBox*>("chSelRecOnly")->isVisibleTo(&form));
    EXPECT_TRUE(form.findChild<QPushButton*>("btOk")->isEnabled());
    EXPECT_EQ(form.findChild<QComboBox*>("cbSeparator_nostore")->currentText(), "; (semicolon)");
    form.findChild<QComboBox*>("cbSeparator_nostore")->setEditText("#124");
    QString askedFilter;
    form.AskSaveFile = [&](const QString& filter, const QString& suffix) {
        askedFilter = filter + "|" + suffix;
        return m_dir.filePath("out.txt");
    };
    form.OkClick();
    EXPECT_EQ(askedFilter, "Text file (*.txt);;All files (*)|txt");
    EXPECT_EQ(test::ReadAll(m_dir.filePath("out.txt")),
              "code|qty|note\r\n\"a\"|1|\"x || y\"\r\n\"b\"|2|\"\"\r\n");
    EXPECT_EQ(actions, QStringList{"1:" + m_dir.filePath("out.txt")});
}

TEST_F(ExportDialogTest, AWorkbookToShowNeedsNoFileNameAndACancelWritesNothing) {
    TxDBExportForm form(*m_ds, true, true, true, false, false);
    form.SetExportType(TxDBExportForm::etExcel);
    EXPECT_TRUE(form.findChild<QCheckBox*>("chBorders2")->isVisibleTo(&form));
    int asked = 0;
    form.AskSaveFile = [&](const QString&, const QString&) {
        ++asked;
        return QString();
    };
    form.OkClick();
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(actions.size(), 1);
    EXPECT_TRUE(actions[0].startsWith("1:") && actions[0].endsWith(".xlsx")) << actions[0].toStdString();
    QFile::remove(actions[0].mid(2));

    // Saved only: the file is asked for; cancelling it exports nothing.
    form.findChild<QComboBox*>("cbAction_nostore")->setCurrentIndex(aaNone);
    form.SetExportType(TxDBExportForm::etSylk);
    EXPECT_FALSE(form.findChild<QCheckBox*>("chBorders2")->isVisibleTo(&form));
    form.OkClick();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(actions.size(), 1);
}

} // namespace
