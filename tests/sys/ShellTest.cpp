/*
 * Tests that a failed shell open reports through the error box, captured here by a hook instead of
 * a dialog, and how the heading and description are joined into the box text.
 */
#include "Messages.h"
#include "ShellOpen.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace tp::sys;

namespace {

TEST(ShellOpen, MissingFileShowsTheErrorBoxWithItsName) {
    QStringList shown;
    const auto previous = SetErrorBoxHook([&](const QString& heading, const QString& message) {
        EXPECT_TRUE(heading.isEmpty());
        shown << message;
    });
    EXPECT_FALSE(ShellOpen(QStringLiteral("/no/such/help.pdf")));
    // Restore the hook before any ASSERT can return early and leave installed a lambda that refers
    // to this local list.
    SetErrorBoxHook(previous);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front(), QStringLiteral("Cannot open file \"/no/such/help.pdf\"."));
}

TEST(ErrorBox, TextHasTheHeadingAboveTheDescription) {
    EXPECT_EQ(ErrorBoxText("Heading", "boom"), QStringLiteral("Heading\nError description:\nboom"));
    EXPECT_EQ(ErrorBoxText(QString(), "boom"), QStringLiteral("Error description:\nboom"));
}

} // namespace
