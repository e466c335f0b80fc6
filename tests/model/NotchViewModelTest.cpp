/*
 * Drives a notch view model through its closed, peek and opened states and checks what each shows,
 * for how long, and what may replace it. Peeks arrive either directly through showActivity() or
 * from the shared controllers, whose handlers and setters the tests call as a real event would.
 * Time passes only when a test advances the virtual clock, so exact boundaries can be checked one
 * millisecond apart. A close is scheduled rather than immediate, which is why close(0) is followed
 * by runDue() or an advance before the status is read. Later groups cover the first-run tour,
 * dashboards, window snapping and the relay of controller changes.
 */
#include "NotchViewModelFixture.h"

#include "core/Debug.h"
#include "core/Log.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using Kind = LiveActivity::Kind;
using Step = OnboardingFlow::Step;
using UpdateState = UpdateFlow::State;

const LiveActivity kVolume = LiveActivity::volume(0.5f, false);
const LiveActivity kCall = LiveActivity::of(Kind::call);
const LiveActivity kUpdate = LiveActivity::of(Kind::update);
const LiveActivity kMusic = LiveActivity::of(Kind::music);
const LiveActivity kSnap = LiveActivity::of(Kind::windowSnap);
const LiveActivity kDrop = LiveActivity::fileDrop(2);

// The caller serves as the id too, so "Ada" and "Bea" are two different calls to the controller,
// not one call renamed.
IncomingCall ringing(const QString &caller)
{
    IncomingCall call;
    call.id = caller;
    call.name = caller;
    return call;
}

} // namespace

// Peek priorities -------------------------------------------------------------------------

class PeekPriority : public NotchViewModelFixture
{
};

// A newcomer wins when its rank is equal or higher. Taken together the cases order music below
// update, update no higher than window snap, snap no higher than file drop, and snap below call.
// The equal-rank rows use different payloads where they can, so they prove that the content was
// replaced and not merely kept.
TEST_F(PeekPriority, ANewPeekReplacesTheCurrentOneUnlessItRanksLower)
{
    const struct
    {
        const char *name;
        LiveActivity current, next, shown;
    } cases[] = {
        {"volume under a call is ignored", kCall, kVolume, kCall},
        {"a call replaces volume", kVolume, kCall, kCall},
        {"music replaces music", kMusic, kMusic, kMusic},
        {"battery replaces volume at equal rank", kVolume, LiveActivity::battery(40, true),
            LiveActivity::battery(40, true)},
        {"volume replaces volume with the new level", kVolume, LiveActivity::volume(0.75f, true),
            LiveActivity::volume(0.75f, true)},
        {"an update under a file drop is ignored", kDrop, kUpdate, kDrop},
        {"a file drop replaces an update", kUpdate, kDrop, kDrop},
        {"a window snap replaces an update", kUpdate, kSnap, kSnap},
        {"a window snap under a call is ignored", kCall, kSnap, kCall},
        {"a file drop replaces a window snap", kSnap, kDrop, kDrop},
        {"music under an update is ignored", kUpdate, kMusic, kUpdate},
        {"a tour step replaces a call", kCall, LiveActivity::of(Kind::tutorial), LiveActivity::of(Kind::tutorial)},
    };
    for (const auto &c : cases) {
        // Without this the previous case would decide the next one: the first leaves a call up,
        // and the second starts with a volume peek that a call refuses.
        vm->dismissPeekForTesting();
        // The clock never moves in this loop, so the ten seconds cannot run out and only rank
        // decides what is shown.
        vm->showActivity(c.current, 10);
        vm->showActivity(c.next, 10);
        EXPECT_EQ(vm->status(), NotchStatus::peek) << c.name;
        EXPECT_EQ(vm->activity(), c.shown) << c.name;
    }
}

// The call is refused outright, not queued. It was raised through showActivity() alone, so no call
// is ringing in CallController and nothing brings the peek back after the close.
TEST_F(PeekPriority, NoPeekShowsOverTheOpenedPanelNorAfterItCloses)
{
    vm->open();
    vm->showActivity(kCall, 0);
    EXPECT_EQ(vm->status(), NotchStatus::opened);
    EXPECT_EQ(vm->activity(), LiveActivity::none());
    vm->close(0);
    advanceSeconds(10);
    EXPECT_EQ(vm->status(), NotchStatus::closed);
    EXPECT_EQ(vm->activity(), LiveActivity::none());
}

// Peek timing -----------------------------------------------------------------------------

class PeekTiming : public NotchViewModelFixture
{
};

// Each duration is checked on both sides of its end: the 1.4 s volume peek is still up at 1399 ms
// and gone at 1400 ms. Here the activity clears in the same step as the status, unlike after
// close(), where the content stays a little longer.
TEST_F(PeekTiming, EachPeekEndsAfterItsDuration)
{
    const struct
    {
        LiveActivity activity;
        double seconds;
    } cases[] = {{kVolume, 1.4}, {kMusic, 3}, {kDrop, 3}, {kSnap, 8}, {LiveActivity::battery(9, false), 3}};
    for (const auto &c : cases) {
        const std::string name = toString(c.activity.kind).toStdString();
        vm->showActivity(c.activity, c.seconds);
        clock().advance(qint64(c.seconds * 1000) - 1);
        EXPECT_EQ(vm->status(), NotchStatus::peek) << name;
        clock().advance(1);
        EXPECT_EQ(vm->status(), NotchStatus::closed) << name;
        EXPECT_EQ(vm->activity(), LiveActivity::none()) << name;
    }
}

// The one second passed in is ignored for these four kinds, so an hour later the peek still
// stands. They end only through an explicit dismissal, a close or a replacement.
TEST_F(PeekTiming, StickyPeeksHaveNoDismissTimer)
{
    for (Kind kind : {Kind::call, Kind::update, Kind::hello, Kind::tutorial}) {
        // The loop starts with a call, which outranks the update of the next pass and would refuse
        // it if it were still up.
        vm->dismissPeekForTesting();
        vm->showActivity(of(kind), 1);
        EXPECT_TRUE(vm->hasStickyPeek());
        advanceSeconds(3600);
        EXPECT_EQ(vm->activity(), of(kind)) << toString(kind).toStdString();
    }
    // Stickiness belongs to the activity on show: once the call is dismissed, a window snap with a
    // duration must not inherit it.
    vm->showActivity(kCall, 0);
    vm->dismissPeekForTesting();
    vm->showActivity(kSnap, 8);
    EXPECT_FALSE(vm->hasStickyPeek());
}

// The second peek starts at 2 s and so ends at 5 s. At 4.9 s it is still up, although the first
// timer would have closed it at 3 s.
TEST_F(PeekTiming, AReplacingPeekRestartsTheTimerFromItsFullDuration)
{
    vm->showActivity(kMusic, 3);
    advanceSeconds(2);
    vm->showActivity(kMusic, 3);
    advanceSeconds(2.9);
    EXPECT_EQ(vm->status(), NotchStatus::peek);
    advanceSeconds(0.1);
    EXPECT_EQ(vm->status(), NotchStatus::closed);
}

// The volume peek is refused at 2 s, and the drop still ends at 3 s. Had the refusal restarted the
// timer with 1.4 s, the peek would have lasted until 3.4 s and the last check would fail.
TEST_F(PeekTiming, ARefusedPeekKeepsTheCurrentTimer)
{
    vm->showActivity(kDrop, 3);
    advanceSeconds(2);
    vm->showActivity(kVolume, 1.4);
    advanceSeconds(1);
    EXPECT_EQ(vm->status(), NotchStatus::closed);
}

// Replacing a shown peek with another must not ask for a second refresh, so two calls give a count
// of one. When the last peek times out, progress is no longer needed and the media controller can
// stop ticking.
TEST_F(PeekTiming, PeeksTickThePlayingPositionOnlyWhileShown)
{
    int refreshes = 0;
    QObject::connect(&MediaController::shared(), &MediaController::positionRefreshRequested, [&] { ++refreshes; });
    vm->showActivity(kVolume, 1);
    vm->showActivity(kVolume, 1);
    EXPECT_TRUE(MediaController::shared().needsProgress());
    EXPECT_EQ(refreshes, 1);
    advanceSeconds(1);
    EXPECT_FALSE(MediaController::shared().needsProgress());
}

// Hover, opening and closing --------------------------------------------------------------

class Opening : public NotchViewModelFixture
{
};

// With a delay of 0.3 s the notch is closed at 299 ms and opened at 300 ms. A delay of zero still
// goes through the scheduler, so it opens only once due work runs.
TEST_F(Opening, HoverOpensAfterTheHoverDelay)
{
    const struct
    {
        double delay;
        qint64 opensAtMs;
    } cases[] = {{0.3, 300}, {1.0, 1000}, {0, 0}};
    for (const auto &c : cases) {
        settings().setHoverDelay(c.delay);
        // Brings the panel opened by the previous case back to closed, with a second for the close
        // to finish, before the next delay is measured.
        vm->close(0);
        advanceSeconds(1);
        const qint64 start = clock().nowMs();
        vm->openAfterHoverDelay();
        // A zero delay has no moment before it, and stepping to minus one millisecond would make
        // no sense.
        if (c.opensAtMs > 0) {
            clock().advance(c.opensAtMs - 1);
            EXPECT_EQ(vm->status(), NotchStatus::closed) << c.delay;
        }
        // Advances by whatever is left until the opening time: 1 ms after the early check, or 0 ms
        // for the zero delay, which only runs what is already due.
        clock().advance(start + c.opensAtMs - clock().nowMs());
        EXPECT_EQ(vm->status(), NotchStatus::opened) << c.delay;
    }
}

// Uses the default delay of 300 ms. The second hover at 200 ms moves the opening to 500 ms, so the
// notch is still closed at 499 ms, well past the 300 ms at which the first hover alone would have
// opened it.
TEST_F(Opening, AnotherHoverRestartsTheDelayAndLeavingCancelsIt)
{
    vm->openAfterHoverDelay();
    clock().advance(200);
    vm->openAfterHoverDelay();
    clock().advance(299);
    EXPECT_EQ(vm->status(), NotchStatus::closed);
    clock().advance(1);
    EXPECT_EQ(vm->status(), NotchStatus::opened);

    vm->close(0);
    clock().advance(1000);
    vm->openAfterHoverDelay();
    clock().advance(200);
    // Arrives at 200 ms, before the hover would open the panel at 300 ms; the pending opening is
    // dropped, not merely followed by a close.
    vm->close(0.1); // the pointer left
    clock().advance(5000);
    EXPECT_EQ(vm->status(), NotchStatus::closed);
}

TEST_F(Opening, LeavingAPeekThatStaysCancelsTheHoverOpen)
{
    // A call peek whose call no longer waits for an answer (answered here a moment ago).
    vm->showActivity(kCall, 1);
    // The pointer leaves 100 ms before the opening is due. The call peek is sticky and stays, so
    // leaving has to cancel the pending opening by itself, without a close to do it.
    vm->setHovering(true);
    vm->openAfterHoverDelay();
    clock().advance(200);
    vm->setHovering(false);
    advanceSeconds(5);
    EXPECT_EQ(vm->status(), NotchStatus::peek);
}

// Two separate reasons to refuse: the setting, and an artwork preview that holds the music peek
// under a resting pointer.
TEST_F(Opening, HoverNeverOpensWhenSwitchedOffOrResting)
{
    settings().setOpenOnHover(false);
    vm->openAfterHoverDelay();
    advanceSeconds(5);
    EXPECT_EQ(vm->status(), NotchStatus::closed);

    settings().setOpenOnHover(true);
    // The preview does nothing while no track is set, and the hover would then open the panel as
    // usual.
    MediaController::shared().setTrack(track("Song"));
    vm->beginArtworkPreview();
    vm->openAfterHoverDelay();
    advanceSeconds(5);
    EXPECT_EQ(vm->status(), NotchStatus::peek);
}

// The status changes at 350 ms and the content goes 250 ms later, at 600 ms. Clearing both
// together would empty the shape while it is still shrinking.
TEST_F(Opening, LeavingClosesAfterItsDelayAndClearsTheActivityLater)
{
    vm->showActivity(kMusic, 10);
    vm->close(0.35);
    clock().advance(349);
    EXPECT_EQ(vm->status(), NotchStatus::peek);
    clock().advance(1);
    EXPECT_EQ(vm->status(), NotchStatus::closed);
    // The peek's content stays while the shape shrinks.
    EXPECT_EQ(vm->activity(), kMusic);
    clock().advance(250);
    EXPECT_EQ(vm->activity(), LiveActivity::none());
}

// The hover comes 100 ms into the 250 ms wait that would clear the activity. The activity must be
// gone in that same turn; if the hover only replaced the wait, the old music content would be left
// behind.
TEST_F(Opening, AHoverDuringTheLastWaitOfACloseStillClearsTheActivity)
{
    vm->showActivity(kMusic, 10);
    vm->close(0);
    clock().runDue();
    clock().advance(100);
    vm->openAfterHoverDelay();
    clock().runDue();
    EXPECT_EQ(vm->activity(), LiveActivity::none());
}

// The log stands in for counting transitions: switching from tray to nook while opened changes the
// tab but writes no second "opened" line, and closing a closed notch writes nothing.
TEST_F(Opening, AnOpenPanelOnlyChangesItsTab)
{
    Debug::setEnabledForTesting(true);
    QStringList lines;
    Log::setSink([&](Log::Level, const QString &line) { lines << line; });

    vm->open(NotchTab::tray);
    vm->open(NotchTab::nook);
    EXPECT_EQ(vm->tab(), NotchTab::nook);
    vm->close(0);
    clock().runDue();
    vm->close(0); // already closed: no second line
    clock().runDue();

    // The sink captures the local list by reference, so it is removed before the list goes out of
    // scope.
    Log::setSink({});
    Debug::setEnabledForTesting(false);
    EXPECT_EQ(lines, (QStringList {"Quillbeam: opened (tray)", "Quillbeam: closed"}));
}

// The tap belongs to the change from closed to opened, so switching tabs adds none. The list of
// taps is cumulative: it still holds one entry after the opening with feedback switched off.
TEST_F(Opening, OpeningTapsOnceWhenHapticFeedbackIsOn)
{
    vm->open();
    vm->open(NotchTab::tray);
    EXPECT_EQ(haptics->tapsAtMs.size(), 1);
    vm->close(0);
    clock().runDue();
    settings().setHapticFeedback(false);
    vm->open();
    EXPECT_EQ(haptics->tapsAtMs.size(), 1);
}

// The drop flag is cleared by the close turn itself, so it does not carry over to the closed
// notch.
TEST_F(Opening, ClosingClearsADropTarget)
{
    vm->setDropTarget(true);
    vm->close(0);
    clock().runDue();
    EXPECT_FALSE(vm->isDropTarget());
    EXPECT_EQ(vm->status(), NotchStatus::closed);
}

// An offer has an answer that closing can give, so close() replies with dismiss and the flow goes
// idle. A download goes on in the background: closing its peek neither replies nor changes its
// state.
TEST_F(Opening, ClosingAnUpdateOfferDismissesItButNotADownload)
{
    QList<UpdateFlow::Choice> replies;
    UpdateFlow &flow = UpdateFlow::shared();
    flow.setPendingReply([&](UpdateFlow::Choice choice) { replies << choice; });
    flow.setState(UpdateState::available("2.0", {}, {}));
    ASSERT_EQ(vm->activity(), kUpdate);
    vm->close(0);
    // Read before the clock runs: the reply is sent within close() itself, not when the scheduled
    // close takes effect.
    EXPECT_EQ(replies, QList<UpdateFlow::Choice> {UpdateFlow::Choice::dismiss});
    EXPECT_EQ(flow.state(), UpdateState::of(UpdateState::Kind::idle));

    flow.setPendingReply([&](UpdateFlow::Choice choice) { replies << choice; });
    flow.setState(UpdateState::downloading(0.4));
    // Lets the close from the first half finish, so that it cannot take away the download's peek
    // later.
    clock().runDue();
    ASSERT_EQ(vm->activity(), kUpdate);
    vm->close(0);
    EXPECT_EQ(replies.size(), 1);
    EXPECT_EQ(flow.state(), UpdateState::downloading(0.4));
}

// Covers what answer() does with and without a waiting reply. Choosing install keeps the ready
// state, and skipping an offer returns to idle. Without a reply an offer stays as it was, while a
// failure is cleared, since dismissing it needs nobody to be told.
TEST_F(Opening, AnUpdateAnswerReachesItsReplyOnce)
{
    using Choice = UpdateFlow::Choice;
    UpdateFlow &flow = UpdateFlow::shared();
    QList<Choice> replies;
    const auto record = [&](Choice choice) { replies << choice; };
    const struct
    {
        UpdateState state;
        bool awaiting;
        Choice choice;
        UpdateState after;
    } cases[] = {
        {UpdateState::readyToInstall("2.0"), true, Choice::install, UpdateState::readyToInstall("2.0")},
        {UpdateState::available("2.0", {}, {}), true, Choice::skip, UpdateState::of(UpdateState::Kind::idle)},
        {UpdateState::available("2.0", {}, {}), false, Choice::dismiss, UpdateState::available("2.0", {}, {})},
        {UpdateState::failed("offline"), false, Choice::dismiss, UpdateState::of(UpdateState::Kind::idle)},
    };
    for (const auto &c : cases) {
        replies.clear();
        flow.setState(c.state);
        if (c.awaiting)
            flow.setPendingReply(record);
        // The first call uses up the reply, so the second must neither send it again nor change
        // the state further.
        flow.answer(c.choice);
        flow.answer(c.choice);
        EXPECT_EQ(replies.size(), c.awaiting ? 1 : 0);
        EXPECT_EQ(flow.state(), c.after);
    }
}

// First-run tour --------------------------------------------------------------------------

class TourOwnership : public NotchViewModelFixture
{
};

// The tour begins with a hello peek even when it starts at a tutorial step, and it stores its
// position at once: tutorial(1) has code 2. While it runs, a call peek and an opening are both
// refused, and only the tour's own kinds get through.
TEST_F(TourOwnership, WhileTheTourRunsOnlyItsPeeksShowAndNothingOpens)
{
    OnboardingFlow &flow = OnboardingFlow::shared();
    flow.begin(*vm, Step::tutorial(1), false, 3);
    ASSERT_TRUE(flow.isRunning());
    EXPECT_EQ(vm->activity(), of(Kind::hello));
    EXPECT_EQ(settings().onboardingStep(), 2);

    vm->showActivity(kCall, 0);
    vm->showActivity(of(Kind::tutorial), 0);
    EXPECT_EQ(vm->activity(), of(Kind::tutorial));
    vm->open(NotchTab::nook);
    EXPECT_EQ(vm->status(), NotchStatus::peek);

    // Closing suspends the tour; the step stays stored.
    vm->close(0);
    // The tour stops inside close(), before the scheduled close runs.
    EXPECT_FALSE(flow.isRunning());
    clock().runDue();
    // This opening is not marked explicit, so it opens the panel and does not resume the suspended
    // tour.
    vm->open(NotchTab::nook);
    EXPECT_EQ(vm->status(), NotchStatus::opened);
}

// The second argument marks the opening as explicit. Stored code 4 stands for the widgets step, so
// the tour resumes there and shows its peek in place of the panel.
TEST_F(TourOwnership, AnExplicitOpeningResumesAnUnfinishedTour)
{
    settings().setOnboardingStep(4);
    vm->open(NotchTab::nook, true);
    EXPECT_EQ(vm->status(), NotchStatus::peek);
    EXPECT_TRUE(OnboardingFlow::shared().isRunning());
    EXPECT_EQ(OnboardingFlow::shared().step(), Step::of(Step::Kind::widgets));

    // Once the tour was seen, the same opening opens.
    vm->dismissPeekForTesting();
    // The stored step is no longer consulted once this is set, so an old code cannot bring the
    // tour back.
    settings().setHasSeenWelcome(true);
    vm->open(NotchTab::nook, true);
    EXPECT_EQ(vm->status(), NotchStatus::opened);
}

// The tour shows in a peek, and no peek shows over an opened panel. begin() therefore closes the
// panel and tries again 400 ms later: at 399 ms the notch is closed and no tour runs, at 400 ms it
// does. The standalone flag has to survive the retry.
TEST_F(TourOwnership, BeginningOnAnOpenPanelClosesItAndRetries)
{
    vm->open();
    OnboardingFlow::shared().begin(*vm, Step::of(Step::Kind::permissions), true, 3);
    EXPECT_FALSE(OnboardingFlow::shared().isRunning());
    clock().advance(399);
    EXPECT_EQ(vm->status(), NotchStatus::closed);
    EXPECT_FALSE(OnboardingFlow::shared().isRunning());
    clock().advance(1);
    EXPECT_TRUE(OnboardingFlow::shared().isRunning());
    EXPECT_TRUE(OnboardingFlow::shared().isStandaloneChecklist());
    EXPECT_EQ(vm->status(), NotchStatus::peek);
}

// Codes below 0 become hello and codes above 6 become done, so a stored value out of range still
// gives a usable step. The second check goes from step to code and back; for 99 it tests the code
// of the clamped step.
TEST_F(TourOwnership, StepCodesRoundTripAndClamp)
{
    const struct
    {
        qint64 code;
        Step step;
    } cases[] = {
        {-5, Step::of(Step::Kind::hello)},
        {0, Step::of(Step::Kind::hello)},
        {1, Step::tutorial(0)},
        {3, Step::tutorial(2)},
        {4, Step::of(Step::Kind::widgets)},
        {5, Step::of(Step::Kind::permissions)},
        {6, Step::of(Step::Kind::done)},
        {99, Step::of(Step::Kind::done)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Step::fromStored(c.code), c.step) << c.code;
        EXPECT_EQ(Step::fromStored(c.step.stored()), c.step) << c.code;
    }
}

// Controller events -----------------------------------------------------------------------

class ControllerPeeks : public NotchViewModelFixture
{
};

// The accessor returns the handler that the view model installed, and the second pair of
// parentheses calls it, as the controller would on a real change. The duration is read from the
// settings, so the music peek ends after 2 s.
TEST_F(ControllerPeeks, TrackChangesAndAddedFilesPeekForTheActivityDuration)
{
    settings().setActivityDuration(2);
    MediaController::shared().onTrackChange()();
    EXPECT_EQ(vm->activity(), kMusic);
    advanceSeconds(2);
    EXPECT_EQ(vm->status(), NotchStatus::closed);

    TrayController::shared().onItemsAdded()(4);
    EXPECT_EQ(vm->activity(), LiveActivity::fileDrop(4));
    // Removes the file peek, so that the final closed status shows that both switched-off events
    // were ignored.
    vm->dismissPeekForTesting();

    settings().setMusicLiveActivity(false);
    settings().setFileDropLiveActivity(false);
    MediaController::shared().onTrackChange()();
    TrayController::shared().onItemsAdded()(1);
    EXPECT_EQ(vm->status(), NotchStatus::closed);
}

// The handler is told only whether power is connected; the level comes from the monitor, which is
// why the percentage is set before the event. The glimpse lasts 5 s and is separate from the
// battery peek: each can show without the other.
TEST_F(ControllerPeeks, PluggingInShowsAChargingGlimpseAndABatteryPeek)
{
    BatteryMonitor &battery = BatteryMonitor::shared();
    battery.setPercentage(64);
    battery.onPowerSourceChange()(true);
    EXPECT_TRUE(vm->showsChargingGlimpse());
    EXPECT_EQ(vm->activity(), LiveActivity::battery(64, true));
    advanceSeconds(4.9);
    EXPECT_TRUE(vm->showsChargingGlimpse());
    advanceSeconds(0.1);
    EXPECT_FALSE(vm->showsChargingGlimpse());

    // Unplugging ends a glimpse at once.
    battery.onPowerSourceChange()(true);
    battery.onPowerSourceChange()(false);
    EXPECT_FALSE(vm->showsChargingGlimpse());
    EXPECT_EQ(vm->activity(), LiveActivity::battery(64, false));

    // Without the indicator there is no glimpse, but still a peek.
    settings().setShowBatteryIndicator(false);
    battery.onPowerSourceChange()(true);
    EXPECT_FALSE(vm->showsChargingGlimpse());
    EXPECT_EQ(vm->activity(), LiveActivity::battery(64, true));
}

// The fake only holds the state of the call; the controller notices a change on its next poll.
// That is why both the start and the end of the ringing need 2 s before the notch reacts.
TEST_F(ControllerPeeks, ARingingCallPeeksUntilItEnds)
{
    CallController::shared().start();
    calls->ringing = ringing("Ada");
    advanceSeconds(2); // the controller's poll
    EXPECT_EQ(vm->activity(), kCall);
    advanceSeconds(60);
    EXPECT_EQ(vm->status(), NotchStatus::peek);
    calls->ringing.reset();
    advanceSeconds(2);
    EXPECT_EQ(vm->status(), NotchStatus::closed);
}

// A check in progress gives a sticky peek, so only the return to idle takes it away.
TEST_F(ControllerPeeks, UpdateStatesPeekAndIdleCloses)
{
    UpdateFlow::shared().setState(UpdateState::of(UpdateState::Kind::checking));
    EXPECT_EQ(vm->activity(), kUpdate);
    EXPECT_TRUE(vm->hasStickyPeek());
    UpdateFlow::shared().setState(UpdateState::of(UpdateState::Kind::idle));
    clock().runDue();
    EXPECT_EQ(vm->status(), NotchStatus::closed);

    // A panel made while an update is on offer shows it at once.
    UpdateFlow::shared().setState(UpdateState::available("2.0", {}, {}));
    // No state change happens after this view model is built, so it has to read the current update
    // state in its constructor.
    NotchViewModel late(kGeometry);
    EXPECT_EQ(late.activity(), kUpdate);
}

// Separates peeks that wait for an answer from those that are merely sticky. The first kind
// refuses to open on hover and returns after the panel closes; the second does neither. Each case
// supplies its own way to raise and end the peek, so that one loop covers calls and updates alike.
TEST_F(ControllerPeeks, APeekWaitingForAnAnswerStaysUnderThePointerAndOutlastsTheNook)
{
    CallController::shared().start();
    UpdateFlow &flow = UpdateFlow::shared();
    const struct
    {
        const char *name;
        std::function<void()> raise;
        std::function<void()> end;
        LiveActivity peek;
    } cases[] = {
        {"a ringing call", [&] { calls->ringing = ringing("Ada"); },
            [&] {
                calls->ringing.reset();
                advanceSeconds(2);
            },
            kCall},
        {"an update on offer", [&] { flow.setState(UpdateState::available("2.0", {}, {})); },
            [&] { flow.setState(UpdateState::of(UpdateState::Kind::idle)); }, kUpdate},
        {"an update ready to install", [&] { flow.setState(UpdateState::readyToInstall("2.0")); },
            [&] { flow.setState(UpdateState::of(UpdateState::Kind::idle)); }, kUpdate},
        // Its Cancel button.
        {"a download", [&] { flow.setState(UpdateState::downloading(0.5)); },
            [&] { flow.setState(UpdateState::of(UpdateState::Kind::idle)); }, kUpdate},
        // Its Dismiss and Try Again buttons.
        {"a failed update", [&] { flow.setState(UpdateState::failed("No network.")); },
            [&] { flow.setState(UpdateState::of(UpdateState::Kind::idle)); }, kUpdate},
    };
    for (const auto &c : cases) {
        // Raised while the Nook is open: nothing shows until it closes, then the peek does.
        vm->open();
        // Peeks are refused while the panel is opened, so the one seen after the close must come
        // from the controller's current state and not from this event.
        c.raise();
        advanceSeconds(2);
        EXPECT_EQ(vm->status(), NotchStatus::opened) << c.name;
        vm->close(0);
        advanceSeconds(1);
        EXPECT_EQ(vm->status(), NotchStatus::peek) << c.name;
        EXPECT_EQ(vm->activity(), c.peek) << c.name;
        EXPECT_TRUE(vm->peekAwaitsAnswer()) << c.name;

        // The pointer resting on it does not open the Nook over its buttons.
        vm->openAfterHoverDelay();
        advanceSeconds(2);
        EXPECT_EQ(vm->status(), NotchStatus::peek) << c.name;
        EXPECT_EQ(vm->activity(), c.peek) << c.name;

        // Ends the cause and lets the close run, so that the next case starts from a closed notch.
        c.end();
        clock().runDue();
        advanceSeconds(1);
        EXPECT_EQ(vm->status(), NotchStatus::closed) << c.name;
    }

    // A call the user pressed a button on waits no more, even when no service took the press.
    calls->ringing = ringing("Bea");
    advanceSeconds(2);
    EXPECT_TRUE(vm->peekAwaitsAnswer());
    vm->open();
    // With nothing understood, the fake accepts no button press and act() returns false. The press
    // still counts as the user's answer, so the peek must not return although the call is still
    // ringing.
    calls->understood.clear();
    EXPECT_FALSE(CallController::shared().act({QStringLiteral("answerCall:")}));
    vm->close(0);
    advanceSeconds(1);
    EXPECT_EQ(vm->status(), NotchStatus::closed);
    calls->ringing.reset();
    advanceSeconds(2);

    // Peeks without a button keep the hover rule, and do not come back after the Nook.
    for (const UpdateState &state : {UpdateState::of(UpdateState::Kind::checking), UpdateState::extracting(0.5),
             UpdateState::of(UpdateState::Kind::installing)}) {
        flow.setState(state);
        EXPECT_EQ(vm->activity(), kUpdate);
        vm->openAfterHoverDelay();
        advanceSeconds(1);
        EXPECT_EQ(vm->status(), NotchStatus::opened);
        vm->close(0);
        advanceSeconds(1);
        EXPECT_EQ(vm->status(), NotchStatus::closed);
        flow.setState(UpdateState::of(UpdateState::Kind::idle));
    }
}

// The pointer landing on the peek as its call is answered or its update ends, and leaving
// before the hover delay: the peek with nothing left to show goes all the same.
TEST_F(ControllerPeeks, APeekWhoseAnswerCameAsThePointerLandedClosesWhenThePointerLeaves)
{
    CallController::shared().start();
    UpdateFlow &flow = UpdateFlow::shared();
    const struct
    {
        const char *name;
        std::function<void()> raise;
        std::function<void()> end;
    } cases[] = {
        {"an answered call",
            [&] {
                calls->ringing = ringing("Ada");
                advanceSeconds(2);
            },
            [&] {
                EXPECT_TRUE(CallController::shared().act({QStringLiteral("answerCall:")}));
                calls->answerAction();
            }},
        {"an update that ended", [&] { flow.setState(UpdateState::available("2.0", {}, {})); },
            [&] { flow.setState(UpdateState::of(UpdateState::Kind::idle)); }},
    };
    for (const auto &c : cases) {
        c.raise();
        ASSERT_EQ(vm->status(), NotchStatus::peek) << c.name;
        // No clock step may come between this and the hover below; otherwise the close would run
        // first and the case would test nothing.
        c.end();
        // Within the same turn, before any close could run: the pointer lands, then leaves.
        vm->setHovering(true);
        vm->openAfterHoverDelay();
        clock().advance(100);
        vm->setHovering(false);
        advanceSeconds(2);
        EXPECT_EQ(vm->status(), NotchStatus::closed) << c.name;
        EXPECT_FALSE(vm->hasStickyPeek()) << c.name;
        // The answered call may still ring in the fake, and its peek would outrank the update peek
        // of the next case.
        calls->ringing.reset();
        advanceSeconds(2);
    }
}

// A failure clears itself after kFailedSeconds, counted from when its peek appears and not from
// when it happened. Otherwise one that came under an opened panel would be gone before anybody
// could read it.
TEST_F(ControllerPeeks, AFailureGetsItsWholeTimeFromWhenItIsShown)
{
    UpdateFlow &flow = UpdateFlow::shared();
    const UpdateState failed = UpdateState::failed("No network.");
    // Advances first and then checks that the peek, its kind and the failure behind it are all
    // still in place, so a peek left over from a cleared failure does not pass.
    const auto shownFor = [&](double seconds) {
        advanceSeconds(seconds);
        return vm->status() == NotchStatus::peek && vm->activity() == kUpdate && flow.state() == failed;
    };

    // Shown at once: it clears itself after its time.
    flow.failure("No network.");
    EXPECT_TRUE(shownFor(UpdateFlow::kFailedSeconds - 0.5));
    advanceSeconds(0.5);
    EXPECT_EQ(flow.state().kind, UpdateState::Kind::idle);
    advanceSeconds(1);
    EXPECT_EQ(vm->status(), NotchStatus::closed);

    // Came while the Nook stayed open far longer: shown when it closes, for its whole time.
    vm->open();
    flow.failure("No network.");
    advanceSeconds(4 * UpdateFlow::kFailedSeconds);
    EXPECT_EQ(vm->status(), NotchStatus::opened);
    EXPECT_EQ(flow.state(), failed);
    vm->close(0);
    EXPECT_TRUE(shownFor(1));
    // Together with the second above, this reaches half a second before the full time, and the
    // next step goes half a second past it. The slack covers the short gap between close() and the
    // peek appearing.
    EXPECT_TRUE(shownFor(UpdateFlow::kFailedSeconds - 1.5));
    advanceSeconds(1);
    EXPECT_EQ(flow.state().kind, UpdateState::Kind::idle);
    advanceSeconds(1);
    EXPECT_EQ(vm->status(), NotchStatus::closed);
}

// A ringing call takes the notch from an update that waits for the user; when the call peek
// goes (answered, declined or ended) the update is back, and a failure that came meanwhile gets
// its whole time from then.
TEST_F(ControllerPeeks, AnUpdateWaitingUnderACallPeekComesBackWhenTheCallPeekCloses)
{
    CallController::shared().start();
    UpdateFlow &flow = UpdateFlow::shared();
    const UpdateState offer = UpdateState::available("2.0", {}, {});
    const struct
    {
        const char *name;
        std::function<void()> endCall;
    } ends[] = {
        {"answered",
            [&] {
                EXPECT_TRUE(CallController::shared().act({QStringLiteral("answerCall:")}));
                calls->answerAction();
            }},
        {"ended by the caller", [&] { calls->ringing.reset(); }},
    };
    for (const auto &end : ends) {
        // Makes a new offer on each pass, because the dismissal at the end of the loop uses up the
        // previous one.
        flow.found("2.0", {}, std::nullopt, false, [](UpdateFlow::Choice) {});
        ASSERT_EQ(vm->activity(), kUpdate) << end.name;
        calls->ringing = ringing("Ada");
        advanceSeconds(2);
        ASSERT_EQ(vm->activity(), kCall) << end.name;
        EXPECT_EQ(flow.state(), offer) << end.name << ": the offer stands under the call";
        end.endCall();
        advanceSeconds(3); // the poll, then the call peek's close
        EXPECT_EQ(vm->status(), NotchStatus::peek) << end.name;
        EXPECT_EQ(vm->activity(), kUpdate) << end.name;
        EXPECT_EQ(flow.state(), offer) << end.name;
        flow.answer(UpdateFlow::Choice::dismiss);
        // Needed after the answered case, where nothing has cleared the ringing call in the fake;
        // the next pass has to start without it.
        calls->ringing.reset();
        advanceSeconds(2);
        ASSERT_EQ(vm->status(), NotchStatus::closed) << end.name;
    }

    // A failure that arrives while the call rings, for far longer than its own time.
    calls->ringing = ringing("Bea");
    advanceSeconds(2);
    flow.failure("No network.");
    EXPECT_EQ(vm->activity(), kCall);
    // Four times the failure's own time passes under the call peek, and the failure must still be
    // there, because its time has not begun.
    advanceSeconds(4 * UpdateFlow::kFailedSeconds);
    EXPECT_EQ(flow.state(), UpdateState::failed("No network.")) << "not cleared unseen";
    calls->ringing.reset();
    advanceSeconds(3); // the poll, then the call peek's close
    EXPECT_EQ(vm->status(), NotchStatus::peek);
    EXPECT_EQ(vm->activity(), kUpdate);
    // Measured from the end of the ringing, the failure still stands at kFailedSeconds + 1.5 and
    // is gone at kFailedSeconds + 2.5. So its peek must have come back between 1.5 and 2.5 s after
    // the call ended, which leaves room for the poll and the close.
    advanceSeconds(UpdateFlow::kFailedSeconds - 1.5);
    EXPECT_EQ(flow.state(), UpdateState::failed("No network.")) << "its whole time from when it is shown";
    advanceSeconds(1);
    EXPECT_EQ(flow.state().kind, UpdateState::Kind::idle);
    advanceSeconds(1);
    EXPECT_EQ(vm->status(), NotchStatus::closed);

    // A call peek closed without an answer stays closed; an update without buttons stays away.
    flow.setState(UpdateState::of(UpdateState::Kind::checking));
    calls->ringing = ringing("Cy");
    advanceSeconds(2);
    // The call is still ringing here. Closing its own peek counts as putting it away, unlike
    // opening the panel over it, and the check underneath has no button that would bring its peek
    // back.
    vm->close(0);
    advanceSeconds(1);
    EXPECT_EQ(vm->status(), NotchStatus::closed);
}

// The controller holds one track-change handler, so the view model built later replaces the
// handler of the first, which then stays closed.
TEST_F(ControllerPeeks, OnlyThePanelMadeLastTakesTheSingleSlotPeeks)
{
    NotchViewModel second(kGeometry);
    MediaController::shared().onTrackChange()();
    EXPECT_EQ(vm->status(), NotchStatus::closed);
    EXPECT_EQ(second.activity(), kMusic);
}

// Artwork preview -------------------------------------------------------------------------

class ArtworkPreview : public NotchViewModelFixture
{
};

// A music peek normally times out, but the preview holds it for as long as the pointer rests.
// Leaving starts a grace time of 150 ms: coming back after 100 ms cancels the close, so the peek
// is still up 300 ms after the first leave.
TEST_F(ArtworkPreview, HoldsTheMusicPeekUntilThePointerLeaves)
{
    vm->beginArtworkPreview();
    EXPECT_EQ(vm->status(), NotchStatus::closed); // nothing playing

    MediaController::shared().setTrack(track("Song"));
    vm->beginArtworkPreview();
    EXPECT_EQ(vm->activity(), kMusic);
    advanceSeconds(60);
    EXPECT_EQ(vm->status(), NotchStatus::peek);

    vm->endArtworkPreview();
    clock().advance(100);
    vm->beginArtworkPreview(); // back within the grace time
    clock().advance(200);
    EXPECT_EQ(vm->status(), NotchStatus::peek);

    vm->endArtworkPreview();
    // The second leave runs its full course: still up at 149 ms, closed at 150 ms, and the
    // activity is cleared in the same step.
    clock().advance(149);
    EXPECT_EQ(vm->status(), NotchStatus::peek);
    clock().advance(1);
    EXPECT_EQ(vm->status(), NotchStatus::closed);
    EXPECT_EQ(vm->activity(), LiveActivity::none());
}

// Takeovers -------------------------------------------------------------------------------

class Takeovers : public NotchViewModelFixture
{
};

// A closed notch ignores the request and does not remember it. Closing the panel drops the
// takeover as well, so the next opening starts on the ordinary content.
TEST_F(Takeovers, OnlyAnOpenPanelTakesOneAndClosingEndsIt)
{
    vm->openTakeover(NotchViewModel::Takeover::sports);
    EXPECT_EQ(vm->nookTakeover(), std::nullopt);

    vm->open();
    vm->openTakeover(NotchViewModel::Takeover::sports);
    // Outside a change the animation is back at its default; the test below reads it from within
    // the signals, where it is set.
    EXPECT_EQ(vm->animation(), NotchAnimation {});
    EXPECT_EQ(vm->nookTakeover(), NotchViewModel::Takeover::sports);
    vm->close(0);
    clock().runDue();
    EXPECT_EQ(vm->nookTakeover(), std::nullopt);
    vm->open();
    EXPECT_EQ(vm->nookTakeover(), std::nullopt);

    vm->openTakeover(NotchViewModel::Takeover::music);
    vm->closeTakeover();
    EXPECT_EQ(vm->nookTakeover(), std::nullopt);
}

// The animation is readable only while the change is being signalled, so the slots have to read it
// themselves. The opening gives the spring and the takeover the ease, one entry each.
TEST_F(Takeovers, ChangesCarryTheirAnimation)
{
    QList<NotchAnimation> seen;
    QObject::connect(vm.get(), &NotchViewModel::statusChanged, [&] { seen << vm->animation(); });
    QObject::connect(vm.get(), &NotchViewModel::nookTakeoverChanged, [&] { seen << vm->animation(); });
    vm->open();
    vm->openTakeover(NotchViewModel::Takeover::stocks);
    EXPECT_EQ(seen, (QList<NotchAnimation> {NotchAnimation::springy(0.32, 0.8), NotchAnimation::easeInOut(0.2)}));
}

// The height is the smaller of the dashboard's own height below the notch and the screen height
// less the gap. Music needs notch + 219, which fits a 300 pt screen but is cut on one of 200 pt;
// stocks needs notch + 300 and is already cut at 300 pt.
TEST_F(Takeovers, ADashboardFitsAScreenTooLowForItAndLeavesRoomBelowIt)
{
    using Takeover = NotchViewModel::Takeover;
    const qreal notch = vm->geometry().notchHeight;
    const struct
    {
        Takeover takeover;
        qreal screenHeight;
        qreal height; // of the opened panel's content
    } cases[] = {
        {Takeover::stocks, 900, notch + 300},
        {Takeover::stocks, 300, 300 - NotchViewModel::kDashboardScreenGapPt},
        {Takeover::weather, 300, 300 - NotchViewModel::kDashboardScreenGapPt},
        {Takeover::music, 300, notch + 219},
        {Takeover::music, 200, 200 - NotchViewModel::kDashboardScreenGapPt},
    };
    vm->open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.screenHeight);
        vm->setScreenHeight(c.screenHeight);
        vm->openTakeover(c.takeover);
        EXPECT_EQ(vm->contentSize(NotchStatus::opened).height(), c.height);
    }
}

// Each dashboard is tied to one section. Switching off an unrelated section must leave it alone,
// and switching off its own closes the dashboard within the setter, without a clock step, while
// the panel stays opened.
TEST_F(Takeovers, SwitchingADashboardsSectionOffClosesItAndAnotherSectionDoesNot)
{
    using Takeover = NotchViewModel::Takeover;
    const struct
    {
        Takeover takeover;
        NookSection own;
        NookSection other;
    } cases[] = {
        {Takeover::weather, NookSection::weather, NookSection::clipboard},
        {Takeover::stocks, NookSection::stocks, NookSection::weather},
        {Takeover::sports, NookSection::sports, NookSection::stocks},
        {Takeover::music, NookSection::music, NookSection::sports},
    };
    Settings &settings = Settings::shared();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.own.rawValue().toStdString());
        // Both sections are switched on first, so that each later switch-off is a real change and
        // not a repeat of the current value.
        settings.setEnabled(true, c.own);
        settings.setEnabled(true, c.other);
        vm->open();
        vm->openTakeover(c.takeover);
        ASSERT_EQ(vm->nookTakeover(), c.takeover);
        settings.setEnabled(false, c.other);
        EXPECT_EQ(vm->nookTakeover(), c.takeover);
        settings.setEnabled(false, c.own);
        EXPECT_EQ(vm->nookTakeover(), std::nullopt);
        EXPECT_EQ(vm->status(), NotchStatus::opened) << "the Nook shows again";
        settings.setEnabled(true, c.own);
        settings.setEnabled(true, c.other);
    }
}

// Window snapping -------------------------------------------------------------------------

class WindowSnap : public NotchViewModelFixture
{
protected:
    // The two cells lie 4 pt apart: left covers x from 100 to 140 and right from 144 to 184, both
    // y from 40 to 70. The hit tests depend on this spacing, and the expected window frame on the
    // 1440 × 875 visible area.
    WindowSnap()
    {
        const QList<SnapZone> &zones = snapZones(SnapTemplate::splitScreen);
        left = {SnapTemplate::splitScreen, zones[0]};
        right = {SnapTemplate::splitScreen, zones[1]};
        vm->setSnapZoneFrames({{left, QRectF(100, 40, 40, 30)}, {right, QRectF(144, 40, 40, 30)}});
        vm->setScreenVisibleFrame(QRectF(0, 0, 1440, 875));
    }

    SnapZoneRef left, right;
};

// Each cell is widened by 2 pt on every side, so left reaches from 98 to 142 and right from 142 to
// 186. The two meet at exactly 142, and since the far edge is excluded, that point belongs to
// right alone.
TEST_F(WindowSnap, FindsTheCellUnderThePointerWithASmallMargin)
{
    const struct
    {
        QPointF point;
        std::optional<SnapZoneRef> zone;
    } cases[] = {
        {{120, 50}, left},
        {{98.5, 39}, left}, // within 2 pt outside
        {{97.5, 50}, std::nullopt},
        // Right and bottom edges belong to the next cell or to nothing.
        {{141.9, 50}, left},
        {{142, 50}, right},
        {{185.9, 50}, right},
        {{186, 50}, std::nullopt},
        {{150, 71.9}, right},
        {{150, 72}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vm->snapZone(c.point), c.zone) << c.point.x() << "," << c.point.y();
    // With no cells reported, a point that matched a moment ago finds nothing; no earlier frames
    // are remembered.
    vm->setSnapZoneFrames({});
    EXPECT_EQ(vm->snapZone(QPointF(120, 50)), std::nullopt);
}

TEST_F(WindowSnap, CommittingMovesTheWindowIntoTheZoneAndEndsThePeek)
{
    WindowSnapController &snapper = WindowSnapController::shared();
    QList<std::pair<WindowSnapController::WindowId, QRectF>> moves;
    QObject::connect(&snapper, &WindowSnapController::moveRequested,
        [&](WindowSnapController::WindowId window, const QRectF &frame) {
            moves.append({window, frame});
        });
    snapper.setDraggedWindow(0x4200007);
    settings().setSnapGap(10);
    vm->showActivity(kSnap, 3600);
    vm->setSnapHighlight(right);

    vm->endWindowSnap(true);
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0].first, 0x4200007u);
    // The right half starts at 720. The outer edges keep the whole gap of 10 and the inner edge
    // half of it, so x is 725, the width 1440 - 10 - 725 = 705 and the height 875 - 20 = 855.
    EXPECT_EQ(moves[0].second, QRectF(725, 10, 705, 855));
    EXPECT_TRUE(haptics->tapsAtMs.isEmpty()) << "not before the window is seen in place";
    clock().advance(0);
    EXPECT_EQ(haptics->tapsAtMs.size(), 1);
    EXPECT_EQ(vm->status(), NotchStatus::closed);
    EXPECT_EQ(vm->snapHighlight(), std::nullopt);
    // As with any close, the content stays for 250 ms while the shape shrinks, although the
    // highlight is already gone.
    EXPECT_EQ(vm->activity(), kSnap);
    clock().advance(250);
    EXPECT_EQ(vm->activity(), LiveActivity::none());
}

// Committing needs both a highlighted zone and a visible frame to compute the target from. If
// either is missing, the peek still ends, so that it does not hang around after the drag.
TEST_F(WindowSnap, NothingMovesWithoutAZoneOrBeforeThePanelIsPlaced)
{
    WindowSnapController::shared().setDraggedWindow(7);
    int moves = 0;
    QObject::connect(&WindowSnapController::shared(), &WindowSnapController::moveRequested, [&] { ++moves; });

    vm->showActivity(kSnap, 3600);
    vm->endWindowSnap(true); // no highlighted zone
    EXPECT_EQ(vm->status(), NotchStatus::closed);

    vm->showActivity(kSnap, 3600);
    vm->setSnapHighlight(left);
    // An empty rectangle is how the view model knows that the panel has not been placed on a
    // screen yet.
    vm->setScreenVisibleFrame(QRectF());
    vm->endWindowSnap(true);
    EXPECT_EQ(vm->status(), NotchStatus::closed);
    EXPECT_EQ(moves, 0);
}

// No dragged window is set here, so the commit has nothing to move. The tap confirms a completed
// move and therefore stays away, while the peek closes as usual.
TEST_F(WindowSnap, AMoveWithNoWindowToMovePlaysNoHaptic)
{
    vm->showActivity(kSnap, 8);
    vm->setSnapHighlight(left);
    vm->endWindowSnap(true);
    clock().advance(0);
    EXPECT_TRUE(haptics->tapsAtMs.isEmpty());
    EXPECT_EQ(vm->status(), NotchStatus::closed);
}

// The drag may end after another peek has taken the notch. That peek is not closed and the
// highlight is kept, but its timer is stopped: music would have gone after 3 s and is still there
// after 10 s.
TEST_F(WindowSnap, EndingWithoutASnapPeekOnlyStopsTheDismissTimer)
{
    vm->showActivity(kMusic, 3);
    vm->setSnapHighlight(left);
    vm->endWindowSnap(false);
    advanceSeconds(10);
    EXPECT_EQ(vm->activity(), kMusic);
    EXPECT_EQ(vm->snapHighlight(), left);
}

// Change relay ----------------------------------------------------------------------------

class ChangeRelay : public NotchViewModelFixture
{
};

// Changes are passed on one for one and not merged: three timer updates, one setting and one set
// of quotes make five signals. None arrives before the queued work runs, so a listener never hears
// of a change in the middle of the setter that made it.
TEST_F(ChangeRelay, RelaysEachControllerChangeOneTurnLater)
{
    int changes = 0;
    QObject::connect(vm.get(), &NotchViewModel::willChange, [&] { ++changes; });
    TimerController::shared().setRemaining(30);
    TimerController::shared().setRemaining(29);
    TimerController::shared().setRemaining(28);
    settings().setShowTimer(true);
    StocksController::shared().setQuotesForTesting({{QStringLiteral("MSFT"), quote("MSFT")}});
    EXPECT_EQ(changes, 0);
    clock().runDue();
    EXPECT_EQ(changes, 5);

    // A relay that outlives its panel does nothing.
    UnlockCoordinator::shared().setPhase(UnlockCoordinator::Phase::scanning);
    // The change above is already queued when the panel goes, so the pending relay must notice
    // that its target no longer exists. The fixture's destructor resets the pointer again, which
    // does nothing on an empty one.
    vm.reset();
    clock().runDue();
}
