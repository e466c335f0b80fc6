/*
 * Checks how a permission centre polls for the views that watch it. A start refreshes the statuses
 * at once and adds one to a watch count, a stop takes one away, and the poll runs until the count
 * is back at zero. The tests move a virtual clock by hand, then read how often the scripted probes
 * were asked and which status the centre holds. The last test reaches the count through a
 * PermissionWatch on a plain QObject, driven by show and hide events.
 */
#include "services/PermissionCenterFixture.h"
#include "services/PermissionWatch.h"

#include <QEvent>
#include <QGuiApplication>
#include <memory>
#include <vector>

using PermissionCenterWatch = PermissionCenterFixture;

TEST_F(PermissionCenterWatch, RefreshesAtOnceAndThenEverySecond)
{
    center().startWatching();
    EXPECT_EQ(probes().checks(Permission::Camera), 1);
    clock().advance(999);
    EXPECT_EQ(probes().checks(Permission::Camera), 1);
    clock().advance(1);
    EXPECT_EQ(probes().checks(Permission::Camera), 2);
    // Ticks at 2000, 3000 and 4000 ms add three checks to the two so far, which makes 5.
    clock().advance(3000);
    EXPECT_EQ(probes().checks(Permission::Camera), 5);
    EXPECT_EQ(probes().checks(Permission::Notifications), 5);
}

TEST_F(PermissionCenterWatch, StartingAgainOnlyRefreshesAndKeepsOnePoll)
{
    center().startWatching();
    clock().advance(500);
    center().startWatching();
    EXPECT_EQ(probes().checks(Permission::Camera), 2);
    // The clock reaches 1000 ms, only half a second after the second start. A poll restarted by
    // that start would still show 2 here, and a second poll beside the first would give 5 instead
    // of 4 at 2000 ms.
    clock().advance(500);
    EXPECT_EQ(probes().checks(Permission::Camera), 3) << "the first poll keeps its beat";
    clock().advance(1000);
    EXPECT_EQ(probes().checks(Permission::Camera), 4);
}

TEST_F(PermissionCenterWatch, OneViewStoppingLeavesTheOtherWithFreshStatuses)
{
    center().startWatching(); // the checklist in the notch
    center().startWatching(); // the permissions window
    center().stopWatching(); // the checklist goes away

    // Set after both starts have refreshed, so only a later tick can bring this status to the
    // centre.
    probes().set(Permission::Camera, PermissionStatus::granted());
    clock().advance(1000);
    EXPECT_EQ(center().status(Permission::Camera), PermissionStatus::granted());
    EXPECT_TRUE(center().isPolling());

    center().stopWatching();
    EXPECT_FALSE(center().isPolling());
    // With nobody watching, the centre keeps its last status: a changed probe goes unread and no
    // timer stays pending.
    probes().set(Permission::Camera, PermissionStatus::denied("gone"));
    clock().advance(10000);
    EXPECT_EQ(center().status(Permission::Camera), PermissionStatus::granted());
    EXPECT_FALSE(clock().hasPending());
}

TEST_F(PermissionCenterWatch, AStrayStopDoesNotEndALaterWatch)
{
    // The count must stay at 0 here. At -1, the next start would only bring it back to 0, and the
    // checks at 0, 1000 and 2000 ms would not add up to 3.
    center().stopWatching();
    EXPECT_EQ(center().watchCount(), 0);
    center().startWatching();
    clock().advance(2000);
    EXPECT_EQ(probes().checks(Permission::Camera), 3);
}

TEST_F(PermissionCenterWatch, WatchingAgainAfterTheLastStopStartsANewPoll)
{
    center().startWatching();
    center().stopWatching();
    clock().advance(5000);
    EXPECT_EQ(probes().checks(Permission::Camera), 1);

    center().startWatching();
    EXPECT_TRUE(center().isPolling());
    // One check from each of the two starts and one from this tick make 3.
    clock().advance(1000);
    EXPECT_EQ(probes().checks(Permission::Camera), 3);
}

TEST_F(PermissionCenterWatch, ComingBackToTheProgramChecksAgainOnlyWhileWatched)
{
    const auto becomeActive = [] {
        // Emits the application's signal by name; the direct connection runs the slots before the
        // call returns.
        QMetaObject::invokeMethod(
            qApp, "applicationStateChanged", Qt::DirectConnection, Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
    };
    center().startWatching();
    clock().advance(300);
    becomeActive();
    // The clock stands at 300 ms, before the first tick, so the second check comes from the
    // program becoming active.
    clock().runDue();
    EXPECT_EQ(probes().checks(Permission::Camera), 2);

    center().stopWatching();
    becomeActive();
    clock().advance(5000);
    EXPECT_EQ(probes().checks(Permission::Camera), 2);
}

// A view's share follows its show and hide events and ends with it, beside another view that
// keeps watching all along; the shared centre is asked for again at each event.
TEST_F(PermissionCenterWatch, AViewWatchesWhileShownAndLetsGoWhenHiddenOrGone)
{
    enum class Step { show, hide, destroy, remakeCentre };
    struct Case
    {
        const char *name;
        std::vector<Step> steps;
        int watches; // the centre's count with the other view's one
    };
    using enum Step;
    const std::vector<Case> cases = {
        {"shown", {show}, 2},
        {"shown twice counts once", {show, show}, 2},
        {"hidden after being shown", {show, hide}, 1},
        {"hidden without being shown stops nothing", {hide}, 1},
        {"shown again", {show, hide, show}, 2},
        {"gone while shown", {show, destroy}, 1},
        {"gone while hidden", {show, hide, destroy}, 1},
        {"a new centre is watched once shown again", {show, remakeCentre, hide, show}, 1},
    };
    for (const Case &c : cases) {
        // Keeps the count at 1 without the view under test, so an unmatched stop would show as 0.
        center().startWatching(); // the other view
        auto view = std::make_unique<QObject>();
        new PermissionWatch(&PermissionCenter::shared, view.get());
        for (const Step step : c.steps) {
            if (step == destroy) {
                view.reset();
            } else if (step == remakeCentre) {
                // The other view's share goes with the old centre. The new one starts at 0, the
                // hide has nothing to give back, and the show brings it to 1, hence 1 and not 2 in
                // that case.
                PermissionCenter::resetSharedForTesting();
            } else {
                QEvent event(step == show ? QEvent::Show : QEvent::Hide);
                QCoreApplication::sendEvent(view.get(), &event);
            }
        }
        EXPECT_EQ(center().watchCount(), c.watches) << c.name;
        // Does nothing if the case already destroyed the view. The centre is then replaced so that
        // the next case counts from zero.
        view.reset();
        PermissionCenter::resetSharedForTesting();
    }
}
