/*
 * Drives the permission center through request(), grant() and openSettings() and checks what is
 * published, which settings pages open and what stays scheduled. Tests first set the fixture's
 * probes, page answers or helper, then make the call, because checks can run inside it. Delayed
 * steps are stepped through with clock().advance(). Requesting or granting the login item works in
 * background passes, so those tests finish the passes before they look at the result.
 */
#include "services/PermissionCenterFixture.h"

class PermissionCenterRequestChecksAgain : public PermissionCenterFixture,
                                           public ::testing::WithParamInterface<Permission>
{
};

TEST_P(PermissionCenterRequestChecksAgain, AtOnceWithNothingToAsk)
{
    const Permission permission = GetParam();
    // Set before the request, because request() runs the check itself and the status is read right
    // after it with no clock advance in between.
    probes().set(permission, PermissionStatus::granted());
    center().request(permission);
    EXPECT_EQ(center().status(permission), PermissionStatus::granted());
    EXPECT_FALSE(clock().hasPending()) << "no follow-up is needed when nothing was asked";
    EXPECT_TRUE(pages().opened().empty());
}

// Ten of the eleven permissions: the login item is left out because its request goes through the
// helper's registration in the background. The lambda names each case by the permission's
// identifier.
INSTANTIATE_TEST_SUITE_P(EveryPermissionWithALocalCheck, PermissionCenterRequestChecksAgain,
    ::testing::Values(Permission::Accessibility, Permission::ScreenRecording, Permission::Camera, Permission::Calendars,
        Permission::Location, Permission::Bluetooth, Permission::Speech, Permission::Notifications,
        Permission::AutomationMusic, Permission::AutomationShortcuts),
    [](const auto &info) { return toString(info.param).toStdString(); });

using PermissionCenterRequests = PermissionCenterFixture;

TEST_F(PermissionCenterRequests, GrantOpensTheSettingsPageAfterTheDelay)
{
    center().grant(Permission::Camera);
    // The check runs at once; just the page waits for the delay.
    EXPECT_EQ(probes().checks(Permission::Camera), 1);
    // One millisecond short of the delay nothing may open; the further 1 ms reaches it exactly.
    clock().advance(PermissionCenter::kGrantPageDelayMs - 1);
    EXPECT_TRUE(pages().opened().empty());
    clock().advance(1);
    EXPECT_EQ(pages().opened(), std::vector {SettingsPage::Camera});
}

TEST_F(PermissionCenterRequests, GrantOfTheLoginItemNeverOpensAPageLater)
{
    center().grant(Permission::LoginItem);
    // Finished before the clock moves, so that a page scheduled by the background work would fall
    // within the 5000 ms as well.
    HelperManager::finishBackgroundPassesForTesting();
    clock().advance(5000);
    EXPECT_TRUE(pages().opened().empty());
}

TEST_F(PermissionCenterRequests, GrantOfAPermissionWithoutAPageSaysSoWhenThePageIsDue)
{
    std::vector<std::pair<Permission, QString>> unavailable;
    QObject::connect(&center(), &PermissionCenter::settingsPageUnavailable,
        [&unavailable](
            Permission permission, const QString &message) { unavailable.emplace_back(permission, message); });
    center().grant(Permission::Accessibility);
    clock().advance(PermissionCenter::kGrantPageDelayMs);
    // Stops the test here if no signal came, since the at(0) calls below need an entry.
    ASSERT_EQ(unavailable.size(), 1);
    EXPECT_EQ(unavailable.at(0).first, Permission::Accessibility);
    EXPECT_EQ(unavailable.at(0).second, "Not available on this system: there is no settings page for Accessibility.");
    EXPECT_TRUE(pages().opened().empty());
}

TEST_F(PermissionCenterRequests, OpenSettingsGoesToEachPermissionsOwnPage)
{
    // The login item is the pair to watch: its page is Autostart, not one of the same name.
    const std::pair<Permission, SettingsPage> cases[] = {
        {Permission::Camera, SettingsPage::Camera},
        {Permission::Location, SettingsPage::Location},
        {Permission::Bluetooth, SettingsPage::Bluetooth},
        {Permission::Notifications, SettingsPage::Notifications},
        {Permission::LoginItem, SettingsPage::Autostart},
    };
    for (const auto &[permission, page] : cases) {
        EXPECT_TRUE(center().openSettings(permission).opened);
        // The list of opened pages grows through the loop, so the last entry is the one this call
        // added.
        EXPECT_EQ(pages().opened().back(), page) << toString(permission).toStdString();
    }
}

TEST_F(PermissionCenterRequests, OpenSettingsWithoutAPageAnswersNotAvailable)
{
    // These six and the five in the test above make up all eleven permissions; a new one belongs
    // in one of the two lists.
    for (const Permission permission : {Permission::Accessibility, Permission::ScreenRecording, Permission::Calendars,
             Permission::Speech, Permission::AutomationMusic, Permission::AutomationShortcuts}) {
        const SettingsPageAnswer answer = center().openSettings(permission);
        EXPECT_FALSE(answer.opened);
        EXPECT_TRUE(answer.message.startsWith("Not available on this system")) << answer.message.toStdString();
    }
    EXPECT_TRUE(pages().opened().empty());
    EXPECT_FALSE(AccessibilityAuth::openSettings().opened);
    EXPECT_FALSE(ScreenRecordingAuth::openSettings().opened);
}

TEST_F(PermissionCenterRequests, APageTheDesktopCannotOpenIsReportedToTheViews)
{
    // Location does have a page, so the refusal here comes from the desktop's answer and not from
    // a missing mapping.
    pages().setAnswer({false, "Not available on this system: KDE System Settings has no page for this."});
    std::vector<std::pair<Permission, QString>> unavailable;
    QObject::connect(&center(), &PermissionCenter::settingsPageUnavailable,
        [&unavailable](
            Permission permission, const QString &message) { unavailable.emplace_back(permission, message); });
    const SettingsPageAnswer answer = center().openSettings(Permission::Location);
    EXPECT_FALSE(answer.opened);
    ASSERT_EQ(unavailable.size(), 1);
    // The caller and the views must get the same text: one through the return value, the other
    // through the signal.
    EXPECT_EQ(unavailable.at(0).second, answer.message);
}

TEST_F(PermissionCenterRequests, RequestingTheLoginItemRegistersTheHelperAndChecksAgain)
{
    probes().set(Permission::LoginItem, PermissionStatus::granted());
    center().request(Permission::LoginItem);
    HelperManager::finishBackgroundPassesForTesting();
    // Comparing the whole list also catches a second registration or another call to the helper.
    EXPECT_EQ(helper().calls, QStringList {"register"});
    EXPECT_EQ(center().status(Permission::LoginItem), PermissionStatus::granted());
    EXPECT_TRUE(pages().opened().empty());
}

TEST_F(PermissionCenterRequests, ABlockedHelperSendsTheUserToTheStartupSettings)
{
    // The status says the user's approval is missing and the registration fails too. The page then
    // opens without any clock advance, unlike the delayed page after grant().
    helper().currentStatus = ServiceRegistrar::Status::RequiresApproval;
    helper().registerError = "blocked by the user";
    center().request(Permission::LoginItem);
    HelperManager::finishBackgroundPassesForTesting();
    EXPECT_EQ(pages().opened(), std::vector {SettingsPage::Autostart});
}
