// Which screens get a notch, and how screen changes keep, move or rebuild the windows.
#include "NotchWindowFixture.h"

#include "window/NotchWindows.h"

namespace {

// Drives NotchWindows over fake screen layouts and checks which displays are targeted and what
// happens to the controllers when the layout changes. Comparing controller addresses before and
// after a change tells a window that was kept from one that was rebuilt. Tests that need windows
// call start() first; the targeting table asks targetScreens() directly and builds none.
class Screens : public NotchWindowFixture
{
protected:
    static NotchScreen builtIn() { return FakeScreenSource::screen(1, QRect(0, 0, 1440, 900)); }
    static NotchScreen external() { return FakeScreenSource::screen(2, QRect(1440, 0, 1920, 1080)); }
    static NotchScreen withHousing() { return FakeScreenSource::screen(3, QRect(-1512, 0, 1512, 982), 32); }

    static QList<std::optional<quint32>> ids(const QList<NotchScreen> &list)
    {
        QList<std::optional<quint32>> result;
        for (const NotchScreen &s : list)
            result.append(s.displayId);
        return result;
    }

    // Borrowed pointers in the order of windows.controllers(). After a rebuild, older entries
    // serve only for comparing addresses and must not be dereferenced.
    QList<NotchWindowController *> controllers() const
    {
        QList<NotchWindowController *> result;
        for (const auto &c : windows.controllers())
            result.append(c.get());
        return result;
    }

    // Following changes is what lets a later setScreens() reach the windows without another
    // explicit call.
    void start()
    {
        windows.followScreenChanges();
        windows.rebuildWindows();
    }

    // A member of the derived class, so it is created after the fixture has installed the fakes
    // and destroyed before the fixture removes them.
    NotchWindows windows;
};

// In the second row the primary is external() (index 0), yet display 3 wins because a camera
// housing outranks the primary. The third row has no housing, so primary index 1 picks display 2.
// No screens gives an empty list, not a fallback.
TEST_F(Screens, TargetsAllScreensTheFirstWithACameraHousingOrThePrimaryScreen)
{
    const struct
    {
        bool allScreens;
        QList<NotchScreen> screens;
        int primary;
        QList<std::optional<quint32>> targets;
    } cases[] = {
        {true, {builtIn(), external()}, 0, {1, 2}},
        {false, {external(), withHousing(), builtIn()}, 0, {3}},
        {false, {builtIn(), external()}, 1, {2}},
        {false, {}, 0, {}},
    };
    for (const auto &c : cases) {
        settings().setShowOnAllScreens(c.allScreens);
        screens->setScreens(c.screens, c.primary);
        EXPECT_EQ(ids(windows.targetScreens()), c.targets);
    }
}

TEST_F(Screens, ResolutionChangeMovesThePanelsAtOnceAndAgainHalfASecondLater)
{
    start();
    const QList<NotchWindowController *> before = controllers();
    ASSERT_EQ(before.size(), 1);
    before[0]->viewModel().open(std::nullopt, false);

    NotchScreen resized = builtIn();
    // The display id stays 1, so the set of targets is unchanged and the controller is kept rather
    // than rebuilt.
    resized.geometry = resized.availableGeometry = QRect(0, 0, 1280, 800);
    screens->setScreens({resized});
    EXPECT_EQ(controllers(), before);
    // The panel takes the screen's full width but stays 512 tall, not the screen's 800.
    EXPECT_EQ(before[0]->panel().geometry(), QRect(0, 0, 1280, 512));
    EXPECT_EQ(before[0]->viewModel().screenWidth(), 1280);
    EXPECT_EQ(before[0]->viewModel().status(), NotchStatus::opened); // an open panel survives

    // The settle pass re-reads the screen: a change that came without a signal is picked up.
    NotchScreen moved = resized;
    moved.availableGeometry = QRect(0, 30, 1280, 770);
    // Blocks the fake's signals until the test ends, so only the delayed pass can notice the next
    // change.
    QSignalBlocker quiet(screens);
    screens->setScreens({moved});
    // Virtual time has stood still since the resize, so this stops 1 ms short of the settle pass
    // and the next run(1) lands exactly on it. The notch height then goes from 24 to 30, the new
    // top of the available area.
    run(NotchWindows::kScreenSettleMs - 1);
    EXPECT_EQ(before[0]->viewModel().geometry().notchHeight, 24);
    run(1);
    EXPECT_EQ(before[0]->viewModel().geometry().notchHeight, 30);
}

TEST_F(Screens, AScreenThatChangesTheTargetsRebuildsEveryWindow)
{
    settings().setShowOnAllScreens(true);
    start();
    const QList<NotchWindowController *> before = controllers();
    // The targets go from display 1 to displays 1 and 2, and even the window on the unchanged
    // display 1 is replaced.
    screens->setScreens({builtIn(), external()});
    EXPECT_EQ(controllers().size(), 2);
    EXPECT_FALSE(controllers().contains(before[0]));
    EXPECT_EQ(controllers()[1]->panel().geometry(), QRect(1440, 0, 1920, 512));

    // With only the primary screen targeted, attaching another changes nothing.
    settings().setShowOnAllScreens(false);
    windows.rebuildWindows();
    const QList<NotchWindowController *> single = controllers();
    // Display 4 joins, but the target is still display 1 alone, so the same controller must
    // remain.
    screens->setScreens({builtIn(), external(), FakeScreenSource::screen(4, QRect(0, 900, 800, 600))});
    EXPECT_EQ(controllers(), single);
}

TEST_F(Screens, TheTourRunsOnTheScreenWithACameraHousing)
{
    settings().setShowOnAllScreens(true);
    screens->setScreens({external(), withHousing()});
    start();
    ASSERT_EQ(controllers().size(), 2);
    // Controllers follow the screen order, so index 1 is withHousing(), although external() comes
    // first and is the primary.
    EXPECT_EQ(windows.onboardingViewModel(), &controllers()[1]->viewModel());

    screens->setScreens({});
    EXPECT_EQ(windows.onboardingViewModel(), nullptr);
}

TEST_F(Screens, TheSnapHotKeyGoesToTheScreenUnderThePointer)
{
    settings().setShowOnAllScreens(true);
    screens->setScreens({builtIn(), external()});
    start();
    mover->addWindow(42, QRect(1500, 100, 400, 300), 4242);
    mover->setActive(42);
    // The point lies in external(), which spans x from 1440 to 3359. The clock is not advanced
    // afterwards, so the hot key has to work from the current pointer position without waiting for
    // a poll.
    pointer->moveTo(QPointF(2000, 500));
    windows.beginSnapFromHotkey();
    EXPECT_EQ(controllers()[0]->viewModel().status(), NotchStatus::closed);
    EXPECT_EQ(controllers()[1]->viewModel().activity().kind, LiveActivity::Kind::windowSnap);
}

} // namespace
