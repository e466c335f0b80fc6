/*
 * Checks how the permission center turns probe results into published statuses. A test sets the
 * probes, refresh() asks them, and the outcome is read through status(), statuses(),
 * grantedCount() and the statusesChanged signal. Service answers can be held back and released
 * later, which shows what happens when one arrives late, after a reset or under the fixture mode
 * that keeps set statuses in place. The closing tests cover the permission lists, identifiers and
 * row texts that the center's users rely on.
 */
#include "services/PermissionCenterFixture.h"

namespace {

// The same status is fed to the probe and expected back, so the center has to pass on both the
// kind and the reason unaltered.
struct StatusCase
{
    Permission permission;
    PermissionStatus status;
};

// Every permission with a status and reason of the kind its Linux check gives.
const StatusCase kStatusCases[] = {
    {Permission::Accessibility, PermissionStatus::denied("This is a Wayland session: keys can't be typed for you.")},
    {Permission::ScreenRecording, PermissionStatus::granted()},
    {Permission::Camera, PermissionStatus::notDetermined("No camera is connected.")},
    {Permission::Calendars, PermissionStatus::granted()},
    {Permission::Location, PermissionStatus::denied("Location services are turned off.")},
    {Permission::Bluetooth, PermissionStatus::denied("The Bluetooth service (BlueZ) is not running.")},
    {Permission::Speech, PermissionStatus::unknown("Not available on this system.")},
    {Permission::Notifications, PermissionStatus::granted()},
    {Permission::AutomationMusic, PermissionStatus::unknown("Not checked yet")},
    {Permission::AutomationShortcuts, PermissionStatus::unknown("Couldn't ask (-1)")},
    {Permission::LoginItem, PermissionStatus::denied("The helper is switched off in the session's startup settings.")},
};

} // namespace

class PermissionCenterReportsEachCheck : public PermissionCenterFixture,
                                         public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P(PermissionCenterReportsEachCheck, WithItsStatusAndReason)
{
    const StatusCase &c = GetParam();
    probes().set(c.permission, c.status);
    center().refresh();
    EXPECT_EQ(center().status(c.permission), c.status);
    // status() answers not determined for a permission without an entry, whereas at() needs one,
    // so this line shows that the refresh really stored the result.
    EXPECT_EQ(center().statuses().at(c.permission), c.status);
}

// Cases are named by permission alone, so the table can hold one row for each; a second row for
// the same permission would give a duplicate test name.
INSTANTIATE_TEST_SUITE_P(AllChecks, PermissionCenterReportsEachCheck, ::testing::ValuesIn(kStatusCases),
    [](const auto &info) { return toString(info.param.permission).toStdString(); });

using PermissionCenterStatus = PermissionCenterFixture;

TEST_F(PermissionCenterStatus, EveryPermissionIsNotDeterminedBeforeTheFirstRefresh)
{
    EXPECT_TRUE(center().statuses().empty());
    // With no entries stored, status() falls back to a plain not determined without a reason.
    for (const Permission permission : allPermissions())
        EXPECT_EQ(center().status(permission), PermissionStatus::notDetermined()) << toString(permission).toStdString();
    EXPECT_EQ(center().grantedCount(), 0);
}

TEST_F(PermissionCenterStatus, GrantedCountCountsOnlyTheOfferedPermissions)
{
    for (const Permission permission : allPermissions())
        probes().set(permission, PermissionStatus::granted());
    center().refresh();
    // All eleven are granted, but screen recording and speech are not offered, which leaves 11 - 2
    // = 9.
    EXPECT_EQ(center().grantedCount(), 9);

    for (const Permission permission : offeredPermissions())
        probes().set(permission, PermissionStatus::denied("no"));
    center().refresh();
    // These two still hold the grant from the first half, because the loop above denied just the
    // offered ones. The count of 0 below therefore shows that they are left out of it, not that
    // they are denied.
    EXPECT_TRUE(center().status(Permission::ScreenRecording).isGranted());
    EXPECT_TRUE(center().status(Permission::Speech).isGranted());
    EXPECT_EQ(center().grantedCount(), 0);

    probes().set(Permission::Camera, PermissionStatus::granted());
    probes().set(Permission::Notifications, PermissionStatus::granted());
    center().refresh();
    EXPECT_EQ(center().grantedCount(), 2);
}

TEST_F(PermissionCenterStatus, ARefreshThatFindsNothingChangedPublishesNothing)
{
    probes().set(Permission::Camera, PermissionStatus::granted());
    probes().set(Permission::Notifications, PermissionStatus::granted());
    center().refresh();
    int changes = 0;
    // Connected after the first refresh, whose own changes would otherwise be counted.
    QObject::connect(&center(), &PermissionCenter::statusesChanged, [&changes] { ++changes; });
    center().refresh();
    center().refresh();
    EXPECT_EQ(changes, 0);

    // A new reason alone is a change the views must see.
    probes().set(Permission::Camera, PermissionStatus::denied("Unplugged"));
    center().refresh();
    EXPECT_EQ(changes, 1);
    // Denied stays denied and the reason alone differs, so the comparison must include the text;
    // the count goes from 1 to 2.
    probes().set(Permission::Camera, PermissionStatus::denied("Unplugged again"));
    center().refresh();
    EXPECT_EQ(changes, 2);
}

TEST_F(PermissionCenterStatus, AServiceCheckKeepsItsLastValueUntilTheServiceAnswers)
{
    // Must be set before the refresh, so that the service checks are asked but their answers wait
    // for releaseServiceAnswers().
    probes().setHoldServiceAnswers(true);
    probes().set(Permission::Location, PermissionStatus::granted());
    center().refresh();
    EXPECT_EQ(center().status(Permission::Location), PermissionStatus::notDetermined());

    int changes = 0;
    // Connected after the refresh, so that changes from checks that answered directly are not
    // counted and just the released answers are.
    QObject::connect(&center(), &PermissionCenter::statusesChanged, [&changes] { ++changes; });
    probes().releaseServiceAnswers();
    EXPECT_EQ(center().status(Permission::Location), PermissionStatus::granted());
    EXPECT_EQ(changes, 1) << "only the location answer changed something";

    // Second round, now with a value already published: while the new answer is held, the old
    // grant must stay and not fall back to not determined.
    probes().set(Permission::Location, PermissionStatus::denied("Location services are turned off."));
    center().refresh();
    EXPECT_EQ(center().status(Permission::Location), PermissionStatus::granted());
    probes().releaseServiceAnswers();
    EXPECT_EQ(center().status(Permission::Location), PermissionStatus::denied("Location services are turned off."));
}

TEST_F(PermissionCenterStatus, AServiceAnswerAfterTheCentreIsGoneIsDropped)
{
    probes().setHoldServiceAnswers(true);
    center().refresh();
    // The reset comes between the question and the answer, so the release reaches callbacks whose
    // center is gone. Nothing from them may turn up in the statuses read afterwards.
    PermissionCenter::resetSharedForTesting();
    probes().releaseServiceAnswers();
    EXPECT_TRUE(center().statuses().empty());
}

TEST_F(PermissionCenterStatus, UnderTheFixtureTheHarnessStatusesStayAsSet)
{
    // Differs from the harness value on purpose: if a real check got through, granted would turn
    // into denied.
    probes().set(Permission::Camera, PermissionStatus::denied("real"));
    const PermissionCenter::Statuses harness {{Permission::Camera, PermissionStatus::granted()},
        {Permission::AutomationMusic, PermissionStatus::unknown("Not checked yet")}};
    center().setFixture(true);
    center().setStatuses(harness);

    // Tries each route that would normally run a check or schedule one; the clock then moves on so
    // that delayed work would show too.
    center().refresh();
    center().startWatching();
    center().request(Permission::Camera);
    center().grant(Permission::Camera);
    clock().advance(5000);

    EXPECT_EQ(center().statuses(), harness);
    // The probe must not even be asked; outside this mode grant() alone would make this 1.
    EXPECT_EQ(probes().checks(Permission::Camera), 0);
    EXPECT_FALSE(center().isPolling());
    EXPECT_TRUE(pages().opened().empty());

    // Opening a page on direct demand still works, since it leaves the statuses alone; the list
    // holds this one page, so the earlier grant() added none.
    EXPECT_TRUE(center().openSettings(Permission::Camera).opened);
    EXPECT_EQ(pages().opened(), std::vector {SettingsPage::Camera});
}

TEST_F(PermissionCenterStatus, ServiceAnswersThatArriveUnderTheFixtureAreDropped)
{
    probes().setHoldServiceAnswers(true);
    for (const Permission permission :
        {Permission::Location, Permission::Bluetooth, Permission::Notifications, Permission::LoginItem})
        probes().set(permission, PermissionStatus::denied("real"));
    // The refresh has to come before setFixture(true), which would keep it from asking; this way
    // four answers are already on their way when the mode changes.
    center().refresh();
    // Without this check the test could pass simply because no answer was waiting.
    ASSERT_EQ(probes().heldServiceAnswers(), 4);

    // Location and notifications are granted here but denied by the services, while Bluetooth and
    // the login item have no entry. A late answer would thus show either as an overwritten value
    // or as an added one.
    const PermissionCenter::Statuses harness {
        {Permission::Location, PermissionStatus::granted()}, {Permission::Notifications, PermissionStatus::granted()}};
    center().setFixture(true);
    center().setStatuses(harness);
    int changes = 0;
    QObject::connect(&center(), &PermissionCenter::statusesChanged, [&changes] { ++changes; });
    probes().releaseServiceAnswers();
    EXPECT_EQ(center().statuses(), harness);
    EXPECT_EQ(changes, 0);
}

TEST(Permission, IdentifiersReadBackAndNothingElseReads)
{
    for (const Permission permission : allPermissions())
        EXPECT_EQ(permissionFromString(toString(permission)), permission) << toString(permission).toStdString();
    // Reading back would still succeed if both directions changed together, so two identifiers are
    // pinned as literal text.
    EXPECT_EQ(toString(Permission::ScreenRecording), "screenRecording");
    EXPECT_EQ(toString(Permission::LoginItem), "loginItem");
    // Near misses must be refused: reading neither trims a trailing space nor accepts another
    // spelling, such as screen_recording for screenRecording.
    for (const char *text : {"", "Camera", "camera ", "automation", "screen_recording"})
        EXPECT_EQ(permissionFromString(QString::fromLatin1(text)), std::nullopt) << text;
}

TEST(Permission, OfferedIsEveryPermissionButScreenRecordingAndSpeechInOrder)
{
    EXPECT_EQ(allPermissions().size(), 11);
    // Compared as a list, so the order counts as well as the content. A new permission changes the
    // 11 above, and this list too if it is offered.
    const QList<Permission> expected {Permission::Accessibility, Permission::Camera, Permission::Calendars,
        Permission::Location, Permission::Bluetooth, Permission::Notifications, Permission::AutomationMusic,
        Permission::AutomationShortcuts, Permission::LoginItem};
    EXPECT_EQ(offeredPermissions(), expected);
}

TEST(Permission, RowsCarryTheirTextsSymbolsAndTints)
{
    EXPECT_EQ(permissionInfo(Permission::Speech).title, "Speech Recognition");
    EXPECT_EQ(permissionInfo(Permission::LoginItem).title, "Background Helper");
    EXPECT_EQ(permissionInfo(Permission::Notifications).purpose, "A notification when a timer finishes.");
    EXPECT_EQ(permissionInfo(Permission::Bluetooth).symbol, "dot.radiowaves.left.and.right");
    EXPECT_EQ(permissionInfo(Permission::Location).tint, QColor::fromRgbF(0.36f, 0.69f, 0.96f));
    // The texts above are samples; this loop makes sure that no permission has an incomplete row.
    for (const Permission permission : allPermissions()) {
        const PermissionInfo &info = permissionInfo(permission);
        EXPECT_FALSE(info.title.isEmpty() || info.purpose.isEmpty() || info.symbol.isEmpty());
        // A default-constructed QColor is invalid, so a row whose tint was left out fails here.
        EXPECT_TRUE(info.tint.isValid());
    }
}
