// The progress window: one window, the bar only with a percent, the abort link, the wait cursor, freeing.

#include "xHTMLLabel.h"
#include "xProgress.h"

#include <QApplication>
#include <QPointer>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace tp::controls;

namespace {

// These helpers return the first child of each type in the current progress window, which must
// exist when they are called.
QProgressBar* Bar() {
    return ProgressWindow()->findChild<QProgressBar*>();
}

TxURLLabel* AbortLink() {
    return ProgressWindow()->findChild<TxURLLabel*>();
}

TxHTMLLabel* TextLabel() {
    return ProgressWindow()->findChild<TxHTMLLabel*>();
}

// True only while an override cursor is set and its shape is the wait cursor.
bool WaitCursorShown() {
    return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

} // namespace

// Repeated calls reuse one window and only replace its text. A percent of 40 shows the bar; -1
// hides it again. An empty text closes the window, drops the wait cursor and schedules deletion,
// which only the DeferredDelete pass completes.
TEST(ShowProgress, OneWindowWithBarOnlyForAPercent) {
    ShowProgress("Checking of data");
    QWidget* window = ProgressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Information");
    EXPECT_EQ(window->size(), QSize(300, 120));
    EXPECT_TRUE(window->windowFlags() & Qt::Tool);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(TextLabel()->Caption(), "Checking of data");
    EXPECT_TRUE(TextLabel()->wordWrap());
    EXPECT_FALSE(Bar()->isVisible());
    EXPECT_FALSE(AbortLink()->isVisible());
    EXPECT_TRUE(WaitCursorShown());

    ShowProgress("Importing of data", nullptr, 40);
    EXPECT_EQ(ProgressWindow(), window);
    EXPECT_TRUE(Bar()->isVisible());
    EXPECT_EQ(Bar()->value(), 40);
    EXPECT_EQ(TextLabel()->Caption(), "Importing of data");

    ShowProgress("Importing of data", nullptr, -1);
    EXPECT_FALSE(Bar()->isVisible());

    QPointer<QWidget> watched = window;
    ShowProgress(QString());
    EXPECT_EQ(ProgressWindow(), nullptr);
    EXPECT_FALSE(WaitCursorShown());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

// Given an abort handler, no wait cursor is shown. Clicking the link runs the handler, which may
// close the progress window from inside its own click.
TEST(ShowProgress, AbortLinkCallsTheHandlerWithoutWaitCursor) {
    int aborts = 0;
    ShowProgress("Exporting", nullptr, 10, [&aborts] {
        ++aborts;
        ShowProgress(QString());
    });
    ASSERT_NE(ProgressWindow(), nullptr);
    EXPECT_FALSE(WaitCursorShown());
    TxURLLabel* link = AbortLink();
    ASSERT_TRUE(link->isVisible());
    EXPECT_EQ(link->text(), "Abort");
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(aborts, 1);
    EXPECT_EQ(ProgressWindow(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The window's centre lies within 2 pixels, counted as a Manhattan distance, of the owner's centre
// in global coordinates.
TEST(ShowProgress, CentredOverTheOwner) {
    QWidget owner;
    owner.setGeometry(200, 150, 600, 400);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    ShowProgress("Loading", &owner);
    ASSERT_NE(ProgressWindow(), nullptr);
    const QPoint ownerCentre = owner.mapToGlobal(owner.rect().center());
    const QPoint windowCentre = ProgressWindow()->mapToGlobal(ProgressWindow()->rect().center());
    EXPECT_LE((ownerCentre - windowCentre).manhattanLength(), 2);
    ShowProgress(QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
