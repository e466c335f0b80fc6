// The notch window's pointer poll: hover, opening and closing, pass-through, drags onto the
// notch, the snap picker, the snap hot key, poll rate and the panel's regions.
#include "NotchWindowFixture.h"

#include "model/OnboardingFlow.h"
#include "services/TrayController.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>

namespace {

using Kind = LiveActivity::Kind;

// Shared base of the tests here: it owns one controller built on the fixture's fakes and offers
// short ways to reach its view model and two pointer places. A test sets the state of the fakes,
// moves the pointer, lets fake time pass with `run` or `moveAndPoll`, then reads back the view
// model, the controller or what was written to `windowing`.
class NotchWindow : public NotchWindowFixture
{
protected:
    // The fixture base is complete before this member is built, so `makeController()` can use the
    // fakes that the base sets up.
    NotchWindow()
        : controller(makeController())
    {
    }

    NotchViewModel &vm() { return controller->viewModel(); }
    // Worked out afresh at each call from the shape on the screen now, so after opening it gives
    // the centre of the opened panel and not that of the closed notch.
    QPointF notchCentre() const { return controller->activeRectOnScreen().center(); }
    // On the screen, well away from the notch.
    static QPointF elsewhere() { return {700, 600}; }

    // Some tests assign a second controller here. The right side is built first, so the old
    // controller still lives while the new one starts, and `vm()` means the new one's view model
    // from then on.
    std::unique_ptr<NotchWindowController> controller;
};

TEST_F(NotchWindow, PanelIsTheScreensWidthAndFiveHundredTwelvePointsTallAtItsTopEdge)
{
    // The panel is a window of fixed size, much larger than the notch drawn in it. The active
    // rectangle below is the drawn shape alone, centred at 1440 / 2 = 720 and flush with the top
    // edge.
    EXPECT_EQ(controller->panel().geometry(), QRect(0, 0, 1440, 512));
    EXPECT_TRUE(controller->panel().isVisible());
    EXPECT_EQ(windowing->prepared(), 1);
    const QRectF active = controller->activeRectOnScreen();
    EXPECT_EQ(active.size(), vm().shapeSize());
    EXPECT_DOUBLE_EQ(active.center().x(), 720);
    EXPECT_DOUBLE_EQ(active.top(), 0);
    EXPECT_EQ(controller->placementReport(),
        QStringLiteral("display 1 screen={{0, 0}, {1440, 900}} panel={{0, 0}, {1440, 512}} inPlace=yes"));
}

TEST_F(NotchWindow, HoveringOpensAfterTheHoverDelayAndLeavingCloses)
{
    moveAndPoll(notchCentre());
    EXPECT_TRUE(vm().isHovering());
    // Hovering is known from the poll, while opening waits for the hover delay; at this point the
    // pointer has been seen but the delay has not run out. The 300 ms that follow are enough to
    // pass it.
    EXPECT_EQ(vm().status(), NotchStatus::closed);
    run(300);
    EXPECT_EQ(vm().status(), NotchStatus::opened);

    moveAndPoll(elsewhere());
    EXPECT_FALSE(vm().isHovering());
    run(400);
    EXPECT_EQ(vm().status(), NotchStatus::closed);
}

TEST_F(NotchWindow, APointerBackOnTheOpenedPanelBeforeItsLeaveCloseRunsKeepsItOpen)
{
    moveAndPoll(notchCentre());
    run(300);
    ASSERT_EQ(vm().status(), NotchStatus::opened);

    // Just below the panel and straight back, within the close's short delay for leaving.
    const QRectF hover = controller->hoverRectOnScreen();
    // One firing is enough here, since the pointer is still near the notch and near it every
    // firing polls. A longer stay outside could let the leave close run before the pointer
    // returns.
    moveAndPoll(QPointF(hover.center().x(), hover.bottom() + 10), kPollMs);
    ASSERT_FALSE(vm().isHovering());
    moveAndPoll(notchCentre(), kPollMs);
    ASSERT_TRUE(vm().isHovering());
    // Far longer than the leave delay, so a pending close that the return had failed to cancel
    // would show up as a closed status.
    run(1000);
    EXPECT_EQ(vm().status(), NotchStatus::opened);
}

TEST_F(NotchWindow, HoverEntriesTapOnceWithinFourTenthsOfASecond)
{
    // With opening on hover off, the shape stays that of the closed notch through all the entries,
    // and the taps are the one thing that changes.
    settings().setOpenOnHover(false);
    const qint64 start = clock->nowMs();
    moveAndPoll(notchCentre(), kPollMs * 3); // far until now: the entry is seen by the third firing
    moveAndPoll(elsewhere(), kPollMs);
    moveAndPoll(notchCentre(), kPollMs); // near now: every firing polls
    // The entry two firings after the first is the one that gives no tap. These twelve firings
    // away put the next entry at least fifteen firings after the first, beyond the 400 ms window,
    // so two taps are recorded for three entries.
    moveAndPoll(elsewhere(), kPollMs * 12);
    moveAndPoll(notchCentre(), kPollMs);
    ASSERT_EQ(haptics->alignmentTapsAtMs.size(), 2);
    EXPECT_GT(haptics->alignmentTapsAtMs[1] - haptics->alignmentTapsAtMs[0], 400);
    EXPECT_GE(haptics->alignmentTapsAtMs[0], start);

    // The second away stay lasts a full second, so the missing third tap comes from the setting
    // and not from the 400 ms limit.
    settings().setHapticFeedback(false);
    moveAndPoll(elsewhere(), 1000);
    moveAndPoll(notchCentre(), kPollMs);
    EXPECT_EQ(haptics->alignmentTapsAtMs.size(), 2);
}

TEST_F(NotchWindow, HoverRectangleIsTheNotchGrownByFourPointsWithMaximumEdgesExcluded)
{
    // The tested range is half open: x counts as hovered from `left - 4` up to, but without,
    // `right + 4`. So `right + 3.9` is in and `right + 4` is out, while `left - 4` itself is in.
    const QRectF active = controller->activeRectOnScreen();
    const qreal y = active.center().y();
    const struct
    {
        QPointF point;
        bool hovered;
    } cases[] = {
        {{active.left() - 4, y}, true},
        {{active.left() - 4.5, y}, false},
        {{active.right() + 3.9, y}, true},
        {{active.right() + 4, y}, false},
        {{active.center().x(), active.bottom() + 3.9}, true},
        {{active.center().x(), active.bottom() + 4}, false},
    };
    for (const auto &c : cases) {
        // Each case starts from a pointer that has left. Without this, a still hovered state from
        // the case before could hide an entry that was missed.
        moveAndPoll(elsewhere(), 200);
        moveAndPoll(c.point);
        EXPECT_EQ(vm().isHovering(), c.hovered) << c.point.x() << "," << c.point.y();
    }
}

TEST_F(NotchWindow, ClicksPassThroughExceptOverTheNotchOrWhileAButtonIsHeld)
{
    moveAndPoll(elsewhere());
    EXPECT_TRUE(controller->ignoresMouse());
    EXPECT_TRUE(windowing->inputRegion().isEmpty());

    moveAndPoll(notchCentre());
    EXPECT_FALSE(controller->ignoresMouse());
    // The hover rectangle may have fractional edges, but an input region is made of whole pixels.
    // `toAlignedRect` rounds outwards, so no part of the hover area is left unclickable.
    const QRect hover = controller->hoverRectOnScreen().toAlignedRect();
    EXPECT_EQ(windowing->inputRegion(), QRegion(hover));

    moveAndPoll(elsewhere(), 500);
    EXPECT_TRUE(windowing->inputRegion().isEmpty());
    // A held button makes the panel take the mouse even at (300, 300), far from the notch. Once
    // the button is up, the next poll at nearly the same place lets clicks through again, so the
    // button alone made the difference.
    pointer->setButtonDown(true);
    moveAndPoll(QPointF(300, 300));
    EXPECT_FALSE(controller->ignoresMouse());
    pointer->setButtonDown(false);
    moveAndPoll(QPointF(301, 300));
    EXPECT_TRUE(controller->ignoresMouse());
}

TEST_F(NotchWindow, AShownPeekTakesAClickBeforeAnyPollSawThePointerAndAPressOnItIsNoDrag)
{
    moveAndPoll(elsewhere(), 500);
    ASSERT_TRUE(windowing->inputRegion().isEmpty());
    vm().showActivity(LiveActivity::of(Kind::update), 0);
    run(kPollMs);
    // Clickable while the pointer is still away: the press reaches the peek's button, whenever.
    EXPECT_FALSE(controller->ignoresMouse());
    EXPECT_EQ(windowing->inputRegion(), QRegion(controller->hoverRectOnScreen().toAlignedRect()));

    // Arrived and pressed between two polls: a click on the peek, never the tray.
    pointer->moveTo(notchCentre());
    // Position and button change before the next poll, which therefore sees arrival and press in
    // one reading. No earlier poll saw the button held away from the notch, so it isn't taken for
    // a drag.
    pointer->setButtonDown(true);
    run(kPollMs);
    EXPECT_EQ(vm().status(), NotchStatus::peek);
    pointer->setButtonDown(false);
    run(kPollMs);
    EXPECT_EQ(vm().status(), NotchStatus::peek);

    // The peek gone, clicks pass through again.
    moveAndPoll(elsewhere(), 500);
    vm().close(0);
    run(1000);
    ASSERT_EQ(vm().status(), NotchStatus::closed);
    EXPECT_TRUE(controller->ignoresMouse());
    EXPECT_TRUE(windowing->inputRegion().isEmpty());

    // Held from elsewhere onto a peek: a drag, which opens the tray as ever.
    vm().showActivity(LiveActivity::of(Kind::update), 0);
    // The contrast to the case above: one poll sees the button held at (500, 300), the next sees
    // it on the notch. That order is what makes it a drag, and the tray replaces the peek.
    pointer->setButtonDown(true);
    moveAndPoll(QPointF(500, 300), kPollMs);
    moveAndPoll(notchCentre(), kPollMs);
    EXPECT_EQ(vm().status(), NotchStatus::opened);
    EXPECT_EQ(vm().tab(), NotchTab::tray);
    pointer->setButtonDown(false);
}

TEST_F(NotchWindow, InputRegionIsWrittenOnlyWhenItChanges)
{
    moveAndPoll(elsewhere());
    // The count is taken once the pointer has settled, so the second that follows has many firings
    // but nothing new to write. A write per poll would raise it.
    const int writes = windowing->inputWrites();
    run(1000);
    EXPECT_EQ(windowing->inputWrites(), writes);
}

TEST_F(NotchWindow, PollsAThirdAsOftenWhileThePointerIsFarAndNoButtonIsHeld)
{
    // Near the notch every firing polls: the pointer is seen the moment it arrives.
    moveAndPoll(QPointF(720, 200)); // within 224 pt of the notch
    moveAndPoll(notchCentre());
    EXPECT_TRUE(vm().isHovering());

    // Far away exactly every third firing polls (each poll reads the pointer once).
    moveAndPoll(QPointF(720, 890), 3 * kPollMs);
    EXPECT_FALSE(vm().isHovering());
    QList<int> polledFirings;
    // Firings are told apart by the read counter: if it rose during one `kPollMs` step, that
    // firing polled. Nine steps must give three such firings, at any offset, for instance 2, 5 and
    // 8.
    for (int firing = 1; firing <= 9; ++firing) {
        const int reads = pointer->positionReads();
        run(kPollMs);
        if (pointer->positionReads() != reads)
            polledFirings << firing;
    }
    ASSERT_EQ(polledFirings.size(), 3) << polledFirings.size();
    EXPECT_EQ(polledFirings[1] - polledFirings[0], 3);
    EXPECT_EQ(polledFirings[2] - polledFirings[1], 3);
    // Arriving is seen by the next polling firing, not before.
    const int firingsToNextPoll = polledFirings[2] + 3 - 9;
    pointer->moveTo(notchCentre());
    run((firingsToNextPoll - 1) * kPollMs);
    EXPECT_FALSE(vm().isHovering());
    run(kPollMs);
    EXPECT_TRUE(vm().isHovering());

    // A held button polls at the full rate even far away.
    moveAndPoll(QPointF(720, 890), 3 * kPollMs);
    // The button goes down while the pointer is still far, and one firing passes before the move.
    // The arrival is then seen by the very next firing, where an unpressed far pointer might need
    // up to three.
    pointer->setButtonDown(true);
    run(kPollMs);
    pointer->moveTo(notchCentre());
    run(kPollMs);
    EXPECT_TRUE(vm().isHovering());
}

// Far and still, the poll rests until the pointer layer tells of a motion or a press.
class RestingPoll : public NotchWindow
{
protected:
    // More than 224 points below the notch, so it counts as far, yet still on the 900 point high
    // screen.
    static constexpr QPointF kFar {720, 890};
    static constexpr qint64 kRestMs = NotchWindowController::kRestAfterStillMs;
    static constexpr qint64 kRestingPollMs = NotchWindowController::kRestingPollMs;

    // Brings the poll to rest with the pointer far away, as the start of most tests below. The
    // pointer layer must be set to tell of motion first, since without that the poll stays awake
    // however long the pointer is still. A failed ASSERT leaves this helper but not the test that
    // called it.
    void restFar()
    {
        pointer->setTellsOfMotion(true);
        moveAndPoll(kFar, kRestMs + 2 * kSurePollMs); // the first read starts the still time
        ASSERT_TRUE(controller->isResting());
        ASSERT_TRUE(pointer->isNoticeWanted());
    }
    // Lets `ms` pass and returns how many times the pointer was read in it. As a poll reads the
    // position once, this is the number of polls, and so shows which of the three rates is in
    // force.
    int readsOver(qint64 ms)
    {
        const int reads = pointer->positionReads();
        run(ms);
        return pointer->positionReads() - reads;
    }
};

TEST_F(RestingPoll, AFarStillPointerIsReadOncePerRestingPollAndAMotionWakesThePollAtOnce)
{
    restFar();
    EXPECT_EQ(readsOver(5 * kRestingPollMs), 5);

    pointer->moveTo(notchCentre());
    pointer->reportMotion(); // no time passes
    EXPECT_TRUE(vm().isHovering());
    EXPECT_FALSE(controller->isResting());
    EXPECT_FALSE(pointer->isNoticeWanted());
    run(300);
    EXPECT_EQ(vm().status(), NotchStatus::opened);
}

// Each resting beat asks the pointer layer for the next one's reading ahead (the X layer has the
// server answer just before it); waking gives the question up.
TEST_F(RestingPoll, EachRestingBeatAsksAheadForTheNextOneAndWakingDropsTheQuestion)
{
    restFar();
    ASSERT_FALSE(pointer->askedDues().empty());
    EXPECT_EQ(pointer->askedDues().back(), kRestingPollMs) << "asked as it begins to rest";
    // The list of asked times only grows, so the test remembers its length and looks at what was
    // added. Three beats must add three entries, each asking for one resting interval ahead.
    const size_t before = pointer->askedDues().size();
    EXPECT_EQ(readsOver(3 * kRestingPollMs), 3) << "each beat still reads the pointer";
    ASSERT_EQ(pointer->askedDues().size(), before + 3);
    for (size_t i = before; i < pointer->askedDues().size(); ++i)
        EXPECT_EQ(pointer->askedDues()[i], kRestingPollMs);
    EXPECT_TRUE(pointer->isAsked());

    pointer->moveTo(notchCentre());
    pointer->reportMotion();
    EXPECT_FALSE(controller->isResting());
    EXPECT_FALSE(pointer->isAsked());
    // Taken after waking. Nine awake firings include polls, so an unchanged count shows that those
    // polls don't ask ahead.
    const size_t awake = pointer->askedDues().size();
    run(9 * kPollMs);
    EXPECT_EQ(pointer->askedDues().size(), awake) << "an awake poll asks nothing ahead";
}

TEST_F(RestingPoll, APointerMovedWithoutANoticeIsSeenByTheRestingPoll)
{
    restFar();
    pointer->moveTo(QPointF(720, 200)); // near, as a tablet would put it
    // No notice is reported, so the move is found by the next resting beat, at most one
    // `kRestingPollMs` later. That read finds the pointer near the notch, which ends the rest and
    // withdraws the wish for notices.
    run(kRestingPollMs);
    EXPECT_FALSE(controller->isResting());
    EXPECT_FALSE(pointer->isNoticeWanted());
    EXPECT_EQ(readsOver(3 * kPollMs), 3); // near: every firing polls
}

TEST_F(RestingPoll, APressWakesThePollAndAHeldButtonKeepsItAwake)
{
    restFar();
    // The button must be set before the notice, because the notice makes the controller poll at
    // once and that poll reads the button's state.
    pointer->setButtonDown(true);
    pointer->reportMotion();
    EXPECT_FALSE(controller->isResting());
    run(3 * kRestMs);
    EXPECT_FALSE(controller->isResting());
    pointer->moveTo(notchCentre());
    run(kPollMs);
    EXPECT_EQ(vm().status(), NotchStatus::opened); // a drag onto the notch opens the tray at once
    EXPECT_EQ(vm().tab(), NotchTab::tray);
}

TEST_F(RestingPoll, OpeningThePanelByOtherMeansWakesThePoll)
{
    restFar();
    // Opened through the view model, with no pointer event at all. The controller has to leave its
    // rest by itself, and then polls at the far rate, 3 reads in 9 firings, since the pointer has
    // not moved.
    vm().open(std::nullopt, false);
    EXPECT_FALSE(controller->isResting());
    EXPECT_FALSE(pointer->isNoticeWanted());
    EXPECT_EQ(readsOver(9 * kPollMs), 3); // far and awake: every third firing
}

TEST_F(RestingPoll, APointerLayerThatCannotTellOfMotionNeverRests)
{
    // Nothing here turns on telling of motion, unlike `restFar`. Three times the still period
    // passes and the poll keeps its far rate, because a resting poll would have no notice to wake
    // it.
    moveAndPoll(kFar, 3 * kRestMs);
    EXPECT_FALSE(controller->isResting());
    EXPECT_EQ(readsOver(9 * kPollMs), 3);
}

// Still over the opened Nook the poll rests as well: a motion or press the pointer layer tells
// of, or the pointer moving, pressing or leaving in the Nook's own window, wakes it.
class RestingOverTheNook : public RestingPoll
{
protected:
    // The ways news of the pointer can arrive: `notice` comes through the pointer layer, the
    // others are Qt events sent to the panel's own window.
    enum class Heard { notice, windowLeave, windowMotion, windowPress };
    static const char *name(Heard heard)
    {
        switch (heard) {
        case Heard::notice:
            return "motion notice";
        case Heard::windowLeave:
            return "leave on the window";
        case Heard::windowMotion:
            return "motion on the window";
        case Heard::windowPress:
            return "press on the window";
        }
        return "";
    }

    // Opens the Nook under the pointer, which then stays still at `offset` from its centre.
    void restOverNook(QPointF offset = {})
    {
        // Order matters from here on: the pointer enters and is seen, the hover delay passes, the
        // opened shape is stored, and only then does the pointer go to its final place to be
        // still. The offset is measured from the opened shape, whose centre differs from the
        // closed notch's.
        pointer->setTellsOfMotion(true);
        pointer->moveTo(notchCentre());
        pointer->reportMotion(); // the poll may be resting far away
        run(kSurePollMs + 300);
        ASSERT_EQ(vm().status(), NotchStatus::opened);
        opened = controller->activeRectOnScreen();
        moveAndPoll(opened.center() + offset, kRestMs + 2 * kPollMs);
        ASSERT_TRUE(controller->isResting());
        ASSERT_TRUE(pointer->isNoticeWanted());
    }

    // The pointer goes to `to` and the program hears of it as `heard` says; no time passes.
    void moveHeard(QPointF to, Heard heard)
    {
        // The position is changed before any news is sent. A leave event carries no position, so
        // what the controller learns of the new place has to come from reading the pointer.
        pointer->moveTo(to);
        QWindow *window = controller->panel().windowHandle();
        ASSERT_NE(window, nullptr);
        // `QMouseEvent` takes both a window position and a global one, and this is the first of
        // them. With the panel at (0, 0) the two are equal.
        const QPointF local = to - QPointF(window->position());
        switch (heard) {
        case Heard::notice:
            pointer->reportMotion();
            return;
        case Heard::windowLeave: {
            QEvent leave(QEvent::Leave);
            // `sendEvent` delivers before it returns and does not take the event over, so an event
            // on the stack is enough and no fake time passes.
            QCoreApplication::sendEvent(window, &leave);
            return;
        }
        case Heard::windowMotion: {
            QMouseEvent move(QEvent::MouseMove, local, to, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &move);
            return;
        }
        case Heard::windowPress: {
            QMouseEvent press(QEvent::MouseButtonPress, local, to, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &press);
            return;
        }
        }
    }

    // The opened shape on the screen, set by `restOverNook`. Empty until that has run, and not
    // updated if the shape changes later.
    QRectF opened;
};

TEST_F(RestingOverTheNook, AStillPointerOverTheOpenedNookIsReadOncePerRestingPollAndKeepsItOpen)
{
    restOverNook(QPointF(-60, 20));
    EXPECT_EQ(readsOver(10 * kRestingPollMs), 10);
    EXPECT_TRUE(controller->isResting());
    EXPECT_EQ(vm().status(), NotchStatus::opened);
    EXPECT_TRUE(vm().isHovering());
    EXPECT_FALSE(controller->ignoresMouse());
}

TEST_F(RestingOverTheNook, LeavingTheRestingNookIsSeenAtOnceAndClosesItAsLeavingAnAwakeOneDoes)
{
    const qint64 leaveCloseMs = qint64(NotchWindowController::kHoverLeaveCloseSeconds * 1000);
    using Place = QPointF (*)(const QRectF &hover);
    // The places are worked out from the hover rectangle at the time of the move, because the
    // opened size is not known when the table is written. 30 points lie well outside its edge.
    const Place below = [](const QRectF &hover) { return QPointF(hover.center().x(), hover.bottom() + 30); };
    const Place left = [](const QRectF &hover) { return QPointF(hover.left() - 30, hover.top() + 20); };
    const Place right = [](const QRectF &hover) { return QPointF(hover.right() + 30, hover.top() + 20); };
    const struct
    {
        const char *where;
        Place place;
        Heard heard;
    } cases[] = {
        {"below", below, Heard::notice},
        {"out at the left", left, Heard::notice},
        {"out at the right", right, Heard::notice},
        {"below", below, Heard::windowLeave},
        {"out at the left", left, Heard::windowLeave},
        {"out at the right", right, Heard::windowLeave},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.where) + ", heard as a " + name(c.heard));
        restOverNook();
        // Longer than an opened panel the pointer left stays open: only the leave's short delay counts.
        run(NotchWindowController::kLeftOpenCloseMs + kRestingPollMs);
        ASSERT_TRUE(controller->isResting());
        const QPointF to = c.place(controller->hoverRectOnScreen());
        moveHeard(to, c.heard);
        EXPECT_FALSE(controller->isResting());
        EXPECT_FALSE(vm().isHovering());
        EXPECT_TRUE(controller->ignoresMouse());
        // The leave was heard with no time passing, so the close is due exactly `leaveCloseMs`
        // after it. One millisecond earlier the panel must still be open, and the next millisecond
        // closes it.
        run(leaveCloseMs - 1);
        EXPECT_EQ(vm().status(), NotchStatus::opened);
        run(1);
        EXPECT_EQ(vm().status(), NotchStatus::closed);
        run(2 * kRestMs); // settled: far and still, the poll may rest there
    }
}

TEST_F(RestingOverTheNook, AMotionWithinTheNookPollsAtTheFullRateUntilThePointerIsStillAgain)
{
    for (const Heard heard : {Heard::notice, Heard::windowMotion}) {
        SCOPED_TRACE(name(heard));
        restOverNook();
        // The move stays inside the opened panel, so hovering goes on and only the poll's rate
        // changes: from one read per resting interval to one per firing, until the pointer has
        // been still for `kRestMs` again.
        moveHeard(opened.center() + QPointF(40, 10), heard);
        EXPECT_FALSE(controller->isResting());
        EXPECT_FALSE(pointer->isNoticeWanted());
        EXPECT_EQ(readsOver(3 * kPollMs), 3);
        EXPECT_TRUE(vm().isHovering());
        run(kRestMs + kPollMs);
        EXPECT_TRUE(controller->isResting());
        EXPECT_EQ(vm().status(), NotchStatus::opened);
    }
}

TEST_F(RestingOverTheNook, APressAndDragStartedWhileRestingIsSeen)
{
    for (const Heard heard : {Heard::notice, Heard::windowPress}) {
        SCOPED_TRACE(name(heard));
        restOverNook();
        // A file of the tray picked up and carried away from the notch.
        pointer->setButtonDown(true);
        moveHeard(opened.center(), heard);
        EXPECT_FALSE(controller->isResting());
        // The tray controller is shared by the whole process, so a drag-out left open would carry
        // over into the next round of the loop and into later tests. Here the poll that finds the
        // button up ends it.
        TrayController &tray = TrayController::shared();
        tray.beginDragOut();
        moveAndPoll(elsewhere(), 3 * kRestMs);
        EXPECT_FALSE(controller->isResting()) << "a held button keeps the poll awake";
        EXPECT_EQ(vm().status(), NotchStatus::opened) << "the drag-out holds the panel";
        EXPECT_FALSE(controller->ignoresMouse());

        pointer->setButtonDown(false);
        run(kSurePollMs);
        EXPECT_FALSE(tray.isDraggingOut());
        run(400);
        EXPECT_EQ(vm().status(), NotchStatus::closed);
    }
}

TEST_F(RestingOverTheNook, AMenuOfTheNookKeepsThePollAwakeAndLeavingThroughItStillCloses)
{
    restOverNook();
    // A right click on a row: the press wakes the poll, the row's menu hangs below the panel.
    pointer->setButtonDown(true);
    pointer->reportMotion();
    run(kPollMs);
    pointer->setButtonDown(false);
    // The menu's parent is a widget inside the panel, which ties the menu to the notch; a menu of
    // an unrelated window does not hold the panel open. `popup` returns at once, so the test can
    // go on moving the pointer.
    auto *menu = new QMenu(controller->panel().findChild<QWidget *>());
    menu->addAction(QStringLiteral("Delete"));
    menu->popup(QPoint(700, 150));
    const QPointF inMenu(710, 560);
    moveAndPoll(inMenu, 5000);
    EXPECT_EQ(vm().status(), NotchStatus::opened);
    EXPECT_FALSE(controller->isResting()) << "still over the menu, the poll stays awake";

    // The menu goes with the pointer still on its last entry, below the Nook.
    menu->close();
    run(5000);
    EXPECT_EQ(vm().status(), NotchStatus::opened);
    EXPECT_FALSE(controller->isResting()) << "away from the Nook, its window would not hear the pointer go";
    moveAndPoll(elsewhere()); // far: every third firing polls
    EXPECT_FALSE(vm().isHovering());
    run(400);
    EXPECT_EQ(vm().status(), NotchStatus::closed);
    // Deleting it here also takes it out of its parent's children, so the panel won't delete it a
    // second time.
    delete menu;
}

TEST_F(RestingOverTheNook, TheClickableAreaFollowsTheNooksShapeWhileThePollRests)
{
    restOverNook();
    const QRect before = windowing->inputRegion().boundingRect();
    // The shape changes with no pointer news, and one millisecond is then let through. The poll is
    // still at rest afterwards, so the region must follow the shape itself and not wait for a
    // poll. The check that the rectangle differs from `before` keeps the comparison from passing
    // on an unchanged shape.
    settings().setNookHeight(settings().nookHeight() + 60);
    run(1);
    ASSERT_TRUE(controller->isResting());
    const QRect expected = controller->hoverRectOnScreen().toAlignedRect();
    EXPECT_NE(expected, before);
    EXPECT_EQ(windowing->inputRegion().boundingRect(), expected);
}

TEST_F(NotchWindow, AStillPointerStaysHoveredWhileTheShapeShrinksAroundIt)
{
    moveAndPoll(notchCentre());
    run(300);
    ASSERT_EQ(vm().status(), NotchStatus::opened);
    // Near the opened panel's lower edge, then the panel closes under the resting pointer.
    const QRectF opened = controller->activeRectOnScreen();
    // Two points above the opened panel's lower edge is far below the closed notch. Hovering still
    // holds after the close because the pointer has not moved; a move of one point then has it
    // measured against the closed shape, and it ends.
    moveAndPoll(QPointF(opened.center().x(), opened.bottom() - 2));
    vm().close(0);
    run(kPollMs * 3);
    ASSERT_EQ(vm().status(), NotchStatus::closed);
    EXPECT_TRUE(vm().isHovering());
    moveAndPoll(QPointF(opened.center().x(), opened.bottom() - 1));
    EXPECT_FALSE(vm().isHovering());
}

TEST_F(NotchWindow, PointerOnAnotherScreenLeavesThisNotchAlone)
{
    // At y = 5 the height would fit the notch, but x = 2000 lies beyond this screen's 1440 points.
    moveAndPoll(QPointF(2000, 5));
    EXPECT_FALSE(vm().isHovering());
    EXPECT_TRUE(controller->ignoresMouse());
}

TEST_F(NotchWindow, APanelOpenedWithoutThePointerStaysOpenUntilThePointerVisitsAndLeaves)
{
    moveAndPoll(elsewhere());
    vm().open(std::nullopt, false); // a hot key or the status menu
    // Ten seconds away from the panel don't close it, since a leave needs an entry before it. The
    // visit below supplies one, and after that the usual leave close applies.
    run(10000);
    EXPECT_EQ(vm().status(), NotchStatus::opened);

    moveAndPoll(notchCentre());
    moveAndPoll(elsewhere());
    run(500);
    EXPECT_EQ(vm().status(), NotchStatus::closed);
}

TEST_F(NotchWindow, AMenuOpenedFromThePanelKeepsItOpenWhereverThePointerGoesUntilTheMenuCloses)
{
    moveAndPoll(notchCentre());
    run(300);
    ASSERT_EQ(vm().status(), NotchStatus::opened);

    // A menu of another window holds nothing open.
    QWidget elsewhereWindow;
    // The menu belongs to `elsewhereWindow`, which deletes it as its child at the end of the test.
    auto *stranger = new QMenu(&elsewhereWindow);
    stranger->addAction(QStringLiteral("Other"));
    stranger->popup(QPoint(100, 700));
    moveAndPoll(elsewhere(), 500);
    EXPECT_EQ(vm().status(), NotchStatus::closed);
    stranger->close();

    moveAndPoll(notchCentre());
    run(300);
    ASSERT_EQ(vm().status(), NotchStatus::opened);
    // A row's menu and its submenu, reaching far below the panel's edge.
    auto *menu = new QMenu(controller->panel().findChild<QWidget *>());
    QMenu *due = menu->addMenu(QStringLiteral("Due"));
    due->addAction(QStringLiteral("Tomorrow"));
    menu->addAction(QStringLiteral("Delete"));
    menu->popup(QPoint(700, 150));
    moveAndPoll(QPointF(710, 560), 5000);
    EXPECT_EQ(vm().status(), NotchStatus::opened);
    due->popup(QPoint(800, 600));
    moveAndPoll(QPointF(820, 620), 5000);
    EXPECT_EQ(vm().status(), NotchStatus::opened);

    // The submenu is closed before its parent menu. With both gone, nothing holds the panel, and
    // the next poll away from it leads to the normal close.
    due->close();
    menu->close();
    moveAndPoll(elsewhere(), 500);
    EXPECT_EQ(vm().status(), NotchStatus::closed);
    delete menu;
}

TEST_F(NotchWindow, LeavingKeepsAStickyPeekAndAPanelWithAFileOverIt)
{
    // Otherwise hovering would open the panel in place of the peek, and the leave would no longer
    // be tested on a peek.
    settings().setOpenOnHover(false);
    vm().showActivity(LiveActivity::of(Kind::update), 5);
    moveAndPoll(notchCentre());
    moveAndPoll(elsewhere(), 5000);
    EXPECT_EQ(vm().status(), NotchStatus::peek);
    vm().dismissPeekForTesting();

    vm().open(std::nullopt, false);
    // A file over the panel counts as a hold of its own: the pointer enters and leaves, five
    // seconds pass, and the panel stays open.
    vm().setDropTarget(true);
    moveAndPoll(notchCentre());
    moveAndPoll(elsewhere(), 5000);
    EXPECT_EQ(vm().status(), NotchStatus::opened);
}

TEST_F(NotchWindow, AFileDraggedOutOfTheTrayKeepsThePanelOpenUntilTheButtonComesUp)
{
    moveAndPoll(notchCentre());
    run(300);
    ASSERT_EQ(vm().status(), NotchStatus::opened);
    TrayController &tray = TrayController::shared();
    tray.beginDragOut();
    pointer->setButtonDown(true);
    moveAndPoll(elsewhere(), 5000);
    EXPECT_EQ(vm().status(), NotchStatus::opened) << "the drag-out holds the panel";
    EXPECT_TRUE(tray.isDraggingOut());

    pointer->setButtonDown(false);
    // The hold ends in the poll, not at the moment the button is released, so one must run before
    // the flag is read. After that, the pointer being away closes the panel.
    moveAndPoll(elsewhere());
    EXPECT_FALSE(tray.isDraggingOut()) << "a poll with no button held ends it";
    run(400);
    EXPECT_EQ(vm().status(), NotchStatus::closed);
}

TEST_F(NotchWindow, DraggingAFileOntoTheNotchOpensTheTrayAtOnce)
{
    pointer->setButtonDown(true);
    // A poll has to see the button held away from the notch before the pointer arrives. The panel
    // then opens without the hover delay.
    moveAndPoll(QPointF(700, 300));
    moveAndPoll(notchCentre());
    EXPECT_EQ(vm().status(), NotchStatus::opened);
    EXPECT_EQ(vm().tab(), NotchTab::tray);
}

TEST_F(NotchWindow, DraggingAWindowOntoTheNotchShowsTheSnapPickerUntilTheDragEnds)
{
    // A known dragged window is what turns a drag onto the notch into the picker instead of the
    // tray. While the button stays down the picker has no time limit: ten minutes later it is
    // still there, unlike the hot key's picker.
    WindowSnapController::shared().setDraggedWindow(42);
    pointer->setButtonDown(true);
    moveAndPoll(notchCentre());
    EXPECT_EQ(vm().status(), NotchStatus::peek);
    EXPECT_EQ(vm().activity().kind, Kind::windowSnap);
    run(600000);
    EXPECT_EQ(vm().activity().kind, Kind::windowSnap);
}

TEST_F(NotchWindow, WithSnappingOffADraggedWindowOpensTheTrayLikeAFile)
{
    settings().setWindowSnapping(false);
    WindowSnapController::shared().setDraggedWindow(42);
    pointer->setButtonDown(true);
    moveAndPoll(notchCentre());
    EXPECT_EQ(vm().status(), NotchStatus::opened);
}

TEST_F(NotchWindow, ReleasingOverAZoneSnapsTheDraggedWindowAndOffTheZonesAbandonsIt)
{
    mover->addWindow(42, QRect(100, 100, 400, 300), 4242);
    const SnapZoneRef left {SnapTemplate::splitScreen, snapZones(SnapTemplate::splitScreen)[0]};
    // The round over a zone runs first and makes the one move. The second round must add none, so
    // the same count of 1 is right in both.
    for (const bool overZone : {true, false}) {
        WindowSnapController::shared().setDraggedWindow(42);
        pointer->setButtonDown(true);
        moveAndPoll(notchCentre());
        ASSERT_EQ(vm().activity().kind, Kind::windowSnap);
        run(1000); // the picker settles and reports where its cells are
        ASSERT_TRUE(vm().snapZoneFrames().contains(left));
        const QRectF active = controller->activeRectOnScreen();
        // Zone frames are measured from the shape's top left corner, so that corner is added to
        // get a place on the screen. The other place used below, 2 points in from the top right
        // corner, is on the picker but over no zone.
        const QPointF cell = active.topLeft() + vm().snapZoneFrames().value(left).center();
        moveAndPoll(overZone ? cell : active.topLeft() + QPointF(active.width() - 2, 2));
        EXPECT_EQ(vm().snapHighlight(), overZone ? std::optional(left) : std::nullopt);
        pointer->setButtonDown(false);
        run(kPollMs);
        EXPECT_EQ(vm().status(), NotchStatus::closed);
        ASSERT_EQ(mover->moves().size(), 1) << "only the release over a zone moves the window";
        moveAndPoll(elsewhere(), 1000);
    }
    // The left half of the work area (the whole screen here) below the closed notch.
    const int band = int(vm().geometry().notchHeight);
    EXPECT_EQ(mover->moves().front().second, QRect(0, band, 720, 900 - band));
}

TEST_F(NotchWindow, AWindowSnappedToATopZoneStartsBelowTheClosedNotchSoItsTitleBarCanBeReached)
{
    mover->addWindow(42, QRect(100, 100, 400, 300), 4242);
    mover->setActive(42);
    ASSERT_FALSE(vm().geometry().isPhysical);
    const int band = int(vm().geometry().notchHeight);
    ASSERT_GT(band, 0);
    // The expected frames split the height under the band. With a band of 32, a quarter is (900 -
    // 32) / 2 = 434 high, so the lower row starts at 32 + 434 = 466, and the full screen zone is
    // 868 high.
    const struct
    {
        SnapTemplate layout;
        int zone;
        QRect frame;
    } cases[] = {
        {SnapTemplate::quarters, 0, QRect(0, band, 720, (900 - band) / 2)},
        {SnapTemplate::fullScreen, 0, QRect(0, band, 1440, 900 - band)},
        {SnapTemplate::quarters, 3, QRect(720, band + (900 - band) / 2, 720, (900 - band) / 2)},
    };
    for (const auto &c : cases) {
        controller->beginSnapFromHotkey();
        // The zone is set directly and the snap ended as chosen, so neither the pointer nor the
        // picker's layout plays a part in the resulting frame.
        vm().setSnapHighlight(SnapZoneRef {c.layout, snapZones(c.layout)[c.zone]});
        vm().endWindowSnap(true);
        run(1000);
        EXPECT_EQ(mover->moves().last().second, c.frame) << toString(c.layout).toStdString() << " " << c.zone;
    }
}

TEST_F(NotchWindow, SnapHotKeyShowsThePickerForTheActiveWindowOnly)
{
    mover->addWindow(42, QRect(100, 100, 400, 300), 4242);

    controller->beginSnapFromHotkey(); // no active window
    EXPECT_EQ(vm().status(), NotchStatus::closed);

    mover->setActive(42);
    controller->beginSnapFromHotkey();
    EXPECT_EQ(vm().activity().kind, Kind::windowSnap);
    EXPECT_EQ(WindowSnapController::shared().hotkeyTarget(), 42u);
    run(8100);
    EXPECT_EQ(vm().status(), NotchStatus::closed);

    // An opened panel is not replaced: the hot key leaves its status as it was, even though window
    // 42 is still active.
    vm().open(std::nullopt, false);
    controller->beginSnapFromHotkey();
    EXPECT_EQ(vm().status(), NotchStatus::opened);
}

TEST_F(NotchWindow, HoveringTheSnapPickerOfTheHotKeyKeepsThePickerUntilAZoneIsChosen)
{
    mover->addWindow(42, QRect(100, 100, 400, 300), 4242);
    mover->setActive(42);
    controller->beginSnapFromHotkey();
    ASSERT_EQ(vm().activity().kind, Kind::windowSnap);
    moveAndPoll(notchCentre());
    run(1000); // well past the hover delay
    EXPECT_TRUE(vm().isHovering());
    EXPECT_EQ(vm().status(), NotchStatus::peek);
    EXPECT_EQ(vm().activity().kind, Kind::windowSnap);

    // Once the picker is gone, hovering opens as always.
    run(8000);
    ASSERT_EQ(vm().status(), NotchStatus::closed);
    // The pointer has been on the notch all along and the notch stayed closed when the picker
    // went. Leaving and coming back gives a fresh entry, which starts the hover delay again.
    moveAndPoll(elsewhere());
    moveAndPoll(notchCentre(), 400);
    EXPECT_EQ(vm().status(), NotchStatus::opened);
}

TEST_F(NotchWindow, TheSnapHotKeyWhileTheHoverDelayRunsKeepsThePickerPastThatDelay)
{
    mover->addWindow(42, QRect(100, 100, 400, 300), 4242);
    mover->setActive(42);
    moveAndPoll(notchCentre());
    ASSERT_TRUE(vm().isHovering());
    ASSERT_EQ(vm().status(), NotchStatus::closed) << "the hover delay is still running";
    // The entry has already started the hover delay, and the picker comes up before it runs out.
    // When it does, the pending opening must not replace the picker, which the second below gives
    // it time to do.
    controller->beginSnapFromHotkey();
    run(1000);
    EXPECT_EQ(vm().status(), NotchStatus::peek);
    EXPECT_EQ(vm().activity().kind, Kind::windowSnap);
}

TEST_F(NotchWindow, WithoutACompositorOnlyTheNotchOutlineIsDrawnAndItFollowsTheNotch)
{
    // Set before the new controller is made, so that this one starts without a compositor and has
    // to cut its outline from the beginning.
    windowing->setCompositor(false);
    controller = makeController();
    ASSERT_TRUE(controller->clipsToOutline());
    ASSERT_TRUE(windowing->visibleRegion().has_value());
    const QRect closedBox = windowing->visibleRegion()->boundingRect();
    EXPECT_NEAR(closedBox.width(), vm().shapeSize().width(), 8); // the flares thin out in the first row
    EXPECT_NEAR(closedBox.center().x(), 720, 1);
    EXPECT_EQ(closedBox.top(), 0);
    // Rounded bottom corners are cut away.
    EXPECT_FALSE(windowing->visibleRegion()->contains(closedBox.bottomLeft()));

    // It follows the drawn notch through the opening animation.
    vm().open(std::nullopt, false);
    run(100);
    // Measured part way through the animation. The width must differ by more than 8 from both
    // ends, the same allowance used for the thin flares, so neither the closed nor the final
    // outline could pass as the midway one.
    const int midway = windowing->visibleRegion()->boundingRect().width();
    EXPECT_GT(midway, closedBox.width() + 8);
    EXPECT_LT(midway, vm().shapeSize().width() - 8);
    run(1000);
    EXPECT_NEAR(windowing->visibleRegion()->boundingRect().width(), vm().shapeSize().width(), 8);
    EXPECT_GT(windowing->visibleRegion()->boundingRect().height(), closedBox.height());

    windowing->setCompositor(true);
    controller = makeController();
    EXPECT_FALSE(controller->clipsToOutline());
    EXPECT_EQ(windowing->visibleRegion(), std::nullopt);
}

TEST_F(NotchWindow, WithoutACompositorAVisibleRegionIsSentOnlyWhenItChanges)
{
    windowing->setCompositor(false);
    vm().open(std::nullopt, false);
    run(1000);
    vm().close(0);
    run(1000);
    const QList<std::optional<QRegion>> &writes = windowing->visibleWrites();
    // Several writes show that the region was sent during the animations and not just at their
    // ends, which also gives the comparison of neighbours below something to compare.
    ASSERT_GT(writes.size(), 4) << "the region follows the animation";
    for (qsizetype i = 1; i < writes.size(); ++i)
        EXPECT_NE(writes[i], writes[i - 1]) << "write " << i;
    // A notch at rest sends nothing more.
    const qsizetype settled = writes.size();
    run(5000);
    EXPECT_EQ(windowing->visibleWrites().size(), settled);
}

TEST_F(NotchWindow, TheVisibleRegionFollowsACompositorStoppingAndStartingWhileThePanelIsUp)
{
    ASSERT_EQ(windowing->visibleRegion(), std::nullopt);
    windowing->setCompositor(false);
    // No time passes between the compositor stopping and these checks, so the change itself must
    // bring the cut, without waiting for a poll.
    EXPECT_TRUE(controller->clipsToOutline());
    ASSERT_TRUE(windowing->visibleRegion().has_value());
    EXPECT_NEAR(windowing->visibleRegion()->boundingRect().width(), vm().shapeSize().width(), 8);

    // A compositor announces itself before it draws the panel: the cut stays until then.
    windowing->setTakenOver(false);
    windowing->setCompositor(true);
    run(NotchWindowController::kRestingPollMs + kSurePollMs);
    EXPECT_TRUE(controller->clipsToOutline());
    EXPECT_TRUE(windowing->visibleRegion().has_value());
    windowing->setTakenOver(true);
    run(NotchWindowController::kRestingPollMs + kSurePollMs);
    EXPECT_FALSE(controller->clipsToOutline());
    EXPECT_EQ(windowing->visibleRegion(), std::nullopt);

    // Stopping cuts at once.
    windowing->setCompositor(false);
    EXPECT_TRUE(controller->clipsToOutline());
}

TEST_F(NotchWindow, WithoutACompositorTheVisibleRegionGrowsWithADownwardPull)
{
    windowing->setCompositor(false);
    const QRect closed = windowing->visibleRegion()->boundingRect();
    // A full pull scales the drawn notch by 1.06 about the middle of its top edge: a width of 200
    // would become 212 with the centre and top unmoved. The tolerance of 2 leaves room for
    // rounding to whole pixels.
    vm().setGestureProgress(1);
    run(kSurePollMs);
    const QRect pulled = windowing->visibleRegion()->boundingRect();
    // Six per cent larger about the top centre.
    EXPECT_NEAR(pulled.width(), closed.width() * 1.06, 2);
    EXPECT_NEAR(pulled.height(), closed.height() * 1.06, 2);
    EXPECT_NEAR(pulled.center().x(), closed.center().x(), 1);
    EXPECT_EQ(pulled.top(), 0);

    vm().setGestureProgress(0);
    run(kSurePollMs);
    // Compared exactly, not within a tolerance: releasing the pull must restore the same box, with
    // no growth left behind.
    EXPECT_EQ(windowing->visibleRegion()->boundingRect(), closed);
}

TEST_F(NotchWindow, OnlyTheOpenedNotchMayTakeTheKeyboard)
{
    EXPECT_FALSE(controller->panel().isFocusable());
    vm().open(std::nullopt, false);
    // Focus is allowed as soon as the notch opens, with no time passed. After the close it is
    // checked 400 ms later, once the closing has had time to finish.
    EXPECT_TRUE(controller->panel().isFocusable());
    vm().close(0);
    run(400);
    EXPECT_FALSE(controller->panel().isFocusable());
}

TEST_F(NotchWindow, RetiredControllerStopsPollingAndHidesItsPanel)
{
    // The controller object lives on after this; the pointer placed on the notch below shows that
    // it no longer reacts.
    controller->retire();
    EXPECT_FALSE(controller->isPolling());
    EXPECT_FALSE(controller->panel().isVisible());
    moveAndPoll(notchCentre());
    EXPECT_FALSE(vm().isHovering());
}

TEST_F(NotchWindow, AGoneDisplayIsReportedAndNeverPolled)
{
    // Display 1, which this controller belongs to, is replaced by one with another number. The
    // pointer is where the notch was, but there is no screen to match it with, and the report
    // still gives the panel's last geometry.
    screens->setScreens({FakeScreenSource::screen(2, QRect(0, 0, 1920, 1080))});
    moveAndPoll(notchCentre());
    EXPECT_FALSE(vm().isHovering());
    EXPECT_EQ(controller->placementReport(), QStringLiteral("display 1 gone; panel={{0, 0}, {1440, 512}}"));
}

} // namespace
