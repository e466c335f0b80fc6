// The application shell: starts every service in a fixed order, owns the notch windows, the
// tray item, the main menu and the side windows, runs the developer flags' reports and
// releases what needs releasing when the program quits. Main thread only; one per process.
#pragma once

#include "app/LaunchModes.h"
#include "app/NotchWindowSet.h"
#include "app/ProbeOutput.h"
#include "core/ReleaseNotes.h"
#include "core/SettingsPane.h"
#include "core/TaskSlot.h"
#include "window/SideWindows.h"

#include <QObject>
#include <QPointF>
#include <functional>
#include <memory>
#include <optional>

class AutoUpdater;
class NotchViewModel;
class QMenuBar;
class StatusItem;

class AppDelegate final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppDelegate)

public:
    // How long the volume peek shows on every panel.
    static constexpr double kVolumePeekSeconds = 1.4;
    // Delays of the first-run tour and of the What's New window after start-up.
    static constexpr qint64 kTourDelayMs = 900;
    static constexpr qint64 kWhatsNewDelayMs = 400;
    static constexpr int kTourRetries = 3;

    explicit AppDelegate(std::unique_ptr<NotchWindowSet> windows, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The running delegate, set first thing at start-up; nullptr before and after.
    static AppDelegate *shared();

    // The start-up sequence. Returns the exit status when the run ends here (a report or a
    // developer mode), nothing when the program goes on running. The notch windows are built
    // here; what their first frame does not need starts on the event loop's next turns.
    std::optional<int> applicationDidFinishLaunching(const QStringList &arguments);
    // Called once, when the last of the start's later turns has run (never in a developer mode).
    void setOnStarted(std::function<void()> started) { m_onStarted = std::move(started); }
    // Quitting: releases the global hot keys and stops window snapping.
    void applicationWillTerminate();
    // What the quit entry and the modes call; QCoreApplication::quit unless a test sets another.
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }
    // A developer mode took the place of the normal start and runs on the event loop.
    bool runsMode() const { return m_runsMode; }
    // Where the modes print; standard output unless a test sets another.
    void setProbeOutput(ProbeOutput::Print print) { m_probeOutput = std::move(print); }

    // The tray item, present while Settings::showMenuBarIcon is on.
    void applyMenuBarIcon();
    StatusItem *statusItem() const { return m_statusItem.get(); }

    // Menu actions.
    void openNook();
    void openTray();
    void toggleKeepAwake();
    void openSettings();
    void openWelcome();
    void replayOnboarding();
    void openPermissions();
    void checkForUpdates();

    // The one updater, made on first use (start-up touches it).
    AutoUpdater &autoUpdater();
    // The program main() starts in this process's place after quitting; empty for none.
    const QString &relaunchProgram() const { return m_relaunchProgram; }
    // That program could not be started: the program of the version that ran before, with
    // `current` pointed back at it (empty when there is none); `failedVersion` names the other.
    QString relaunchFailed(const QString &why, QString *failedVersion);
    // The program of the version that ran before the install; empty when there is none.
    QString relaunchFallback() const;

    // The notch windows.
    NotchWindowSet &windows() const { return *m_windows; }
    void rebuildWindows();
    // The size options changed: every live notch is measured and placed again.
    void applyNotchSizes();
    void applyWindowSharing();
    // The panel that shows the tour and the permissions checklist: the first on a screen with
    // a camera housing, else the first; nullptr without windows.
    NotchViewModel *onboardingViewModel() const;

    // Side windows and the main menu.
    void installEditMenu();
    // The installed edit menu, made the first time it is read: a menu bar loads every image
    // format plugin for its extension button's icon (1.2 MB), and one never shown takes no
    // keys on X11. Null when none is installed.
    QMenuBar *mainMenu() const;
    void showWelcomeWindow(WelcomeMode mode, const QList<ReleaseNotesEntry> &entries);
    // With a widget, the Widgets page with that widget's options selected.
    void showSettingsWindow(
        std::optional<SettingsPane> pane = std::nullopt, std::optional<NookSection> widget = std::nullopt);
    void showPermissionsChecklist();
    SideWindows &sideWindows() { return m_sideWindows; }

    // The debug channel: armed only when QUILLBEAM_DEBUG is exactly "1"; each command runs
    // through handleDebug on the main thread, and only while there is a notch panel.
    void installDebugChannel();
    void handleDebug(const QString &command);
    // Appends "<UTC time>  <text>" as one line to the debug log in the logs folder; errors are
    // swallowed (the line went to the system log already).
    static void writeDebugReport(const QString &text);
    static QString debugLogPath();

    // The volume watcher's callback: every panel shows the volume peek.
    void relayVolume(float level, bool muted);
    // The window-snap hot key's trigger, with the pointer in Qt's global space.
    void snapFromHotkey(const QPointF &pointer);

private:
    std::optional<int> runMode(const LaunchModes::Choice &choice);
    // Keeps the mode's probe and lets the event loop run it.
    std::optional<int> runOnEventLoop(QObject *probe, const std::function<void()> &start);
    void reportMissingEnvironment();
    void registerNotchContent();
    // The media bridge, the tray item and the services, each on a turn of its own after the
    // notch has mapped.
    void startAfterTheNotch();
    void runNextStartStep();
    void startServices();
    // The windows, their sizes and the tray item follow their options whoever changes them (a
    // settings page, a hand edit, another login, a reset); the changes of one turn apply once.
    void followDisplayOptions();
    void applyDisplayOptions();
    void startCircleSearch();
    void startWindowSnapping();
    // The hot keys that act are the ones stored and shown, whoever changes them (a settings
    // page, a hand edit of the file, Reset All); the changes of one turn apply once, so a key
    // and its modifiers changed together are never grabbed half-changed.
    void followHotKeys();
    void welcomeOrWhatsNew();
    void quit();

    std::unique_ptr<NotchWindowSet> m_windows;
    std::unique_ptr<StatusItem> m_statusItem;
    mutable std::unique_ptr<QMenuBar> m_mainMenu;
    bool m_editMenuInstalled = false;
    SideWindows m_sideWindows;
    std::function<void()> m_quit;
    bool m_runsMode = false;
    bool m_servicesStarted = false;
    QList<std::function<void()>> m_startSteps;
    TaskSlot m_startStep;
    std::function<void()> m_onStarted;
    ProbeOutput::Print m_probeOutput = ProbeOutput::toStandardOutput;
    std::unique_ptr<QObject> m_probe;
    std::unique_ptr<AutoUpdater> m_autoUpdater;
    QString m_relaunchProgram;
    // What the windows were last built for; a rebuild is needed only when the option differs.
    std::optional<bool> m_windowsShowAllScreens;
    bool m_rebuildWanted = false;
    bool m_menuBarIconWanted = false;
    bool m_notchSizesWanted = false;
    TaskSlot m_displayOptions;
    TaskSlot m_hotKeys;
};
