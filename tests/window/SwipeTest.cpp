// Swipes over the notch: one direction per gesture, the pull's progress, the end of a
// gesture without phases, and what each direction does under the gesture settings.
#include "NotchWindowFixture.h"

#include <QApplication>
#include <QWheelEvent>

namespace {

using Phase = SwipeRecognizer::Phase;

// What the two callbacks reported, in order of arrival; assigning an empty value starts a fresh
// record.
struct Recorded
{
    QList<SwipeDirection> swipes;
    QList<qreal> progress;
};

class Swipes : public ::testing::Test
{
protected:
    Swipes()
    {
        recognizer.setOnSwipe([this](SwipeDirection d) { seen.swipes.append(d); });
        recognizer.setOnSwipeProgress([this](qreal p) { seen.progress.append(p); });
    }

    // The clock is declared before the recognizer because the recognizer is built on it. Time is
    // virtual, so idle periods pass through advance() and not by waiting.
    ScopedVirtualScheduler clock;
    SwipeRecognizer recognizer {*clock};
    Recorded seen;
};

TEST_F(Swipes, AGestureFiresItsDominantDirectionOnceItPassesTheThreshold)
{
    // The larger of the two distances picks the axis, and it must exceed that axis's threshold, 28
    // sideways or 22 vertically; being equal is not enough.
    const struct
    {
        qreal dx, dy;
        std::optional<SwipeDirection> fired;
    } cases[] = {
        {30, 25, SwipeDirection::right}, // sideways dominates and is over 28
        {30, 31, SwipeDirection::down}, // vertical dominates: over 22
        {-29, 0, SwipeDirection::left},
        {28, 0, std::nullopt}, // exactly at the threshold
        {0, 22, std::nullopt},
        {0, -23, SwipeDirection::up},
    };
    // One recognizer serves every case, so each gesture must be ended or a fired one would silence
    // the next case.
    for (const auto &c : cases) {
        seen = {};
        recognizer.scroll(0, 0, Phase::began);
        recognizer.scroll(c.dx, c.dy, Phase::changed);
        const QList<SwipeDirection> expected = c.fired ? QList {*c.fired} : QList<SwipeDirection> {};
        EXPECT_EQ(seen.swipes, expected) << c.dx << "," << c.dy;
        // The repeat doubles the distance, 30 to 60 in the first case, and must add no swipe.
        // Cases that did not fire skip it, since 28 and 28 more would pass the threshold.
        if (c.fired) {
            recognizer.scroll(c.dx, c.dy, Phase::changed); // a fired gesture stays quiet
            EXPECT_EQ(seen.swipes, expected) << c.dx << "," << c.dy;
        }
        recognizer.scroll(0, 0, Phase::ended);
    }
}

TEST_F(Swipes, ASlowPullReportsItsProgressAndFallsBackWhenReleased)
{
    // Progress is the share of the vertical threshold: 11 of 22 gives 0.5. The distance carried by
    // the beginning event counts too.
    recognizer.scroll(0, 11, Phase::began);
    EXPECT_EQ(seen.progress, QList<qreal> {0.5});
    EXPECT_TRUE(seen.swipes.isEmpty());
    recognizer.scroll(0, 0, Phase::ended);
    EXPECT_EQ(seen.progress.last(), 0);
}

TEST_F(Swipes, WithoutPhasesAPauseEndsTheGesture)
{
    // 20 stays under the threshold of 22, so the swipe below can come only from adding the 3 that
    // arrives one millisecond before the idle limit.
    recognizer.scroll(0, 20, Phase::none);
    clock->advance(SwipeRecognizer::kIdleEndMs - 1);
    recognizer.scroll(0, 3, Phase::none); // still the same gesture: 23 pt
    EXPECT_EQ(seen.swipes, QList<SwipeDirection> {SwipeDirection::down});
    clock->advance(SwipeRecognizer::kIdleEndMs);
    EXPECT_EQ(seen.progress.last(), 0);
    // 23 passes the threshold by itself. Had the earlier gesture still been running, it would have
    // stayed quiet and the count would remain 1.
    recognizer.scroll(0, 23, Phase::none); // a new gesture fires again
    EXPECT_EQ(seen.swipes.size(), 2);
}

TEST_F(Swipes, WheelNotchesCountAsFixedDistancesAndPixelsAsThemselves)
{
    // An angle of 240 is two wheel notches of 120, each worth 10, hence 20.
    EXPECT_EQ(SwipeRecognizer::wheelDistance(QPoint(), QPoint(0, 240)), QPointF(0, 20));
    // A pixel distance that is not null wins, and the angle beside it is ignored.
    EXPECT_EQ(SwipeRecognizer::wheelDistance(QPoint(-7, 3), QPoint(0, 240)), QPointF(-7, 3));
}

class SwipeActions : public NotchWindowFixture
{
protected:
    SwipeActions()
        : controller(makeController())
    {
        settings().setHasSeenWelcome(true); // no unfinished tour takes the opening over
        QObject::connect(
            controller.get(), &NotchWindowController::trackSkipRequested, [this](bool next) { skips.append(next); });
    }

    NotchViewModel &vm() { return controller->viewModel(); }

    std::unique_ptr<NotchWindowController> controller;
    // One entry for each skip the controller requests, true for the next track and false for the
    // previous one.
    QList<bool> skips;
};

TEST_F(SwipeActions, SidewaysSwipesSkipTracksAndTheSettingSwapsThem)
{
    // Left asks for the next track and right for the previous; once inverted, left gives false,
    // which makes the third entry.
    controller->handleSwipe(SwipeDirection::left);
    controller->handleSwipe(SwipeDirection::right);
    settings().setInvertHorizontalGesture(true);
    controller->handleSwipe(SwipeDirection::left);
    EXPECT_EQ(skips, (QList<bool> {true, false, false}));
    // With sideways gestures off the fourth swipe adds nothing, so the count stays at three
    // although the inversion is still set.
    settings().setHorizontalGesture(false);
    controller->handleSwipe(SwipeDirection::left);
    EXPECT_EQ(skips.size(), 3);
}

TEST_F(SwipeActions, DownOpensAClosedNotchAndUpClosesAnOpenOne)
{
    controller->handleSwipe(SwipeDirection::up); // closed: nothing to close
    EXPECT_EQ(vm().status(), NotchStatus::closed);
    controller->handleSwipe(SwipeDirection::down);
    EXPECT_EQ(vm().status(), NotchStatus::opened);
    // A second swipe down leaves the notch open; it does not toggle it.
    controller->handleSwipe(SwipeDirection::down);
    EXPECT_EQ(vm().status(), NotchStatus::opened);
    controller->handleSwipe(SwipeDirection::up);
    // The closed state is checked after letting 400 ms run, whereas the opening above is visible
    // at once.
    run(400);
    EXPECT_EQ(vm().status(), NotchStatus::closed);
}

TEST_F(SwipeActions, GesturesSwitchedOffActOnNothingButThePullStillShows)
{
    settings().setGesturesEnabled(false);
    controller->handleSwipe(SwipeDirection::down);
    controller->handleSwipe(SwipeDirection::left);
    EXPECT_EQ(vm().status(), NotchStatus::closed);
    EXPECT_TRUE(skips.isEmpty());
    // This goes through the panel's own recognizer, not handleSwipe: the switch stops the actions,
    // yet 11 of 22 still reaches the view model as 0.5.
    controller->panel().swipes().scroll(0, 11, Phase::began);
    EXPECT_DOUBLE_EQ(vm().gestureProgress(), 0.5);
}

TEST_F(SwipeActions, WheelEventsOverThePanelBecomeSwipes)
{
    // Three notches in one event make 30, past the vertical 22, so a single event opens the notch;
    // two would make only 20. The pixel distance is null, so the angle counts.
    QWheelEvent wheel(QPointF(720, 10), QPointF(720, 10), QPoint(), QPoint(0, 360), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(&controller->panel(), &wheel);
    EXPECT_EQ(vm().status(), NotchStatus::opened);
}

} // namespace
