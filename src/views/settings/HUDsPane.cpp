/*
 * Builds a page of two cards for the volume and call displays, and keeps its texts and rows in
 * step with a background helper. Facts come in by three routes: settings changes, call controller
 * changes, and a poll that repeats while the page is shown. All three end in refresh(), which
 * derives what is visible from the settings and m_helper. The helper's registration is read in the
 * background, so its answer can arrive after the page is destroyed; a shared flag guards against
 * that.
 */
#include "views/settings/HUDsPane.h"

#include "core/TaskSlot.h"
#include "services/CallController.h"
#include "services/HelperManager.h"
#include "services/PermissionCenter.h"
#include "services/Settings.h"
#include "services/SystemHUD.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/settings/PaneBuilding.h"

#include <QVBoxLayout>

using namespace PaneBuilding;
using Option = Settings::Option;
using Status = ServiceRegistrar::Status;

namespace {

// The last answer of any HUDs page, so a page opened again starts from it while it asks anew.
Status &lastStatus()
{
    // Outlives any single page and is returned by reference, so poll() can assign to it and the
    // next page's constructor can read it. Until a first answer arrives it says NotRegistered.
    static Status status = Status::NotRegistered;
    return status;
}

} // namespace

QString HUDsPane::callSubtitle()
{
    const Settings &settings = Settings::shared();
    const CallController &calls = CallController::shared();
    // The order matters: the setting is tested first, then whether a call service answered, and
    // only then who has registered with it.
    if (!settings.callLiveActivity())
        return QStringLiteral("Calls to this computer's voice modem, with Answer and Decline.");
    // A controller never started has reached no call service.
    if (!calls.isAvailable())
        return QStringLiteral("This computer's call service did not answer, so nothing will appear.");
    const QStringList providers = calls.providerNames();
    if (providers.isEmpty())
        return QStringLiteral("Ready. No call service has registered yet. It appears when one does.");
    for (const QString &name : providers) {
        // One match is enough, in any letter case: a provider named "MyTelephony" selects the
        // phone line text even if others are listed. Without a match the modem text is used.
        if (name.toLower().contains(QLatin1String("telephony")))
            return QStringLiteral("Ready for calls to your phone line.");
    }
    return QStringLiteral("Ready for calls to this computer's voice modem.");
}

QString HUDsPane::hudFooter(const Helper &helper)
{
    // The first matching case wins, ordered by what the user has to fix first. A missing approval
    // is reported before missing Accessibility, and the active helper's text needs trust as well.
    // The last text covers what remains: hiding is off, or the helper is trusted but not active
    // yet.
    const Settings &settings = Settings::shared();
    if (!settings.volumeLiveActivity())
        return QStringLiteral(
            "Turn on the notch's volume display first, or hiding the system popup would leave nothing "
            "showing the volume at all.");
    const bool hiding = settings.hideSystemHUD();
    if (hiding && helper.status == Status::RequiresApproval)
        return QStringLiteral(
            "This runs through a small background helper (QuillbeamHelper) so it keeps working even if Quillbeam "
            "itself isn't open. It is switched off in this system's startup settings. Open Startup Applications above "
            "and turn it on.");
    if (hiding && !helper.trusted)
        return QStringLiteral(
            "The background helper catches the volume keys before the system does and applies the change itself, so "
            "the system never has a reason to draw its panel. That needs Accessibility, granted to \"QuillbeamHelper\" "
            "specifically: on this system, an X11 session the helper can reach, since Wayland shows it no keys. It "
            "is checked again within a couple of seconds.");
    if (hiding && helper.active)
        return QStringLiteral(
            "A background helper (QuillbeamHelper) catches the volume keys before the system does and applies the "
            "change itself, so the system never has a reason to draw its panel, whichever version of it your "
            "computer would draw. Volume steps, mute and the feedback click all behave exactly as before; only the "
            "popup is gone. It runs as its own login item, so this keeps working even if Quillbeam crashes or is "
            "mid-update.");
    return QStringLiteral(
        "Quillbeam catches the volume keys before the system does and applies the change itself, so the system "
        "never has a reason to draw its panel, whichever version of it your computer would draw.");
}

// Takes ownership of the poll slot, which must not be null because showing and hiding the page use
// it unchecked. The five widget pointers have no initial value, so refresh() may run only after
// all of them are assigned.
HUDsPane::HUDsPane(std::unique_ptr<TaskSlot> pollSlot, QWidget *parent)
    : QWidget(parent)
    , m_poll(std::move(pollSlot))
{
    setAttribute(Qt::WA_TranslucentBackground);
    Settings &settings = Settings::shared();

    auto *notchCard = new SettingsCard(QStringLiteral("Show on the Notch"), {},
        QStringLiteral("A volume key slides the level down from the notch instead of leaving it to the system's own "
                       "panel. A call arrives the same way, with the two buttons on it."));
    notchCard->addRow(
        new SettingsRow(QStringLiteral("speaker.wave.2.fill"), SystemColor::orange, QStringLiteral("Volume"), {},
            boolSwitch(
                this, [&settings] { return settings.volumeLiveActivity(); },
                [&settings](bool on) { settings.setVolumeLiveActivity(on); })));
    m_callRow = new SettingsRow(QStringLiteral("phone.fill"), SystemColor::green, QStringLiteral("Incoming Calls"),
        callSubtitle(),
        boolSwitch(
            this, [&settings] { return settings.callLiveActivity(); },
            [&settings](bool on) { settings.setCallLiveActivity(on); }));
    notchCard->addRow(m_callRow);

    m_hudCard = new SettingsCard(QStringLiteral("Replace the System HUD"), {}, QStringLiteral(" "));
    m_popupRow = new SettingsRow(QStringLiteral("rectangle.slash"), SystemColor::pink,
        QStringLiteral("Hide the Built-In Volume Popup"), {},
        boolSwitch(
            this, [&settings] { return settings.hideSystemHUD(); },
            [&settings](bool on) { settings.setHideSystemHUD(on); }));
    m_hudCard->addRow(m_popupRow);
    StyledButton *loginItems = quietButton(QStringLiteral("Open Startup Applications…"), Skin::label());
    m_approvalRow = new SettingsRow({}, Skin::accent(), QStringLiteral("Background Helper"), {}, loginItems);
    m_hudCard->addRow(m_approvalRow);
    StyledButton *accessibility = quietButton(QStringLiteral("Open Accessibility Settings"), Skin::label());
    m_accessibilityRow = new SettingsRow({}, Skin::accent(), QStringLiteral("Accessibility"), {}, accessibility);
    m_hudCard->addRow(m_accessibilityRow);
    // A page that does not open says why in the row.
    connect(loginItems, &QAbstractButton::clicked, this, [this] {
        // A successful open also clears the message left by an earlier failure.
        const SettingsPageAnswer answer = PermissionCenter::openSettingsPage(Permission::LoginItem);
        m_approvalRow->setSubtitle(answer.opened ? QString() : answer.message);
    });
    connect(accessibility, &QAbstractButton::clicked, this, [this] {
        const SettingsPageAnswer answer = AccessibilityAuth::openSettings();
        m_accessibilityRow->setSubtitle(answer.opened ? QString() : answer.message);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(column({notchCard, m_hudCard}));

    // Turning the volume display off while this page is shown takes the popup switch with it.
    connect(&settings, &Settings::changed, this, [&settings](Option option) {
        // With the volume display off, refresh() dims the popup switch, so the user could no
        // longer turn it off by hand. The last condition skips the write when it is off already.
        if (option == Option::volumeLiveActivity && !settings.volumeLiveActivity() && settings.hideSystemHUD())
            settings.setHideSystemHUD(false);
    });
    connect(&CallController::shared(), &CallController::changed, this, [this] { refresh(); });
    onSettingsChange(this, [this] { refresh(); });

    // Starts from the cached answer so that the first refresh(), run inside poll(), does not fall
    // back to NotRegistered while a new read is under way.
    m_helper.status = lastStatus();
    poll();
}

// The flag is shared with pending status callbacks, whose copies keep it alive after the page is
// gone. They see false and return without touching the page.
HUDsPane::~HUDsPane()
{
    *m_alive = false;
}

void HUDsPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt can send more than one show event, for example when a minimised window is restored, so a
    // repeat already running is left alone.
    if (!m_poll->isPending())
        m_poll->scheduleRepeating(kPollIntervalMs, [this] { poll(); });
}

void HUDsPane::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Stops the repeat only. A status read already under way still delivers its answer to the
    // hidden page.
    m_poll->cancel();
}

void HUDsPane::poll()
{
    // The service manager may take seconds: its answer comes back later, one read at a time,
    // and the page shows the last one meanwhile.
    if (!m_reading) {
        // Set before the call: if the answer came back within it, setting the flag afterwards
        // would leave it true and block later reads. While a read takes 3.5 seconds, the polls in
        // between skip this block and update just the two values below.
        m_reading = true;
        HelperManager::readStatusInBackground([this, alive = m_alive](Status status) {
            // Must come before any use of a member. The callback changes widgets, so it has to run
            // on the GUI thread.
            if (!*alive)
                return;
            m_reading = false;
            m_helper.status = lastStatus() = status;
            refresh();
        });
    }
    m_helper.active = SystemHUD::isActive();
    m_helper.trusted = SystemHUD::isTrusted();
    refresh();
}

void HUDsPane::refresh()
{
    const Settings &settings = Settings::shared();
    m_callRow->setSubtitle(callSubtitle());
    m_popupRow->setEnabled(settings.volumeLiveActivity());
    const bool hiding = settings.hideSystemHUD();
    const bool awaitingApproval = m_helper.status == Status::RequiresApproval;
    // At most one of these two rows is visible. A helper that lacks both approval and trust shows
    // the approval row; once approved, it shows the Accessibility row until it is trusted. With
    // hiding off, both are gone.
    m_approvalRow->setVisible(hiding && awaitingApproval);
    m_accessibilityRow->setVisible(hiding && !awaitingApproval && !m_helper.trusted);
    m_hudCard->setFooter(hudFooter(m_helper));
}
