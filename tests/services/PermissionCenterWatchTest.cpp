#include "services/PermissionCenterFixture.h"

#include <QGuiApplication>

using PermissionCenterWatch = PermissionCenterFixture;

TEST_F(PermissionCenterWatch, RefreshesAtOnceAndThenEverySecond)
{
    center().startWatching();
    EXPECT_EQ(probes().checks(Permission::Camera), 1);
    clock().advance(999);
    EXPECT_EQ(probes().checks(Permission::Camera), 1);
    clock().advance(1);
    EXPECT_EQ(probes().checks(Permission::Camera), 2);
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

    probes().set(Permission::Camera, PermissionStatus::granted());
    clock().advance(1000);
    EXPECT_EQ(center().status(Permission::Camera), PermissionStatus::granted());
    EXPECT_TRUE(center().isPolling());

    center().stopWatching();
    EXPECT_FALSE(center().isPolling());
    probes().set(Permission::Camera, PermissionStatus::denied("gone"));
    clock().advance(10000);
    EXPECT_EQ(center().status(Permission::Camera), PermissionStatus::granted());
    EXPECT_FALSE(clock().hasPending());
}

TEST_F(PermissionCenterWatch, AStrayStopDoesNotEndALaterWatch)
{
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
    clock().advance(1000);
    EXPECT_EQ(probes().checks(Permission::Camera), 3);
}

TEST_F(PermissionCenterWatch, ComingBackToTheProgramChecksAgainOnlyWhileWatched)
{
    const auto becomeActive = [] {
        QMetaObject::invokeMethod(
            qApp, "applicationStateChanged", Qt::DirectConnection, Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
    };
    center().startWatching();
    clock().advance(300);
    becomeActive();
    clock().runDue();
    EXPECT_EQ(probes().checks(Permission::Camera), 2);

    center().stopWatching();
    becomeActive();
    clock().advance(5000);
    EXPECT_EQ(probes().checks(Permission::Camera), 2);
}
