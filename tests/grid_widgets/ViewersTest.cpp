// The memo and picture viewers opened from a grid over a SQLite table with a memo and a picture column: by
// double-click and by Enter, their controls pressed by caption, and what the field, the table, the clipboard
// and the files hold afterwards; a read-only grid or dataset shows both read-only, and bytes that are no
// picture leave the picture viewer empty.

#include "Connection.h"
#include "ControlByCaption.h"
#include "Field.h"
#include "Messages.h"
#include "QueryDataSet.h"
#include "xDBGraphicForm.h"
#include "xDBGrid.h"
#include "xDBGridPropsForm.h"
#include "xDBMemoForm.h"
#include "xImprovedCompsMemo.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace tp;
using namespace tp::grid;

namespace {

QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage Filled(int width, int height, Qt::GlobalColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class ViewersTest : public ::testing::Test {
protected:
    // Builds a fresh SQLite file in the temporary directory. Row 1 gets a note and no photo; row 2
    // gets no note and four bytes that are no picture. A 12x7 PNG is then written into Photo
    // through the dataset. This edit goes to the current record of the freshly opened dataset,
    // which is Id 1 under ORDER BY Id, so only the first record carries a real picture.
    void SetUp() override {
        m_con = std::make_unique<db::Connection>("Provider=SQLite;Data Source=" + m_dir.filePath("t.db"));
        m_con->open();
        m_con->execute("CREATE TABLE d (Id INTEGER PRIMARY KEY, Name VARCHAR(20), Notes TEXT, Photo BLOB)");
        m_con->execute(
            "INSERT INTO d VALUES (1, 'Novak', 'first note', NULL), (2, 'Smith', NULL, x'00010203')");
        m_png = Encoded(Filled(12, 7, Qt::red), "PNG");
        ds = std::make_unique<db::QueryDataSet>(m_con.get());
        ds->setSql("SELECT * FROM d ORDER BY Id");
        ds->open();
        ds->edit();
        ds->fieldByName("Photo").setValue(m_png);
        ds->post();
        // Keeps the previous modal runner and installs one that counts openings, lets the current
        // test's onViewer drive the dialog, and returns whatever result the dialog was left with.
        // TearDown puts the old runner back.
        m_previousRun = GridDialogRunModal();
        GridDialogRunModal() = [this](QDialog& viewer) {
            ++opened;
            if (onViewer)
                onViewer(viewer);
            return viewer.result();
        };
        // Error boxes are collected into errors as "heading message" strings rather than shown;
        // tests assert on their count and text.
        m_previousErrors = sys::SetErrorBoxHook(
            [this](const QString& heading, const QString& message) { errors << heading + u' ' + message; });
        showGrid(ds.get());
    }
    // Restores both global hooks so that the next test starts from the state SetUp found.
    void TearDown() override {
        GridDialogRunModal() = m_previousRun;
        sys::SetErrorBoxHook(m_previousErrors);
    }
    // Replaces any earlier grid with a new one bound to data. The wait for exposure makes
    // visualRect and the mouse clicks below land on real cell geometry.
    void showGrid(db::QueryDataSet* data) {
        grid = std::make_unique<TxDBGrid>();
        grid->SetDataSet(data);
        grid->resize(500, 200);
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }
    // Makes a cell current and presses Enter on it.
    void enterOn(int row, const QString& fieldName) {
        // ColumnOfField maps a field name to its view column, so the tests do not depend on column
        // order.
        grid->setCurrentIndex(grid->model()->index(row, grid->ColumnOfField(fieldName)));
        QTest::keyClick(grid.get(), Qt::Key_Return);
    }
    // Reads the value back through a separate dataset on the same connection, so assertions see
    // what reached the table and not the grid dataset's buffer.
    QVariant stored(const QString& column, int id) {
        db::QueryDataSet check(m_con.get());
        check.setSql(QStringLiteral("SELECT %1 FROM d WHERE Id = %2").arg(column).arg(id));
        check.open();
        return check.field(0)->value();
    }
    template <class W> static W* byText(QWidget& form, const QString& text) {
        return test::ControlByText<W>(form, text);
    }
    // Looks among all descendant actions for an exact text match. When none matches, it records a
    // non-fatal failure and returns null.
    static QAction* menuItem(QWidget& form, const QString& text) {
        for (QAction* a : form.findChildren<QAction*>()) {
            if (a->text() == text)
                return a;
        }
        ADD_FAILURE() << "no menu item " << text.toStdString();
        return nullptr;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_con;
    std::unique_ptr<db::QueryDataSet> ds;
    std::unique_ptr<TxDBGrid> grid;
    QByteArray m_png;
    // Set per test to drive the viewer while it is "modal". When empty, the viewer's result is
    // returned untouched.
    std::function<void(QDialog&)> onViewer;
    // Number of viewer dialogs run so far in the current test.
    int opened = 0;
    QStringList errors;
    std::function<int(QDialog&)> m_previousRun;
    sys::ErrorBoxHook m_previousErrors;
};

TEST_F(ViewersTest, DoubleClickOnAMemoCellEditsTheTextAndPostsItOnClose) {
    // Counts calls of the grid's own double-click handler, to show which double-clicks reach it
    // instead of opening a viewer.
    int windowDoubleClicks = 0;
    grid->OnDblClick = [&](TxDBGrid*) { ++windowDoubleClicks; };
    onViewer = [&](QDialog& viewer) {
        auto* form = dynamic_cast<TxDBMemoForm*>(&viewer);
        ASSERT_NE(form, nullptr);
        controls::TxMemoEx* memo = form->Memo();
        EXPECT_EQ(form->windowTitle(), "Notes");
        EXPECT_EQ(memo->toPlainText(), "first note");
        EXPECT_FALSE(memo->isReadOnly());
        EXPECT_TRUE(menuItem(viewer, "Wants Enter")->isChecked());
        EXPECT_FALSE(menuItem(viewer, "Wants Tabs")->isChecked());
        EXPECT_TRUE(menuItem(viewer, "Wrap lines")->isChecked());

        // Each trigger toggles a checked option. Wrap lines goes off, and Wants Tabs goes on, so
        // Tab no longer moves focus.
        menuItem(viewer, "Wrap lines")->trigger();
        EXPECT_FALSE(memo->WordWrap());
        menuItem(viewer, "Wants Tabs")->trigger();
        EXPECT_FALSE(memo->tabChangesFocus());
        // AskFont stands in for the font dialog; returning true makes the viewer apply the
        // adjusted font, here 21 points.
        form->AskFont = [](QFont& font) {
            font.setPointSize(21);
            return true;
        };
        menuItem(viewer, "Font...")->trigger();
        EXPECT_EQ(memo->font().pointSize(), 21);
        // The search popup is the enhanced memo's.
        ASSERT_NE(memo->pmSearch(), nullptr);
        // The search is case-insensitive: "NOTE" finds and selects the lowercase "note".
        EXPECT_TRUE(memo->Find("NOTE"));
        EXPECT_EQ(memo->textCursor().selectedText(), "note");

        // Traced: at the end, Enter with Wants Enter on adds a line break. After Wants Enter is
        // switched off, "two", Enter and "x" give "twox". Ctrl+Enter still breaks the line before
        // "three".
        memo->moveCursor(QTextCursor::End);
        QTest::keyClick(memo, Qt::Key_Return);
        menuItem(viewer, "Wants Enter")->trigger();
        QTest::keyClicks(memo, "two");
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, "x");
        QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClicks(memo, "three");
        EXPECT_EQ(memo->toPlainText(), "first note\ntwox\nthree") << "Enter alone no longer starts a line";
        EXPECT_EQ(ds->fieldByName("Notes").asString(), "first note") << "nothing written before closing";
        // Even a rejected viewer posts the edited text, as the checks after the double-click show.
        viewer.reject();
    };
    const QRect cell = grid->visualRect(grid->model()->index(0, grid->ColumnOfField("Notes")));
    // The single click makes the Notes cell current first, so the double-click opens the viewer on
    // it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(windowDoubleClicks, 0) << "the viewer replaces the window's double-click";
    EXPECT_EQ(ds->state(), db::DataSetState::Browse);
    EXPECT_EQ(ds->fieldByName("Notes").asString(), "first note\ntwox\nthree");
    EXPECT_EQ(stored("Notes", 1).toString(), "first note\ntwox\nthree");

    // Other cells keep the window's double-click; NotProcMemoDblClick hands memo cells to it too.
    const QRect name = grid->visualRect(grid->model()->index(0, grid->ColumnOfField("Name")));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, name.center());
    // The Name double-click went to the handler (count 1). With NotProcMemoDblClick set, the memo
    // double-click also goes there, so opened stays 1 and the count reaches 2.
    grid->OptionsEx2.Editors.NotProcMemoDblClick = true;
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(windowDoubleClicks, 2);

    // A viewer closed unchanged writes nothing: the null of the second record stays null.
    onViewer = [](QDialog& viewer) { viewer.accept(); };
    // Row index 1 is Id 2, whose note is null. Accepting without an edit must not turn it into an
    // empty string.
    enterOn(1, "Notes");
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(stored("Notes", 2).isNull());
}

TEST_F(ViewersTest, ARefusedTextKeepsTheViewerOpenUntilTheUserLetsItGo) {
    // The trigger aborts any update that puts "secret" into Notes, so posting from the viewer
    // fails with that message.
    m_con->execute("CREATE TRIGGER guard BEFORE UPDATE OF Notes ON d WHEN NEW.Notes LIKE '%secret%' "
                   "BEGIN SELECT RAISE(ABORT, 'no secrets here'); END");
    QStringList questions;
    bool letGo = false;
    int closeAttempts = 0;
    onViewer = [&](QDialog& viewer) {
        auto* form = dynamic_cast<TxDBMemoForm*>(&viewer);
        ASSERT_NE(form, nullptr);
        // AskQuestion replaces the confirmation box. While letGo is false, the answer is no and
        // the viewer must stay open.
        form->AskQuestion = [&](const QString& question) {
            questions << question;
            return letGo;
        };
        form->Memo()->setPlainText("a secret");
        // -1 serves as a marker: if the accept is refused, the result is left at -1.
        viewer.setResult(-1);
        ++closeAttempts;
        viewer.accept();
        EXPECT_EQ(viewer.result(), -1) << "still open";
        EXPECT_EQ(form->Memo()->toPlainText(), "a secret") << "the text is not lost";
        EXPECT_EQ(ds->state(), db::DataSetState::Browse);
        // The second answer is yes, so the viewer closes without saving and its result becomes
        // Accepted.
        letGo = true;
        ++closeAttempts;
        viewer.accept();
        EXPECT_EQ(viewer.result(), QDialog::Accepted);
    };
    enterOn(0, "Notes");
    EXPECT_EQ(closeAttempts, 2);
    // Each close attempt asks once. The first question carries the database's message and ends
    // with the fixed prompt.
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].contains("no secrets here")) << questions[0].toStdString();
    EXPECT_TRUE(questions[0].endsWith("Close without saving?"));
    // The refused text never reached the field or the table.
    EXPECT_EQ(ds->fieldByName("Notes").asString(), "first note");
    EXPECT_EQ(stored("Notes", 1).toString(), "first note");
}

TEST_F(ViewersTest, PictureViewerCopiesSavesLoadsPastesAndClearsThePicture) {
    const QString saved = m_dir.filePath("saved.png");
    const QString loaded = m_dir.filePath("loaded.bmp");
    // A 5x9 BMP is written to a file for the load step; its distinct size and format identify it
    // later.
    const QByteArray bmp = Encoded(Filled(5, 9, Qt::blue), "BMP");
    {
        QFile file(loaded);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bmp);
    }
    onViewer = [&](QDialog& viewer) {
        auto* form = dynamic_cast<TxDBGraphicForm*>(&viewer);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Picture().size(), QSize(12, 7));
        // Row 1 holds a picture and the dataset is editable, so every tool is enabled. Each tool's
        // accessible name equals its caption.
        for (const char* caption : {"Load from file...", "Save to file...", "Copy", "Paste", "Clear"}) {
            QToolButton* tool = byText<QToolButton>(viewer, caption);
            ASSERT_NE(tool, nullptr);
            EXPECT_EQ(tool->accessibleName(), caption);
            EXPECT_TRUE(tool->isEnabled()) << caption;
        }

        byText<QToolButton>(viewer, "Copy")->click();
        EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(12, 7));
        // The suggested suffix "png" follows the stored bytes. The saved file must equal m_png
        // byte for byte, with no re-encoding.
        form->AskSaveFileName = [&](const QString& suffix) {
            EXPECT_EQ(suffix, "png");
            return saved;
        };
        byText<QToolButton>(viewer, "Save to file...")->click();
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), m_png) << "the stored bytes as they are";

        // Loading writes the file's BMP bytes to the table at once, not on close.
        form->AskLoadFileName = [&] { return loaded; };
        byText<QToolButton>(viewer, "Load from file...")->click();
        EXPECT_EQ(form->Picture().size(), QSize(5, 9));
        EXPECT_EQ(stored("Photo", 1).toByteArray(), bmp) << "written at once, in the file's own format";

        // A 3x4 image on the clipboard is pasted. Only the decoded size is checked, not the stored
        // format.
        QApplication::clipboard()->setImage(Filled(3, 4, Qt::green));
        byText<QToolButton>(viewer, "Paste")->click();
        EXPECT_EQ(QImage::fromData(stored("Photo", 1).toByteArray()).size(), QSize(3, 4));
        EXPECT_EQ(form->Picture().size(), QSize(3, 4));

        // Clear makes the column null and disables Copy, since there is nothing left to copy.
        byText<QToolButton>(viewer, "Clear")->click();
        EXPECT_TRUE(stored("Photo", 1).isNull());
        EXPECT_TRUE(form->Picture().isNull());
        EXPECT_FALSE(byText<QToolButton>(viewer, "Copy")->isEnabled());
        // The Close button accepts the dialog.
        byText<QPushButton>(viewer, "Close")->click();
        EXPECT_EQ(viewer.result(), QDialog::Accepted);
    };
    enterOn(0, "Photo");
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(ds->fieldByName("Photo").isNull());
}

TEST_F(ViewersTest, BytesThatAreNoPictureLeaveTheViewerEmptyAndAFileThatIsNoneIsRefused) {
    // Plain text under a .png name shows that the extension alone does not make a file a picture.
    const QString text = m_dir.filePath("not-a-picture.png");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("plain text");
    }
    onViewer = [&](QDialog& viewer) {
        auto* form = dynamic_cast<TxDBGraphicForm*>(&viewer);
        ASSERT_NE(form, nullptr);
        // Row 2's four bytes do not decode, so the picture and the label's pixmap are null and
        // Save and Copy are disabled.
        EXPECT_TRUE(form->Picture().isNull());
        EXPECT_TRUE(viewer.findChild<QLabel*>("imgPicture")->pixmap().isNull());
        EXPECT_FALSE(byText<QToolButton>(viewer, "Save to file...")->isEnabled());
        EXPECT_FALSE(byText<QToolButton>(viewer, "Copy")->isEnabled());
        form->AskLoadFileName = [&] { return text; };
        // Loading the text file raises exactly one error box, checked after the viewer returns,
        // and leaves the field's bytes as they were.
        byText<QToolButton>(viewer, "Load from file...")->click();
        viewer.accept();
    };
    // Row index 1 is Id 2, the record with the undecodable bytes.
    const QRect cell = grid->visualRect(grid->model()->index(1, grid->ColumnOfField("Photo")));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("no known picture")) << errors[0].toStdString();
    EXPECT_EQ(stored("Photo", 2).toByteArray(), QByteArray::fromHex("00010203")) << "the field is kept";
}

TEST_F(ViewersTest, AReadOnlyGridOrDatasetShowsBothViewersReadOnly) {
    // One handler serves both viewers. The memo shows its text read-only. The picture viewer
    // disables Load, Paste and Clear but keeps Save and Copy enabled.
    onViewer = [&](QDialog& viewer) {
        if (auto* memo = dynamic_cast<TxDBMemoForm*>(&viewer)) {
            EXPECT_TRUE(memo->Memo()->isReadOnly());
            EXPECT_EQ(memo->Memo()->toPlainText(), "first note");
        } else {
            auto* picture = dynamic_cast<TxDBGraphicForm*>(&viewer);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->Picture().size(), QSize(12, 7));
            for (const char* caption : {"Load from file...", "Paste", "Clear"})
                EXPECT_FALSE(byText<QToolButton>(viewer, caption)->isEnabled()) << caption;
            for (const char* caption : {"Save to file...", "Copy"})
                EXPECT_TRUE(byText<QToolButton>(viewer, caption)->isEnabled()) << caption;
        }
        viewer.accept();
    };
    // The first pair of viewers is read-only because of the grid's own flag.
    grid->ReadOnly = true;
    enterOn(0, "Notes");
    enterOn(0, "Photo");

    // A self-join gives a dataset that cannot be modified, as asserted. The second pair is
    // read-only because of the dataset, on a new grid without the flag.
    db::QueryDataSet joined(m_con.get());
    joined.setSql("SELECT d.* FROM d JOIN d AS e ON e.Id = d.Id ORDER BY d.Id");
    joined.open();
    ASSERT_FALSE(joined.canModify());
    showGrid(&joined);
    enterOn(0, "Notes");
    enterOn(0, "Photo");
    // Four viewers were opened, and the joined dataset never entered an editing state.
    EXPECT_EQ(opened, 4);
    EXPECT_EQ(joined.state(), db::DataSetState::Browse);
    EXPECT_TRUE(errors.isEmpty());
    // Destroys the grid while joined, the local dataset it is bound to, still exists.
    grid.reset();
}

} // namespace
