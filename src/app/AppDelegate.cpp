#include "app/AppDelegate.h"

#include "app/AIProbe.h"
#include "app/AppIconExporter.h"
#include "app/CallProbe.h"
#include "app/DebugCommands.h"
#include "app/DropProbe.h"
#include "app/LiveUpdateProbe.h"
#include "app/MeetingProbe.h"
#include "app/OnboardingProbe.h"
#include "app/RenderHarness.h"
#include "app/SettingsProbe.h"
#include "app/ShortcutsProbe.h"
#include "app/UpdateProbe.h"
#include "core/BackgroundJobs.h"
#include "core/Debug.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/LogFile.h"
#include "core/Paths.h"
#include "core/RenderMode.h"
#include "core/Scheduler.h"
#include "core/WallClock.h"
#include "model/AutoUpdater.h"
#include "model/NotchViewModel.h"
#include "model/OnboardingFlow.h"
#include "platform/AppLauncher.h"
#include "platform/DebugNotifications.h"
#include "platform/Platform.h"
#include "platform/Pointer.h"
#include "platform/ScreenSource.h"
#include "platform/SecretStore.h"
#include "services/APIKeyVault.h"
#include "services/BatteryMonitor.h"
#include "services/CaffeinateController.h"
#include "services/CallController.h"
#include "services/CircleSearchController.h"
#include "services/ClipboardController.h"
#include "services/FaceUnlock.h"
#include "services/GlobalHotkey.h"
#include "services/HelperManager.h"
#include "services/LocalStore.h"
#include "services/MeetingController.h"
#include "services/Settings.h"
#include "services/SystemTunewire.h"
#include "services/VolumeWatcher.h"
#include "services/WidgetBridge.h"
#include "services/WindowSnapController.h"
#include "views/bluetooth/BluetoothContent.h"
#include "views/calendar/CalendarContent.h"
#include "views/circlesearch/CircleSearchContent.h"
#include "views/clipboard/ClipboardContent.h"
#include "views/faceid/FaceIDContent.h"
#include "views/kit/PasteGuard.h"
#include "views/meetings/MeetingContent.h"
#include "views/mirror/MirrorContent.h"
#include "views/music/MusicContent.h"
#include "views/notch/NotchContent.h"
#include "views/peeks/PeekContent.h"
#include "views/settings/SettingsActions.h"
#include "views/shortcuts/ShortcutsContent.h"
#include "views/sports/SportsContent.h"
#include "views/stocks/StocksContent.h"
#include "views/tray/TrayBody.h"
#include "views/weather/WeatherContent.h"
#include "views/widgets/WidgetsContent.h"
#include "window/CircleSearchOverlayWindow.h"
#include "window/EditMenu.h"
#include "window/StatusItem.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <fcntl.h>
#include <limits>
#include <unistd.h>
#include <utility>

namespace {

AppDelegate *s_shared = nullptr;

// Registers a hot key from its stored numbers; a number that no key code or mask can be is left
// unregistered, and said so. A refusal is logged by the hot key.
void applyStoredHotKey(GlobalHotkey &key, qint64 code, qint64 modifiers, const char *what)
{
    auto fits = [](qint64 value) { return value >= 0 && value <= qint64(std::numeric_limits<quint32>::max()); };
    if (fits(code) && fits(modifiers)) {
        // Held already: nothing to grab again.
        if (key.key() != HotKey {quint32(code), quint32(modifiers)})
            (void)key.apply(quint32(code), quint32(modifiers));
        return;
    }
    // No key that was stored before acts in its place.
    key.unregister();
    Log::failure(QStringLiteral("the stored %1 hot key (%2, %3) is out of range; it is not registered")
                     .arg(QLatin1String(what))
                     .arg(code)
                     .arg(modifiers));
}

constexpr auto kTourTitle = "The welcome tour";
constexpr auto kChecklistTitle = "The permissions checklist";

// Why a part of the tour cannot run in this build; empty when it can.
QString tourUnavailable(const char *what)
{
    if (OnboardingFlow::shared().areViewsAvailable())
        return {};
    return QStringLiteral("%1 is not built yet in this version of Quillbeam.").arg(QLatin1String(what));
}

} // namespace

AppDelegate::AppDelegate(std::unique_ptr<NotchWindowSet> windows, QObject *parent)
    : QObject(parent)
    , m_windows(std::move(windows))
    , m_quit([] { QCoreApplication::quit(); })
{
    // Before any window: no text field of the program pastes through Qt's own clipboard read.
    PasteGuard::install(Platform::shared().get<Pasteboard>());
}

AppDelegate::~AppDelegate()
{
    if (s_shared == this)
        s_shared = nullptr;
}

AppDelegate *AppDelegate::shared()
{
    return s_shared;
}

std::optional<int> AppDelegate::applicationDidFinishLaunching(const QStringList &arguments)
{
    s_shared = this;

    if (const auto choice = LaunchModes::choose(arguments))
        return runMode(*choice);

    installEditMenu();
    if (LaunchModes::wantsMenuReport(arguments)) {
        m_probeOutput(EditMenu::report(mainMenu()));
        return 0;
    }

    reportMissingEnvironment();
    // The panels' media controller starts the bridge as it is made; its process waits.
    SystemTunewire::shared().hold();
    registerNotchContent();
    rebuildWindows();
    m_windows->followScreenChanges();
    followDisplayOptions();
    welcomeOrWhatsNew();
    startAfterTheNotch();
    return std::nullopt;
}

void AppDelegate::startAfterTheNotch()
{
    // The event loop's first turn sends the notch's map; each of these runs on a turn of its
    // own after it, so the first frame and any input go between them. Nothing that happens
    // before a watcher starts is lost: the bridge reports what plays when it starts (a track
    // playing peeks, as at any start), and the volume watcher takes the level then as its last.
    m_startSteps = {
        [] { SystemTunewire::shared().release(); },
        [this] { applyMenuBarIcon(); },
        [this] { startServices(); },
        [this] {
            if (m_onStarted)
                m_onStarted();
        },
    };
    runNextStartStep();
}

void AppDelegate::runNextStartStep()
{
    if (m_startSteps.isEmpty())
        return;
    m_startStep.schedule(0, [this] {
        const std::function<void()> step = m_startSteps.takeFirst();
        step();
        runNextStartStep();
    });
}

std::optional<int> AppDelegate::runMode(const LaunchModes::Choice &choice)
{
    ProbeOutput::lineBuffered();
    const QPointer<AppDelegate> self(this);
    const auto quit = [self] {
        if (self)
            self->quit();
    };
    switch (choice.mode) {
    case LaunchModes::Mode::probeCalls: {
        // Runs until the process is stopped (QuitSignals turns Ctrl-C into a normal quit).
        auto *probe = new CallProbe(m_probeOutput);
        return runOnEventLoop(probe, [probe] { probe->run(); });
    }
    case LaunchModes::Mode::probeAI: {
        auto *probe = new AIProbe(choice.value, m_probeOutput, quit);
        return runOnEventLoop(probe, [probe] { probe->run(); });
    }
    case LaunchModes::Mode::probeUpdateLive: {
        const auto updater = [this]() -> AutoUpdater & { return autoUpdater(); };
        auto *probe = new LiveUpdateProbe(choice.install, updater, m_probeOutput, quit);
        return runOnEventLoop(probe, [probe] { probe->run(); });
    }
    case LaunchModes::Mode::probeUpdate: {
        auto *probe = new UpdateProbe(m_probeOutput, quit);
        return runOnEventLoop(probe, [probe] { probe->run(); });
    }
    case LaunchModes::Mode::probeOnboarding: {
        // Synchronous, but it ends through a normal quit: the controllers it touched are
        // left to the process's end, not to static destruction.
        const ProbeOutput::Print print = m_probeOutput;
        return runOnEventLoop(nullptr, [print, quit] {
            OnboardingProbe::run(print);
            quit();
        });
    }
    case LaunchModes::Mode::probeShortcuts: {
        auto *probe = new ShortcutsProbe(choice.shortcutName, m_probeOutput, quit);
        return runOnEventLoop(probe, [probe] { probe->run(); });
    }
    case LaunchModes::Mode::probeDrop: {
        auto *probe = new DropProbe(choice.stash, m_probeOutput, quit);
        return runOnEventLoop(probe, [probe] { probe->run(); });
    }
    case LaunchModes::Mode::probeMeeting: {
        const ProbeOutput::Print print = m_probeOutput;
        return runOnEventLoop(nullptr, [print, quit] { MeetingProbe::run(print, quit); });
    }
    case LaunchModes::Mode::probeSettings:
        SettingsProbe::run(choice.pane, choice.width, m_probeOutput, quit);
        m_runsMode = true;
        return std::nullopt;
    case LaunchModes::Mode::screenReport: {
        const ScreenSource &source = Platform::shared().get<ScreenSource>();
        QList<ScreenDescription> screens;
        for (const NotchScreen &screen : source.screens())
            screens << ScreenSource::description(screen, source.primary());
        const QString report = LaunchModes::screenReport(screens);
        if (!report.isEmpty())
            m_probeOutput(report);
        return 0;
    }
    case LaunchModes::Mode::searchReport:
        m_probeOutput(LaunchModes::searchReport(choice.value));
        return 0;
    case LaunchModes::Mode::render: {
        // The views register themselves with the notch; nothing they make may be stored.
        RenderMode::isActive = true;
        Settings::setPersistenceSuspended(true);
        registerNotchContent();
        // One synchronous pass, then a normal quit: the controllers it filled are left to the
        // process's end, not to static destruction.
        const QString folder = choice.value;
        return runOnEventLoop(nullptr, [folder, quit] {
            RenderHarness::run(folder);
            quit();
        });
    }
    case LaunchModes::Mode::exportIcon:
        AppIconExporter::run(choice.value);
        return 0;
    }
    return std::nullopt;
}

std::optional<int> AppDelegate::runOnEventLoop(QObject *probe, const std::function<void()> &start)
{
    m_probe.reset(probe);
    m_runsMode = true;
    // Started from the event loop, so a probe that is done at once can still quit it.
    QTimer::singleShot(0, this, start);
    return std::nullopt;
}

void AppDelegate::reportMissingEnvironment()
{
    // One line per problem; the program runs on with what it has.
    const QString resources = Paths::resourcesDir();
    if (!QFileInfo(resources).isDir())
        Log::failure(QStringLiteral("resources folder %1 is missing: the media bridge and the animations are "
                                    "unavailable")
                         .arg(resources));
    if (!QDBusConnection::sessionBus().isConnected())
        Log::failure(QStringLiteral("no D-Bus session bus: now playing, keep-awake, the secret store and the "
                                    "tray's StatusNotifierItem are unavailable"));
}

void AppDelegate::registerNotchContent()
{
    // The header's gear and the empty Nook's "Choose Widgets" open the settings window.
    const QPointer<AppDelegate> self(this);
    NotchContent::setShowSettings([self] {
        if (self)
            self->openSettings();
    });
    NotchContent::setShowSettingsPane([self](SettingsPane pane) {
        if (self)
            self->showSettingsWindow(pane);
    });
    NotchContent::setShowWidgetOptions([self](NookSection widget) {
        if (self)
            self->showSettingsWindow(SettingsPane::widgets, widget);
    });
    // What the settings pages push back to the shell.
    const auto ifAlive = [self](void (AppDelegate::*action)()) {
        return [self, action] {
            if (self)
                (self.data()->*action)();
        };
    };
    SettingsActions::set({ifAlive(&AppDelegate::rebuildWindows), ifAlive(&AppDelegate::showPermissionsChecklist),
        ifAlive(&AppDelegate::quit), ifAlive(&AppDelegate::applyWindowSharing),
        [self]() -> AutoUpdater * { return self ? &self->autoUpdater() : nullptr; }});
    // The Tray tab's drop zone and chips.
    TrayBody::registerView();
    // The other areas' views in the notch: Nook sections, dashboards, peeks.
    MusicContent::registerViews(Platform::shared().get<AppLauncher>());
    FaceIDContent::registerViews();
    BluetoothContent::registerViews();
    ClipboardContent::registerViews();
    ShortcutsContent::registerViews();
    CalendarContent::registerViews();
    WidgetsContent::registerViews();
    SportsContent::registerViews();
    StocksContent::registerViews();
    WeatherContent::registerViews();
    MeetingContent::registerViews();
    CircleSearchContent::registerViews();
    MirrorContent::registerViews();
    PeekContent::registerPeeks();
    // The tour and the permissions checklist are steps of the hello peek.
    OnboardingFlow::shared().setViewsAvailable(NotchContent::hasPeek(LiveActivity::Kind::hello));
    if (m_statusItem)
        m_statusItem->menuWillOpen();
}

void AppDelegate::startServices()
{
    // Every panel shows the volume peek.
    const QPointer<AppDelegate> self(this);
    VolumeWatcher::shared().setOnChange([self](float level, bool muted) {
        if (self)
            self->relayVolume(level, muted);
    });
    VolumeWatcher::shared().start();
    BatteryMonitor::shared().start();
    // The user manager's answers never hold up start-up or the panels.
    HelperManager::registerIfNeededInBackground({});
    // The helper's start at login follows launch at login at once, not at the next run.
    connect(&Settings::shared(), &Settings::changed, this, [](Settings::Option option) {
        if (option == Settings::Option::launchAtLogin)
            HelperManager::followLoginStartInBackground();
    });
    m_servicesStarted = true;
    CallController::shared().start();
    CaffeinateController::shared();
    // Loads the history and, while the clipboard section is on, watches the clipboard.
    ClipboardController::shared();
    WidgetBridge::shared().start();
    autoUpdater();
    APIKeyVault::shared();

    // The Keychain may keep us waiting, so the sweep runs off the main thread at low priority;
    // the store object was made here, on the main thread, as Platform requires.
    SecretStore *keychain = &Platform::shared().get<SecretStore>();
    BackgroundJobs::start([keychain] {
        QThread *thread = QThread::currentThread();
        thread->setPriority(QThread::LowPriority);
        LocalStore::sweepSupersededKeychainItems(keychain);
        thread->setPriority(QThread::NormalPriority);
    });

    FaceUnlock::startAtLaunch();
    startCircleSearch();
    startWindowSnapping();
    followHotKeys();
    installDebugChannel();
}

void AppDelegate::startCircleSearch()
{
    CircleSearchController &search = CircleSearchController::shared();
    search.setOverlay(std::make_unique<CircleSearchOverlayWindow>());
    const QPointer<AppDelegate> self(this);
    search.setPresentPanel([self] {
        if (self && self->m_windows->count() > 0)
            self->m_windows->viewModel(0).open(NotchTab::nook, false);
    });
    // The AI tab invites the user to press the stored key, so it is registered at launch too.
    const Settings &settings = Settings::shared();
    applyStoredHotKey(GlobalHotkey::circleSearch(), settings.circleSearchHotKeyCode(),
        settings.circleSearchHotKeyModifiers(), "circle-search");
}

void AppDelegate::startWindowSnapping()
{
    WindowSnapController &snapping = WindowSnapController::shared();
    QString why;
    if (!snapping.isAvailable(&why))
        Log::info(why);
    (void)snapping.start();
    // The hot key is registered from the stored settings, and follows them (followHotKeys).
    const Settings &settings = Settings::shared();
    GlobalHotkey &key = GlobalHotkey::windowSnap();
    applyStoredHotKey(key, settings.snapHotKeyCode(), settings.snapHotKeyModifiers(), "window-snap");
    const QPointer<AppDelegate> self(this);
    key.setOnTrigger([self] {
        if (self)
            self->snapFromHotkey(Platform::shared().get<Pointer>().position());
    });
}

void AppDelegate::followHotKeys()
{
    connect(&Settings::shared(), &Settings::changed, this, [this](Settings::Option option) {
        using Option = Settings::Option;
        if (option != Option::snapHotKeyCode && option != Option::snapHotKeyModifiers
            && option != Option::circleSearchHotKeyCode && option != Option::circleSearchHotKeyModifiers)
            return;
        if (!m_hotKeys.isPending())
            m_hotKeys.schedule(0, [] {
                const Settings &settings = Settings::shared();
                applyStoredHotKey(GlobalHotkey::windowSnap(), settings.snapHotKeyCode(), settings.snapHotKeyModifiers(),
                    "window-snap");
                applyStoredHotKey(GlobalHotkey::circleSearch(), settings.circleSearchHotKeyCode(),
                    settings.circleSearchHotKeyModifiers(), "circle-search");
            });
    });
}

void AppDelegate::welcomeOrWhatsNew()
{
    Settings &settings = Settings::shared();
    const QPointer<AppDelegate> self(this);
    if (!settings.hasSeenWelcome()) {
        if (!OnboardingFlow::shared().areViewsAvailable()) {
            Log::info(QStringLiteral("start-up: the first-run tour is not built yet; skipped"));
            return;
        }
        Scheduler::shared().schedule(kTourDelayMs, [self] {
            if (!self)
                return;
            if (NotchViewModel *viewModel = self->onboardingViewModel()) {
                const auto step = OnboardingFlow::Step::fromStored(Settings::shared().onboardingStep());
                OnboardingFlow::shared().begin(*viewModel, step, false, kTourRetries);
            }
        });
        return;
    }
    const QList<ReleaseNotesEntry> missed = ReleaseNotes::since(settings.lastSeenVersion());
    if (!missed.isEmpty()) {
        Log::info(QStringLiteral("start-up: What's New for %1 missed version(s) opens in %2 ms")
                      .arg(missed.size())
                      .arg(kWhatsNewDelayMs));
        Scheduler::shared().schedule(kWhatsNewDelayMs, [self, missed] {
            if (self)
                self->showWelcomeWindow(WelcomeMode::update, missed);
        });
        return;
    }
    if (settings.lastSeenVersion() != ReleaseNotes::currentVersion())
        settings.setLastSeenVersion(ReleaseNotes::currentVersion());
}

void AppDelegate::applicationWillTerminate()
{
    // A developer mode started none of what is released here.
    if (m_runsMode)
        return;
    // A meeting still recording is finished and kept, not lost with the process.
    if (MeetingController *meetings = MeetingController::existing())
        meetings->finishBeforeQuit();
    m_hotKeys.cancel();
    GlobalHotkey::circleSearch().unregister();
    GlobalHotkey::windowSnap().unregister();
    WindowSnapController::shared().stop();
    // The settings window's frame is kept for the next run.
    m_sideWindows.saveSettingsFrame();
    // A last try for what could not be written during the run; what still cannot is named.
    Defaults &preferences = Defaults::standard();
    if (preferences.hasUnsavedChanges() && !preferences.saveUnsavedChanges())
        Log::failure(QStringLiteral("preference changes not kept: %1").arg(preferences.unsavedKeys().join(u", ")));
    // The helper is left running; an autostart entry is left only when the user asked for login.
    if (m_servicesStarted)
        HelperManager::followLoginStartBeforeQuit();
}

void AppDelegate::quit()
{
    if (m_quit)
        m_quit();
}

// Status item.

void AppDelegate::applyMenuBarIcon()
{
    const bool wanted = Settings::shared().showMenuBarIcon();
    if (wanted && !m_statusItem) {
        StatusItem::Actions actions;
        actions.openNook = [this] { openNook(); };
        actions.openTray = [this] { openTray(); };
        actions.toggleKeepAwake = [this] { toggleKeepAwake(); };
        actions.openSettings = [this] { openSettings(); };
        actions.openWelcome = [this] { openWelcome(); };
        actions.replayOnboarding = [this] { replayOnboarding(); };
        actions.openPermissions = [this] { openPermissions(); };
        actions.checkForUpdates = [this] { checkForUpdates(); };
        actions.quit = [this] { quit(); };
        actions.keepAwakeActive = [] { return CaffeinateController::shared().isActive(); };
        actions.replayOnboardingUnavailable = [] { return tourUnavailable(kTourTitle); };
        actions.openPermissionsUnavailable = [] { return tourUnavailable(kChecklistTitle); };
        actions.checkForUpdatesUnavailable = [this] { return autoUpdater().disabledReason(); };
        m_statusItem = std::make_unique<StatusItem>(std::move(actions));
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            Log::info(QStringLiteral("no system tray on this desktop: the status item is not shown; the notch "
                                     "works without it"));
    } else if (!wanted && m_statusItem) {
        m_statusItem.reset();
    }
}

void AppDelegate::openNook()
{
    if (m_windows->count() > 0)
        m_windows->viewModel(0).open(NotchTab::nook, false);
}

void AppDelegate::openTray()
{
    if (m_windows->count() > 0)
        m_windows->viewModel(0).open(NotchTab::tray, true);
}

void AppDelegate::toggleKeepAwake()
{
    CaffeinateController::shared().toggle();
}

void AppDelegate::openSettings()
{
    showSettingsWindow(std::nullopt);
}

void AppDelegate::openWelcome()
{
    const std::optional<ReleaseNotesEntry> latest = ReleaseNotes::latest();
    showWelcomeWindow(WelcomeMode::update, latest ? QList {*latest} : QList<ReleaseNotesEntry> {});
}

void AppDelegate::replayOnboarding()
{
    NotchViewModel *viewModel = onboardingViewModel();
    if (!viewModel)
        return;
    // The stored step is where an unfinished tour resumes: kept while no tour can run.
    if (const QString why = tourUnavailable(kTourTitle); !why.isEmpty()) {
        Log::info(why);
        return;
    }
    Settings::shared().setOnboardingStep(0);
    const auto step = OnboardingFlow::Step::fromStored(Settings::shared().onboardingStep());
    OnboardingFlow::shared().begin(*viewModel, step, false, kTourRetries);
}

void AppDelegate::openPermissions()
{
    showPermissionsChecklist();
}

void AppDelegate::checkForUpdates()
{
    AutoUpdater &updater = autoUpdater();
    if (updater.updater())
        updater.checkNow();
    else
        Log::info(QStringLiteral("updates: nothing was checked: %1").arg(updater.disabledReason()));
}

AutoUpdater &AppDelegate::autoUpdater()
{
    if (!m_autoUpdater) {
        m_autoUpdater = std::make_unique<AutoUpdater>(Paths::executableDir());
        const QPointer<AppDelegate> self(this);
        m_autoUpdater->setRelaunch([self](const QString &program) {
            if (!self)
                return;
            // main() starts the new version once everything has quit normally.
            self->m_relaunchProgram = program;
            self->quit();
        });
    }
    return *m_autoUpdater;
}

QString AppDelegate::relaunchFailed(const QString &why, QString *failedVersion)
{
    return m_autoUpdater ? m_autoUpdater->relaunchFailed(why, failedVersion) : QString();
}

QString AppDelegate::relaunchFallback() const
{
    return m_autoUpdater ? m_autoUpdater->previousProgram() : QString();
}

// Notch windows.

void AppDelegate::rebuildWindows()
{
    m_windowsShowAllScreens = Settings::shared().showOnAllScreens();
    m_windows->rebuild();
}

void AppDelegate::followDisplayOptions()
{
    connect(&Settings::shared(), &Settings::changed, this, [this](Settings::Option option) {
        using Option = Settings::Option;
        switch (option) {
        case Option::showOnAllScreens:
            m_rebuildWanted = true;
            break;
        case Option::showMenuBarIcon:
            m_menuBarIconWanted = true;
            break;
        case Option::notchWidthAdjustment:
        case Option::notchHeightAdjustment:
        case Option::nookHeight:
            m_notchSizesWanted = true;
            break;
        default:
            return;
        }
        if (!m_displayOptions.isPending())
            m_displayOptions.schedule(0, [this] { applyDisplayOptions(); });
    });
}

void AppDelegate::applyDisplayOptions()
{
    const bool rebuild
        = std::exchange(m_rebuildWanted, false) && m_windowsShowAllScreens != Settings::shared().showOnAllScreens();
    const bool sizes = std::exchange(m_notchSizesWanted, false);
    // A rebuild measures the new windows with the sizes in force.
    if (rebuild)
        rebuildWindows();
    else if (sizes)
        applyNotchSizes();
    if (std::exchange(m_menuBarIconWanted, false))
        applyMenuBarIcon();
}

void AppDelegate::applyNotchSizes()
{
    m_windows->applyNotchSizes();
}

void AppDelegate::applyWindowSharing()
{
    m_windows->applySharing();
}

NotchViewModel *AppDelegate::onboardingViewModel() const
{
    const int count = m_windows->count();
    for (int i = 0; i < count; ++i) {
        if (m_windows->screenFrame(i) && m_windows->screenHasHousing(i))
            return &m_windows->viewModel(i);
    }
    return count > 0 ? &m_windows->viewModel(0) : nullptr;
}

// Side windows and the main menu.

void AppDelegate::installEditMenu()
{
    m_editMenuInstalled = true;
}

QMenuBar *AppDelegate::mainMenu() const
{
    if (m_editMenuInstalled && !m_mainMenu)
        m_mainMenu = EditMenu::build();
    return m_mainMenu.get();
}

void AppDelegate::showWelcomeWindow(WelcomeMode mode, const QList<ReleaseNotesEntry> &entries)
{
    const QPointer<AppDelegate> self(this);
    m_sideWindows.showWelcome(mode, entries, [self, mode] {
        Settings &settings = Settings::shared();
        if (mode == WelcomeMode::onboarding)
            settings.setHasSeenWelcome(true);
        settings.setLastSeenVersion(ReleaseNotes::currentVersion());
        if (!self)
            return;
        self->m_sideWindows.closeWelcome();
        if (mode == WelcomeMode::onboarding) {
            if (NotchViewModel *viewModel = self->onboardingViewModel()) {
                OnboardingFlow::shared().begin(
                    *viewModel, OnboardingFlow::Step::of(OnboardingFlow::Step::Kind::permissions), true, kTourRetries);
            }
        }
    });
}

void AppDelegate::showSettingsWindow(std::optional<SettingsPane> pane, std::optional<NookSection> widget)
{
    m_sideWindows.showSettings(pane, widget);
}

void AppDelegate::showPermissionsChecklist()
{
    if (const QString why = tourUnavailable(kChecklistTitle); !why.isEmpty() && onboardingViewModel()) {
        Log::info(why);
        return;
    }
    if (NotchViewModel *viewModel = onboardingViewModel()) {
        OnboardingFlow::shared().begin(
            *viewModel, OnboardingFlow::Step::of(OnboardingFlow::Step::Kind::permissions), true, kTourRetries);
    }
}

// Debug channel.

void AppDelegate::installDebugChannel()
{
    if (!Debug::isEnabled())
        return;
    const QPointer<AppDelegate> self(this);
    const bool listening = Platform::shared().get<DebugNotifications>().listen([self](const QString &command) {
        if (self)
            self->handleDebug(command);
    });
    if (!listening) {
        Log::failure(QStringLiteral("debug channel: the session bus cannot be listened to; not armed"));
        return;
    }
    Log::info(QStringLiteral("debug channel armed"));
}

void AppDelegate::handleDebug(const QString &command)
{
    // Without a panel no command runs, not even the reports.
    if (m_windows->count() == 0)
        return;
    DebugCommands::run(*this, m_windows->viewModel(0), command);
}

QString AppDelegate::debugLogPath()
{
    return LogFile::path(QStringLiteral("Quillbeam-debug.log"));
}

void AppDelegate::writeDebugReport(const QString &text)
{
    LogFile::append(QStringLiteral("Quillbeam-debug.log"), text);
}

// Callbacks.

void AppDelegate::relayVolume(float level, bool muted)
{
    if (!Settings::shared().volumeLiveActivity())
        return;
    for (int i = 0; i < m_windows->count(); ++i)
        m_windows->viewModel(i).showActivity(LiveActivity::volume(level, muted), kVolumePeekSeconds);
}

void AppDelegate::snapFromHotkey(const QPointF &pointer)
{
    if (!Settings::shared().windowSnapping())
        return;
    const int count = m_windows->count();
    for (int i = 0; i < count; ++i) {
        const auto frame = m_windows->screenFrame(i);
        if (frame && frame->contains(pointer)) {
            m_windows->beginSnapFromHotkey(i);
            return;
        }
    }
    if (count > 0)
        m_windows->beginSnapFromHotkey(0);
}
