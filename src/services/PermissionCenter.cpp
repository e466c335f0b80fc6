/*
 * Keeps the last known status of each permission in one map and tells the views when it changes. A
 * refresh asks the quick checks directly and publishes their answers together, then starts the
 * four service checks, whose answers come in through setStatus. Views call startWatching and
 * stopWatching in pairs, and their count keeps a repeating refresh alive. What a view may do
 * follows from the status and the settings page in offerFor, and act carries it out by way of
 * grant or openSettings. The fixture flag cuts off the checks so that statuses set by hand stay
 * put.
 */
#include "services/PermissionCenter.h"

#include "platform/PermissionProbes.h"
#include "platform/Platform.h"
#include "services/HelperManager.h"

#include <QGuiApplication>
#include <QPointer>

namespace {

std::unique_ptr<PermissionCenter> &sharedSlot()
{
    static std::unique_ptr<PermissionCenter> instance;
    return instance;
}

// The checks that answer at once; nothing for the service checks.
std::optional<PermissionStatus> localCheck(PermissionProbes &probes, Permission permission)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a permission is added.
    switch (permission) {
    case Permission::Accessibility:
        return probes.accessibility();
    case Permission::ScreenRecording:
        return probes.screenRecording();
    case Permission::Camera:
        return probes.camera();
    case Permission::Calendars:
        return probes.calendars();
    case Permission::Speech:
        return probes.speech();
    case Permission::AutomationMusic:
        return probes.automation(PermissionProbes::AutomationTarget::MusicPlayer);
    case Permission::AutomationShortcuts:
        return probes.automation(PermissionProbes::AutomationTarget::Shortcuts);
    case Permission::Location:
    case Permission::Bluetooth:
    case Permission::Notifications:
    case Permission::LoginItem:
        break;
    }
    return std::nullopt;
}

} // namespace

PermissionCenter::PermissionCenter() = default;

PermissionCenter &PermissionCenter::shared()
{
    std::unique_ptr<PermissionCenter> &slot = sharedSlot();
    if (!slot)
        slot.reset(new PermissionCenter);
    return *slot;
}

// References taken from shared() dangle after this, and the next instance starts with no statuses,
// no watchers and the fixture off.
void PermissionCenter::resetSharedForTesting()
{
    sharedSlot().reset();
}

PermissionStatus PermissionCenter::status(Permission permission) const
{
    const auto it = m_statuses.find(permission);
    return it == m_statuses.end() ? PermissionStatus::notDetermined() : it->second;
}

int PermissionCenter::grantedCount() const
{
    int count = 0;
    for (const Permission permission : offeredPermissions())
        count += status(permission).isGranted() ? 1 : 0;
    return count;
}

PermissionOffer PermissionCenter::offer(Permission permission) const
{
    return offerFor(permission, status(permission));
}

PermissionOffer PermissionCenter::offerFor(Permission permission, const PermissionStatus &now)
{
    using Action = PermissionOffer::Action;
    const std::optional<SettingsPage> page = permissionInfo(permission).settingsPage;
    // A page in the table is not enough, since the desktop may lack a program that shows it; both
    // must hold before a view offers to open it.
    const bool pageOpens = page && Platform::shared().get<PermissionPages>().canOpen(*page);
    // The reason of the check says what is missing; without one, at least that nothing here helps.
    const QString title = permissionInfo(permission).title;
    const QString instead = !now.reason.isEmpty() ? now.reason
        : page ? QStringLiteral("Not available on this system: no settings program here has a page for %1.").arg(title)
               : QStringLiteral("Not available on this system: there is no settings page for %1.").arg(title);
    // Camera refused with a page that opens gives OpenSettings; Calendars not determined has no
    // page in the table, so it gives None with the sentence built above.
    switch (now.kind) {
    case PermissionStatus::Kind::Granted:
        return {};
    case PermissionStatus::Kind::Unknown:
        return {Action::Check, now.reason};
    case PermissionStatus::Kind::NotDetermined:
        // Registering the helper is a real step; for the rest, asking is only checking again.
        if (permission == Permission::LoginItem || pageOpens)
            return {Action::Allow, {}};
        return {Action::None, instead};
    case PermissionStatus::Kind::Denied:
        if (pageOpens)
            return {Action::OpenSettings, {}};
        return {Action::None, instead};
    }
    return {};
}

// The offer is worked out again here, so a status that changed since the view drew its button
// decides what runs.
void PermissionCenter::act(Permission permission)
{
    switch (offer(permission).action) {
    case PermissionOffer::Action::None:
        break;
    case PermissionOffer::Action::Allow:
    case PermissionOffer::Action::Check:
        grant(permission);
        break;
    case PermissionOffer::Action::OpenSettings:
        (void)openSettings(permission);
        break;
    }
}

void PermissionCenter::refresh()
{
    if (m_fixture)
        return;
    PermissionProbes &probes = Platform::shared().get<PermissionProbes>();

    // Filled for all permissions and compared as a whole, so a pass where no local check changed
    // emits nothing here, and one with several changes emits a single signal.
    Statuses next;
    // The service checks answer later; until then they keep what was known.
    for (const Permission permission : allPermissions())
        next[permission] = localCheck(probes, permission).value_or(status(permission));

    if (next != m_statuses) {
        m_statuses = std::move(next);
        Q_EMIT statusesChanged();
    }

    // Started after publishing, so an early answer is not overwritten by the copy above.
    QPointer<PermissionCenter> self(this);
    // The answer may come after resetSharedForTesting has destroyed the centre, so the callback
    // holds a guarded pointer and not this.
    const auto answerFor = [self](Permission permission) {
        return [self, permission](const PermissionStatus &status) {
            if (self)
                self->setStatus(permission, status);
        };
    };
    probes.location(answerFor(Permission::Location));
    probes.bluetooth(answerFor(Permission::Bluetooth));
    probes.notifications(answerFor(Permission::Notifications));
    probes.loginItem(answerFor(Permission::LoginItem));
}

PermissionStatus PermissionCenter::checkNow(Permission permission)
{
    if (shared().m_fixture)
        return shared().status(permission);
    return localCheck(Platform::shared().get<PermissionProbes>(), permission).value_or(shared().status(permission));
}

void PermissionCenter::setStatus(Permission permission, const PermissionStatus &status)
{
    // An answer to a check started before the harness took over must not replace its statuses.
    if (m_fixture)
        return;
    // The poll asks for the same answers every second, so an equal one returns here and the views
    // are not told again.
    const auto it = m_statuses.find(permission);
    if (it != m_statuses.end() && it->second == status)
        return;
    m_statuses[permission] = status;
    Q_EMIT statusesChanged();
}

PermissionCenter::Statuses PermissionCenter::fixtureStatuses()
{
    // All 11 permissions are listed; grantedCount gives 4 for them, since screen recording is
    // granted too but not offered.
    return {
        {Permission::Accessibility, PermissionStatus::granted()},
        {Permission::ScreenRecording, PermissionStatus::granted()},
        {Permission::Camera, PermissionStatus::granted()},
        {Permission::Calendars, PermissionStatus::notDetermined()},
        {Permission::Location, PermissionStatus::denied()},
        {Permission::Bluetooth, PermissionStatus::notDetermined()},
        {Permission::Speech, PermissionStatus::notDetermined()},
        {Permission::Notifications, PermissionStatus::granted()},
        {Permission::AutomationMusic, PermissionStatus::unknown(QStringLiteral("Open your media player to check"))},
        {Permission::AutomationShortcuts, PermissionStatus::granted()},
        {Permission::LoginItem, PermissionStatus::denied()},
    };
}

void PermissionCenter::setStatuses(Statuses statuses)
{
    if (statuses == m_statuses)
        return;
    m_statuses = std::move(statuses);
    Q_EMIT statusesChanged();
}

void PermissionCenter::startWatching()
{
    // Counted even under the fixture, so each view's stop matches its own start.
    ++m_watchCount;
    if (m_fixture)
        return;
    // Runs for each view that starts, so a newly shown one need not wait a second for the poll.
    refresh();
    if (!m_poll.isPending())
        m_poll.scheduleRepeating(kWatchIntervalMs, [this] { refresh(); });
    // Null when no application exists or it is not a GUI one; then the poll alone brings changes
    // in.
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!m_activationWatch && application) {
        m_activationWatch = connect(
            application, &QGuiApplication::applicationStateChanged, this, &PermissionCenter::onApplicationStateChanged);
    }
}

void PermissionCenter::stopWatching()
{
    // A stop without a start is ignored, which keeps the count from going negative.
    if (m_watchCount == 0)
        return;
    if (--m_watchCount > 0)
        return;
    // Reached when the last view stops: with two watching, the first stop takes the count from 2
    // to 1 and returns above. A settings page already scheduled by grant is left to open.
    m_poll.cancel();
    m_activationRefresh.cancel();
    disconnect(m_activationWatch);
    m_activationWatch = {};
}

void PermissionCenter::onApplicationStateChanged(Qt::ApplicationState state)
{
    // A grant made in the settings program shows up as soon as the user comes back.
    if (state == Qt::ApplicationActive)
        m_activationRefresh.schedule(0, [this] { refresh(); });
}

void PermissionCenter::request(Permission permission)
{
    if (m_fixture)
        return;
    if (permission != Permission::LoginItem) {
        refresh();
        return;
    }
    // Registering waits on the session's service manager, so it runs in the background and
    // the helper's status is checked again once it answered.
    const QPointer<PermissionCenter> self(this);
    // The fixture is tested again in the callback because it may have been turned on while the
    // registration ran.
    HelperManager::registerIfNeededInBackground([self](ServiceRegistrar::Status after) {
        if (!self || self->m_fixture)
            return;
        // Only the user can undo a block they put on it, in the desktop's startup settings.
        if (after == ServiceRegistrar::Status::RequiresApproval)
            (void)self->openSettings(Permission::LoginItem);
        self->refresh();
    });
}

void PermissionCenter::grant(Permission permission)
{
    if (m_fixture)
        return;
    request(permission);
    // The login item has no settings step of its own to open.
    if (permission == Permission::LoginItem)
        return;
    // When the delay ends, openSettings looks the page up; for a permission with none, such as
    // Calendars, it emits settingsPageUnavailable instead.
    m_grantPage.schedule(kGrantPageDelayMs, [this, permission] { (void)openSettings(permission); });
}

SettingsPageAnswer PermissionCenter::openSettings(Permission permission)
{
    SettingsPageAnswer answer = openSettingsPage(permission);
    if (!answer.opened)
        Q_EMIT settingsPageUnavailable(permission, answer.message);
    return answer;
}

// Touches no member, so it only returns a failure to its caller; openSettings is what turns one
// into a signal.
SettingsPageAnswer PermissionCenter::openSettingsPage(Permission permission)
{
    const std::optional<SettingsPage> page = permissionInfo(permission).settingsPage;
    if (!page) {
        return {false,
            QStringLiteral("Not available on this system: there is no settings page for %1.")
                .arg(permissionInfo(permission).title)};
    }
    return Platform::shared().get<PermissionPages>().open(*page);
}

SettingsPageAnswer AccessibilityAuth::openSettings()
{
    // The table names no page for accessibility, so this gives the refusal with its title and
    // opens nothing.
    return PermissionCenter::openSettingsPage(Permission::Accessibility);
}

SettingsPageAnswer ScreenRecordingAuth::openSettings()
{
    // Screen recording has no page either, so the caller gets opened as false and a message to
    // show.
    return PermissionCenter::openSettingsPage(Permission::ScreenRecording);
}
