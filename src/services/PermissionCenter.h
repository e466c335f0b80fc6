// The one place that knows whether each privacy permission is granted: it checks them on
// demand, re-checks while a permissions view is on screen, and asks for or opens the
// settings of one permission on the user's behalf.
#pragma once

#include "core/TaskSlot.h"
#include "platform/PermissionPages.h"
#include "platform/PermissionStatus.h"
#include "services/Permission.h"

#include <QMetaObject>
#include <QObject>
#include <map>

// What every view of a permission offers for its present status: the one action that can
// do something on this system, or none, with the sentence that says what to do instead.
struct PermissionOffer
{
    enum class Action {
        None, // granted, or nothing here could change it: `sentence` says what to do
        Allow, // grant: ask, then open the settings page
        OpenSettings, // open the settings page where it was refused
        Check, // ask again: the last check could not tell, and `sentence` says why
    };

    Action action = Action::None;
    QString sentence;

    bool operator==(const PermissionOffer &) const = default;
};

class PermissionCenter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PermissionCenter)

public:
    using Statuses = std::map<Permission, PermissionStatus>;

    static constexpr qint64 kWatchIntervalMs = 1000;
    // A grant opens the settings page this long after asking, so the page comes up even
    // while the system's own question is still on screen.
    static constexpr qint64 kGrantPageDelayMs = 450;

    static PermissionCenter &shared();
    // Drops the instance; the next shared() builds a fresh one on the current scheduler.
    static void resetSharedForTesting();

    // Empty until the first refresh.
    const Statuses &statuses() const { return m_statuses; }
    // NotDetermined for a permission not checked yet.
    PermissionStatus status(Permission permission) const;
    // How many of the offered permissions are granted.
    int grantedCount() const;
    // What a view offers for the permission as it stands now; act() runs it.
    PermissionOffer offer(Permission permission) const;
    // The same rule for a status a view read itself (checkNow).
    static PermissionOffer offerFor(Permission permission, const PermissionStatus &status);
    void act(Permission permission);

    // Asks the system now for one permission whose check answers at once (accessibility,
    // screen recording, camera, calendars, speech, automation); the service checks give their
    // last known status, and so does everything under the fixture. Publishes nothing.
    static PermissionStatus checkNow(Permission permission);

    // Checks every permission. The local checks publish at once; the service checks keep
    // their last value until their service answers.
    void refresh();

    // Every view that shows permissions watches while it is on screen: refreshes every
    // second and when the program becomes active, as long as one view still watches.
    void startWatching();
    void stopWatching();
    int watchCount() const { return m_watchCount; }
    bool isPolling() const { return m_poll.isPending(); }

    // Linux asks no questions for these grants, so a request checks again at once. For the
    // login item it returns at once and registers the helper in the background; once that
    // answered it opens the startup settings when the user has blocked the helper there, and
    // checks again.
    void request(Permission permission);
    // Requests, then opens the permission's settings page (except for the login item).
    void grant(Permission permission);
    // Opens the settings page; when there is none, the answer says so and
    // settingsPageUnavailable is emitted for the views that show it.
    SettingsPageAnswer openSettings(Permission permission);
    // The same page lookup without the centre, for callers that only open a page.
    static SettingsPageAnswer openSettingsPage(Permission permission);

    // The render harness sets statuses itself: while the fixture is on, refresh, watching,
    // request and grant do nothing; openSettings still opens.
    bool isFixture() const { return m_fixture; }
    void setFixture(bool fixture) { m_fixture = fixture; }
    void setStatuses(Statuses statuses);
    // The render fixture: a mix of every outcome.
    static Statuses fixtureStatuses();

Q_SIGNALS:
    void statusesChanged();
    void settingsPageUnavailable(Permission permission, const QString &message);

private:
    PermissionCenter();

    void setStatus(Permission permission, const PermissionStatus &status);
    void onApplicationStateChanged(Qt::ApplicationState state);

    Statuses m_statuses;
    int m_watchCount = 0;
    TaskSlot m_poll;
    TaskSlot m_activationRefresh;
    TaskSlot m_grantPage;
    QMetaObject::Connection m_activationWatch;
    bool m_fixture = false;
};

// Opens the page where accessibility is granted, for views that do not go through the centre.
namespace AccessibilityAuth {
SettingsPageAnswer openSettings();
}

// Opens the page where screen recording is granted.
namespace ScreenRecordingAuth {
SettingsPageAnswer openSettings();
}
