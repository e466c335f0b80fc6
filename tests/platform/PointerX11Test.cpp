// The pointer as X tells it on a private X server: where it is and whether a button is held,
// from one question when both are asked in turn, and from a new one after the answer was used.
#include "platform/Pointer.h"
#include "support/TestEnvironment.h"
#include "support/XvfbSession.h"

#include <gtest/gtest.h>

namespace {

class X11Pointer : public ::testing::Test
{
protected:
    X11Pointer() { environment.set("DISPLAY", xvfb.display().toLatin1()); }

    void xdotool(const QStringList &arguments)
    {
        ASSERT_EQ(xvfb.run(QStringLiteral("xdotool"), arguments), 0) << arguments.join(' ').toStdString();
    }

    XvfbSession xvfb;
    ScopedEnvironment environment;
};

} // namespace

TEST_F(X11Pointer, ReadsWhereThePointerIsAndWhetherAButtonIsHeld)
{
    ASSERT_TRUE(xvfb.isRunning());
    const std::unique_ptr<Pointer> pointer = Pointer::createSystem();

    xdotool({"mousemove", "123", "45"});
    EXPECT_EQ(pointer->position(), QPointF(123, 45));
    EXPECT_FALSE(pointer->anyButtonDown());

    xdotool({"mousedown", "1"});
    EXPECT_TRUE(pointer->anyButtonDown()) << "the earlier answer was used up";
    xdotool({"mousemove", "700", "12"});
    EXPECT_EQ(pointer->position(), QPointF(700, 12));
    EXPECT_TRUE(pointer->anyButtonDown());

    xdotool({"mouseup", "1"});
    EXPECT_FALSE(pointer->anyButtonDown());
    EXPECT_EQ(pointer->position(), QPointF(700, 12));
}

// A reading asked ahead is held by the server until just before its time; readings before then
// are answered at once and are not held behind it, and the pointer is read right either way.
TEST_F(X11Pointer, AReadingAskedAheadHoldsNoReadingBeforeItsTime)
{
    ASSERT_TRUE(xvfb.isRunning());
    const std::unique_ptr<Pointer> pointer = Pointer::createSystem();

    xdotool({"mousemove", "100", "100"});
    EXPECT_EQ(pointer->position(), QPointF(100, 100));
    pointer->askBefore(60'000); // far off: the server holds the question all through this test
    xdotool({"mousemove", "600", "10"});
    EXPECT_EQ(pointer->position(), QPointF(600, 10));
    xdotool({"mousedown", "1"});
    EXPECT_TRUE(pointer->anyButtonDown());
    xdotool({"mouseup", "1"});
    EXPECT_FALSE(pointer->anyButtonDown());
    pointer->dropAsked();
    pointer->askBefore(60'000); // one still unanswered: nothing more is asked
    EXPECT_EQ(pointer->position(), QPointF(600, 10));
}
