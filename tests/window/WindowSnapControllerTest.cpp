// Window snapping's controller: noticing a window being dragged, the hot-key target, and
// moves that report success only when the window really got there.
#include "NotchWindowFixture.h"

#include <unistd.h>

class WindowSnapControllerTest : public NotchWindowFixture
{
protected:
    static constexpr qint64 kOtherPid = 4242;

    WindowSnapController &snapper() { return WindowSnapController::shared(); }
    void press(const QPointF &at)
    {
        pointer->moveTo(at);
        pointerEvents->press();
        run(0);
    }
    // Snaps and waits for the answer; nothing when none came.
    std::optional<bool> snap(const QRectF &frame)
    {
        std::optional<bool> result;
        snapper().snapCurrentWindow(frame, [&result](bool moved) { result = moved; });
        EXPECT_FALSE(result) << "answered before the window could be read back";
        run(0);
        return result;
    }
    // Moves window 42 whichever window was pressed, then runs one millisecond past the check
    // interval so that the position check is due.
    void drag(const QRect &frame)
    {
        mover->setFrame(42, frame);
        pointerEvents->drag();
        run(WindowSnapController::kPositionCheckIntervalMs + 1);
    }
};

namespace {

TEST_F(WindowSnapControllerTest, ADragConfirmsOnceTheWindowMovedMoreThanTwoPixels)
{
    mover->addWindow(42, QRect(100, 100, 400, 300), kOtherPid);
    ASSERT_TRUE(snapper().start());
    const struct
    {
        // The limit holds for each axis by itself: (2, 2) is about 2.8 pixels along the diagonal
        // and still does not count, while 3 on one axis does, in either direction.
        QPoint offset;
        bool confirmed;
    } cases[] = {{{2, 2}, false}, {{3, 0}, true}, {{0, -3}, true}, {{0, 0}, false}};
    for (const auto &c : cases) {
        // Back to the start before the press, or the window would still stand where the previous
        // case left it.
        mover->setFrame(42, QRect(100, 100, 400, 300));
        press(QPointF(200, 200));
        drag(QRect(QPoint(100, 100) + c.offset, QSize(400, 300)));
        EXPECT_EQ(snapper().draggedWindow().has_value(), c.confirmed) << c.offset.x() << "," << c.offset.y();
        pointerEvents->release();
        run(0);
        EXPECT_EQ(snapper().draggedWindow().has_value(), c.confirmed) << "kept until the notch saw the release";
        run(WindowSnapController::kReleaseClearMs);
        EXPECT_FALSE(snapper().draggedWindow());
    }
}

TEST_F(WindowSnapControllerTest, APressCountsWhereItWasHeardEvenWhenThePointerMovedOnBeforeItsTurn)
{
    mover->addWindow(42, QRect(100, 100, 400, 300), kOtherPid);
    ASSERT_TRUE(snapper().start());
    pointer->moveTo(QPointF(200, 200));
    pointerEvents->press();
    // Window 42 spans x 100 to 500 and y 100 to 400, so a lookup at this later position would find
    // no window to arm.
    pointer->moveTo(QPointF(1000, 800)); // ahead of the window, over the desktop
    run(0);
    drag(QRect(110, 100, 400, 300));
    EXPECT_EQ(snapper().draggedWindow(), 42u);
}

TEST_F(WindowSnapControllerTest, PressesOnOurOwnWindowsOrTheDesktopOrWithSnappingOffArmNothing)
{
    mover->addWindow(42, QRect(100, 100, 400, 300), kOtherPid);
    mover->addWindow(43, QRect(600, 100, 400, 300), ::getpid());
    ASSERT_TRUE(snapper().start());
    // The order matters: the last entry turns snapping off and nothing turns it on again, so
    // entries after it would pass for the wrong reason.
    const std::vector<std::function<void()>> presses = {
        [&] { press(QPointF(700, 200)); }, // our own window
        [&] { press(QPointF(50, 800)); }, // no window
        [&] {
            settings().setWindowSnapping(false);
            press(QPointF(200, 200));
        },
    };
    for (const auto &pressSomewhere : presses) {
        pressSomewhere();
        // Fifty pixels on both axes is far beyond the limit, so only the press can be what keeps
        // the drag from being confirmed.
        drag(QRect(150, 150, 400, 300));
        EXPECT_FALSE(snapper().draggedWindow());
        mover->setFrame(42, QRect(100, 100, 400, 300));
    }
}

TEST_F(WindowSnapControllerTest, StartingTwiceFollowsTheButtonOnceAndARefusalIsTriedAgain)
{
    mover->addWindow(42, QRect(100, 100, 400, 300), kOtherPid);
    pointerEvents->setRefuse(true);
    EXPECT_FALSE(snapper().start());
    pointerEvents->setRefuse(false);
    EXPECT_TRUE(snapper().start());
    EXPECT_TRUE(snapper().start());
    // The refused start and the one that succeeded; the third call returns true without asking
    // again.
    EXPECT_EQ(pointerEvents->starts(), 2);

    int changes = 0;
    QObject::connect(&snapper(), &WindowSnapController::draggedWindowChanged, [&] { ++changes; });
    press(QPointF(200, 200));
    drag(QRect(110, 100, 400, 300));
    // A button followed twice could announce the same drag twice.
    EXPECT_EQ(changes, 1);

    snapper().stop();
    EXPECT_FALSE(snapper().draggedWindow());
    press(QPointF(200, 200));
    drag(QRect(130, 100, 400, 300));
    EXPECT_FALSE(snapper().draggedWindow());
}

TEST_F(WindowSnapControllerTest, TheHotKeyCapturesTheActiveWindowOfAnotherProgramOnly)
{
    mover->addWindow(42, QRect(100, 100, 400, 300), kOtherPid);
    mover->addWindow(43, QRect(600, 100, 400, 300), ::getpid());
    const struct
    {
        std::optional<quint64> active;
        bool available;
        bool captured;
    } cases[] = {
        {42, true, true}, {43, true, false}, // this program is in front
        {std::nullopt, true, false}, {42, false, false}, // no window manager
    };
    for (const auto &c : cases) {
        mover->setActive(c.active);
        mover->setAvailable(c.available);
        EXPECT_EQ(snapper().captureFrontmostWindow(), c.captured);
        // The first case leaves a target behind, so the second also shows that a failed capture
        // clears the earlier one.
        EXPECT_EQ(snapper().hotkeyTarget().has_value(), c.captured);
    }
}

TEST_F(WindowSnapControllerTest, SnappingMovesTheWindowIntoTheFrameAndReportsWhetherItGotThere)
{
    // A 1440 × 900 primary screen: the bottom-left frame (0, 450, 720, 450) is its top-left quarter.
    mover->addWindow(42, QRect(100, 100, 400, 300), kOtherPid);
    snapper().setHotkeyTarget(42);
    EXPECT_EQ(snap(QRectF(0, 450, 720, 450)), true);
    // The y axis is flipped: 900 - 450 - 450 = 0 from the top.
    EXPECT_EQ(mover->frame(42), QRect(0, 0, 720, 450));
    EXPECT_EQ(snap(QRectF(0, 0, 10, 10)), false) << "the hot-key target is used once";

    mover->pin(42);
    snapper().setHotkeyTarget(42);
    EXPECT_EQ(snap(QRectF(720, 0, 720, 450)), false);
    // A failed move uses up the target just as a successful one does.
    EXPECT_FALSE(snapper().hotkeyTarget());
}

TEST_F(WindowSnapControllerTest, TheDraggedWindowIsMovedBeforeTheHotKeyTargetWhichIsForgotten)
{
    mover->addWindow(42, QRect(100, 100, 400, 300), kOtherPid);
    mover->addWindow(44, QRect(600, 100, 400, 300), kOtherPid);
    snapper().setDraggedWindow(44);
    snapper().setHotkeyTarget(42);
    EXPECT_EQ(snap(QRectF(0, 0, 720, 900)), true);
    // One move in all: the hot-key window is dropped, not snapped after the dragged one.
    EXPECT_EQ(mover->moves().size(), 1);
    EXPECT_EQ(mover->moves().front().first, 44u);
    EXPECT_FALSE(snapper().hotkeyTarget());
}

} // namespace
