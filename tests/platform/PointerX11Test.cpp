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

// At rest the layer tells a still pointer from a question asked at the previous call: a move
// or a held button shows by the second call at the latest, and a reading in between starts over.
TEST_F(X11Pointer, TellsAStillPointerFromAQuestionAskedAhead)
{
    ASSERT_TRUE(xvfb.isRunning());
    const std::unique_ptr<Pointer> pointer = Pointer::createSystem();

    xdotool({"mousemove", "100", "100"});
    EXPECT_EQ(pointer->position(), QPointF(100, 100));
    EXPECT_TRUE(pointer->stillSinceAskedAhead());
    EXPECT_TRUE(pointer->stillSinceAskedAhead());

    xdotool({"mousemove", "600", "10"});
    const bool first = pointer->stillSinceAskedAhead();
    const bool second = pointer->stillSinceAskedAhead();
    EXPECT_FALSE(first && second) << "the move was never told";
    EXPECT_EQ(pointer->position(), QPointF(600, 10));
    EXPECT_TRUE(pointer->stillSinceAskedAhead()) << "read again where it is now";

    xdotool({"mousedown", "1"});
    const bool pressedFirst = pointer->stillSinceAskedAhead();
    const bool pressedSecond = pointer->stillSinceAskedAhead();
    EXPECT_FALSE(pressedFirst && pressedSecond) << "the held button was never told";
    xdotool({"mouseup", "1"});
    EXPECT_FALSE(pointer->anyButtonDown());
    EXPECT_EQ(pointer->position(), QPointF(600, 10));
}
