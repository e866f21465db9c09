/*
 * Tests the connection string editor dialog and its password helpers. The cbProvider combo inserts
 * provider templates. The mConnectionString text shows passwords masked while ConnectionString()
 * keeps the clear value. TestConnection reports the outcome of opening the connection.
 * RestoreMaskedPasswords and MaskPasswordsInMessage are checked on their own with quoted and
 * braced values.
 */
#include "ConnectionStringEditor.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using tp::connect::ConnectionStringEditor;

namespace {

TEST(ConnectionStringEditor, EveryProviderInsertsItsTemplate) {
    ConnectionStringEditor editor("Provider=SQLite;Data Source=a.db");
    auto* picker = editor.findChild<QComboBox*>("cbProvider");
    ASSERT_NE(picker, nullptr);
    // Picking a provider replaces the whole text with its template and marks the editor changed.
    for (const QString& provider : ConnectionStringEditor::Providers()) {
        const int index = picker->findText(provider);
        // Index 0 holds no provider, so every provider must sit above it.
        ASSERT_GT(index, 0) << provider.toStdString();
        // The activated signal is emitted directly, standing in for the operator's pick.
        picker->activated(index);
        EXPECT_EQ(editor.ConnectionString(), ConnectionStringEditor::ProviderTemplate(provider));
        EXPECT_TRUE(editor.ConnectionString().startsWith("Provider=")) << provider.toStdString();
        EXPECT_TRUE(editor.Changed());
        // The picker goes back to index 0 after each pick.
        EXPECT_EQ(picker->currentIndex(), 0);
    }
}

TEST(ConnectionStringEditor, PasswordsAreShownMaskedAndKeptBehindTheMask) {
    const QString original =
        "Provider=PostgreSQL;Server=127.0.0.1;Port=1;Database=x;User ID=u;Password=hunter2";
    ConnectionStringEditor editor(original);
    auto* text = editor.findChild<QPlainTextEdit*>("mConnectionString");
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->toPlainText().contains("hunter2"));
    EXPECT_TRUE(text->toPlainText().contains("Password=***"));
    // The text shows "***", but ConnectionString() returns the original with its clear password.
    // An editor whose text was never edited is not Changed.
    EXPECT_EQ(editor.ConnectionString(), original);
    EXPECT_FALSE(editor.Changed());

    // The provider's message of a refused connection never shows the password.
    const QString report = editor.TestConnection();
    // Port 1 on the local host is expected to refuse the connection.
    EXPECT_TRUE(report.startsWith("Test connection failed: ")) << report.toStdString();
    EXPECT_FALSE(report.contains("hunter2")) << report.toStdString();

    // Editing another key keeps the password behind the mask, so only Database changes in
    // ConnectionString().
    text->setPlainText(text->toPlainText().replace("Database=x", "Database=y"));
    EXPECT_TRUE(editor.Changed());
    EXPECT_EQ(editor.ConnectionString(), QString(original).replace("Database=x", "Database=y"));
    // Typing over the mask replaces the password with the typed value.
    text->setPlainText(text->toPlainText().replace("Password=***", "Password=new"));
    EXPECT_TRUE(editor.ConnectionString().endsWith("Password=new"));
}

TEST(ConnectionStringEditor, TestOpensTheConnection) {
    QTemporaryDir dir;
    ConnectionStringEditor editor("Provider=SQLite;Data Source=" + dir.filePath("t.db"));
    // A SQLite file in a temporary directory can be opened, so the test succeeds.
    EXPECT_EQ(editor.TestConnection(), "Test connection succeeded.");
    ConnectionStringEditor broken("Provider=NoSuchThing;Data Source=x");
    EXPECT_TRUE(broken.TestConnection().startsWith("Test connection failed: "));
}

// Each case has the shown text with masks, the previous clear string, and the expected result.
// Only the password comes from clear, so Server=b is not taken. Keys match in any case and keep
// the shown spelling (PWD against pwd). Quoting is kept: 'a;b', {se;cret} and "x=""1"";y" each
// come back whole. A mask with no password in clear stays "***", and a typed value other than
// "***" wins over clear.
TEST(ConnectionStringEditor, MasksAndRestoresPasswordsByKey) {
    struct Case {
        QString shown, clear, restored;
    };
    const QList<Case> cases = {
        {"Server=a;Password=***", "Server=b;Password=pw", "Server=a;Password=pw"},
        {"DSN=x;PWD=***;UID=u", "DSN=x;pwd='a;b';UID=u", "DSN=x;PWD='a;b';UID=u"},
        {"Server=a;Password=***", "Server=a", "Server=a;Password=***"},
        {"Server=a;Password=typed", "Server=a;Password=pw", "Server=a;Password=typed"},
        {"Driver={SQLite3};Database=t.db;PWD={***}", "Driver={SQLite3};Database=t.db;PWD={se;cret}",
         "Driver={SQLite3};Database=t.db;PWD={se;cret}"},
        {"Password=\"***\";Server=a", "Password=\"x=\"\"1\"\";y\";Server=a",
         "Password=\"x=\"\"1\"\";y\";Server=a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tp::connect::RestoreMaskedPasswords(c.shown, c.clear), c.restored) << c.shown.toStdString();
    // The password in the message is replaced with its quotes, so "pw" becomes ***.
    EXPECT_EQ(
        tp::connect::MaskPasswordsInMessage("login for u with \"pw\" failed", "Server=a;Password=\"pw\""),
        "login for u with *** failed");
    // Inside braces "}}" stands for one "}", so the password of {se;cret}}} is se;cret} and all of
    // it is masked.
    EXPECT_EQ(tp::connect::MaskPasswordsInMessage("bad password se;cret}", "DSN=x;PWD={se;cret}}}"),
              "bad password ***");
}

} // namespace
