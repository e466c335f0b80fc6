#include "AppFixture.h"
#include "services/HelperManager.h"
#include "support/FakeLoginItem.h"
#include "support/Wait.h"

#include "core/Defaults.h"
#include "core/Log.h"
#include "core/RenderMode.h"
#include "window/CircleSearchOverlayWindow.h"
#include "window/EditMenu.h"
#include "window/StatusItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenuBar>
#include <QTemporaryDir>

using StartUp = AppFixture;

namespace {

// A keyring that notes whether a keyring watch still pointed at it when it went away.
class RecordingSecretStore final : public SecretStore
{
public:
    explicit RecordingSecretStore(bool &watchedAtEnd)
        : m_watchedAtEnd(watchedAtEnd)
    {
    }
    ~RecordingSecretStore() override { m_watchedAtEnd = SharedInstance<KeyringWatch>::existing() != nullptr; }

    Lookup find(const QString &, const QString &) override { return {}; }
    Status findAny(const QString &) override { return Status::NotFound; }
    Status store(const QString &, const QString &, const QString &, const QByteArray &) override
    {
        return Status::Unavailable;
    }
    Status remove(const QString &, const std::optional<QString> &) override { return Status::NotFound; }

private:
    bool &m_watchedAtEnd;
};

} // namespace

TEST_F(StartUp, NormalStartBuildsWindowsStartsTheServicesAndRecordsTheVersion)
{
    settings().setHasSeenWelcome(true);
    settings().setLastSeenVersion(QString());
    makeDelegate();
    EXPECT_EQ(launch(), std::nullopt);

    EXPECT_EQ(AppDelegate::shared(), delegate.get());
    EXPECT_NE(delegate->mainMenu(), nullptr);
    EXPECT_NE(delegate->statusItem(), nullptr);
    EXPECT_EQ(windows->rebuilds, 1);
    EXPECT_EQ(windows->follows, 1);
    EXPECT_TRUE(audio->isWatching());
    HelperManager::finishBackgroundPassesForTesting();
    EXPECT_EQ(registrar->calls, QStringList {"register"}) << "registered off the main thread";
    // No release notes were missed: the version is recorded without a window.
    EXPECT_EQ(settings().lastSeenVersion(), ReleaseNotes::currentVersion());
    clock().advance(1000);
    EXPECT_EQ(delegate->sideWindows().welcomeWindow(), nullptr);
    // The widget bridge started: its first debounced pass asked both widgets to reload.
    EXPECT_TRUE(WidgetBridge::shared().isStarted());
    EXPECT_EQ(widgetCenter->reloads, (QStringList {"NowPlayingWidget", "TodoWidget"}));
}

// The notch is built at once; the media bridge, the tray item and the services start on the
// event loop's turns after it, all before the start is said to be done. A volume change in
// between is the level the watcher starts from, not a peek; the next one peeks.
TEST_F(StartUp, WhatTheNotchsFirstFrameDoesNotNeedStartsOnTheTurnsAfterIt)
{
    settings().setHasSeenWelcome(true);
    QStringList lines;
    Log::setSink([&](Log::Level, const QString &line) { lines << line; });
    const QString bridgeLine
        = QStringLiteral("Quillbeam: media bridge not bundled; falling back to the scripted players");
    makeDelegate();
    int started = 0;
    delegate->setOnStarted([&] {
        ++started;
        EXPECT_TRUE(lines.contains(bridgeLine));
        EXPECT_NE(delegate->statusItem(), nullptr);
        EXPECT_TRUE(audio->isWatching());
    });
    ASSERT_EQ(delegate->applicationDidFinishLaunching({QStringLiteral("quillbeam")}), std::nullopt);
    EXPECT_EQ(windows->rebuilds, 1);
    EXPECT_FALSE(lines.contains(bridgeLine)) << "the bridge waits for the event loop";
    EXPECT_EQ(delegate->statusItem(), nullptr);
    EXPECT_FALSE(audio->isWatching());
    EXPECT_EQ(started, 0);

    audio->changeElsewhere(OutputVolume {QStringLiteral("speakers"), 0.75, false});
    clock().runDue();
    BackgroundJobs::pool().waitForDone();
    Log::setSink({});
    EXPECT_EQ(started, 1);
    EXPECT_EQ(windows->viewModel(0).status(), NotchStatus::closed);
    audio->changeElsewhere(OutputVolume {QStringLiteral("speakers"), 0.5, false});
    clock().runDue();
    EXPECT_EQ(windows->viewModel(0).status(), NotchStatus::peek);
    EXPECT_EQ(windows->viewModel(0).activity(), LiveActivity::volume(0.5f, false));
    clock().advance(60000);
    EXPECT_EQ(started, 1);
}

TEST_F(StartUp, TheSnapHotKeyIsRegisteredAtStartAndReleasedAtQuit)
{
    makeDelegate();
    launch();
    EXPECT_TRUE(WindowSnapController::shared().isStarted());
    EXPECT_EQ(hotKeys->registered(HotKeyId::WindowSnap), (HotKey {1, 6144}));
    // Pressed with the pointer on the second screen: that screen's panel begins the snap.
    pointer->moveTo(QPointF(2000, 300));
    EXPECT_TRUE(hotKeys->press(HotKey {1, 6144}));
    EXPECT_EQ(windows->snaps, QList<int> {1});
    delegate->applicationWillTerminate();
    EXPECT_EQ(hotKeys->registered(HotKeyId::WindowSnap), std::nullopt);
    EXPECT_FALSE(WindowSnapController::shared().isStarted());
}

// Whoever changes a stored hot key (a settings page, Reset All, a hand edit of the file read
// back as the others' changes are), the key that acts is the one stored and shown, never the
// one registered at start.
TEST_F(StartUp, TheHotKeysThatActFollowTheStoredKeysWhoeverChangesThem)
{
    settings().setSnapHotKeyCode(2); // D
    settings().setSnapHotKeyLabel(QStringLiteral("\u2303\u2325D"));
    makeDelegate();
    launch();
    ASSERT_EQ(hotKeys->registered(HotKeyId::WindowSnap), (HotKey {2, 6144}));
    const struct
    {
        const char *name;
        std::function<void()> change;
        std::optional<HotKey> snap;
        std::optional<HotKey> circleSearch;
        bool grabs; // whether the change grabs anything anew
    } cases[] = {
        {"Reset All", [&] { settings().resetAll(); }, HotKey {1, 6144}, HotKey {19, 768}, true},
        {"a key and its modifiers changed together",
            [&] {
                const Settings::Batch batch(settings());
                settings().setSnapHotKeyCode(37);
                settings().setSnapHotKeyModifiers(768);
                settings().setCircleSearchHotKeyCode(20);
            },
            HotKey {37, 768}, HotKey {20, 768}, true},
        {"the same key stored again", [&] { settings().setSnapHotKeyCode(37); }, HotKey {37, 768}, HotKey {20, 768},
            false},
        {"a key out of range", [&] { settings().setSnapHotKeyModifiers(qint64(1) << 40); }, std::nullopt,
            HotKey {20, 768}, false},
        {"a hand edit of the file",
            [&] {
                ASSERT_TRUE(Defaults(Defaults::standard().filePath()).apply({{"snapHotKeyModifiers", 4096}}));
            },
            HotKey {37, 4096}, HotKey {20, 768}, true},
    };
    for (const auto &c : cases) {
        const int attempts = hotKeys->attempts();
        c.change();
        // A hand edit is read back once the file's change is seen.
        EXPECT_TRUE(waitUntil([&] {
            clock().advance(0);
            return hotKeys->registered(HotKeyId::WindowSnap) == c.snap;
        })) << c.name;
        EXPECT_EQ(hotKeys->registered(HotKeyId::CircleSearch), c.circleSearch) << c.name;
        EXPECT_EQ(hotKeys->attempts() > attempts, c.grabs) << c.name;
    }
    // The key that acts is the stored one: pressing it begins a snap; the key of the start is free.
    pointer->moveTo(QPointF(300, 300));
    EXPECT_TRUE(hotKeys->press(HotKey {37, 4096}));
    EXPECT_EQ(windows->snaps, QList<int> {0});
    EXPECT_FALSE(hotKeys->press(HotKey {2, 6144}));
}

// A change the preferences could not take while the program ran is written at quit when the
// file can be written by then; one that still cannot is named.
TEST_F(StartUp, ChangesThatCouldNotBeSavedAreTriedOnceMoreAtQuit)
{
    makeDelegate();
    launch();
    const QString file = Defaults::standard().filePath();
    const QString folder = QFileInfo(file).absolutePath();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile blocker(folder); // a file in the folder's place: no write succeeds, whoever runs the test
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    settings().setHoverDelay(0.5);
    (void)Defaults::standard().setValue(QStringLiteral("sessionNote"), QStringLiteral("kept"));
    ASSERT_EQ(Defaults::standard().unsavedKeys(), (QStringList {"hoverDelay", "sessionNote"}));
    ASSERT_TRUE(QFile::remove(folder));
    QStringList lines;
    Log::setSink([&](Log::Level, const QString &line) { lines << line; });
    delegate->applicationWillTerminate();
    Log::setSink({});
    EXPECT_FALSE(Defaults::standard().hasUnsavedChanges());
    EXPECT_TRUE(lines.filter("not kept").isEmpty()) << lines.join('\n').toStdString();
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(written.readAll()).object();
    EXPECT_DOUBLE_EQ(stored.value("hoverDelay").toDouble(), 0.5);
    EXPECT_EQ(stored.value("sessionNote").toString(), "kept");
}

TEST_F(StartUp, StoredHotKeysOutOfRangeAreNotRegistered)
{
    settings().setSnapHotKeyCode(qint64(1) << 33);
    settings().setCircleSearchHotKeyModifiers(-1);
    makeDelegate();
    launch();
    EXPECT_EQ(hotKeys->attempts(), 0);
    EXPECT_EQ(hotKeys->registered(HotKeyId::WindowSnap), std::nullopt);
    EXPECT_EQ(hotKeys->registered(HotKeyId::CircleSearch), std::nullopt);
}

TEST_F(StartUp, TheCircleSearchKeyIsRegisteredAtStartAndBeginsASearch)
{
    makeDelegate();
    launch();
    EXPECT_EQ(hotKeys->registered(HotKeyId::CircleSearch), (HotKey {19, 768}));
    // Offscreen there is no X display to freeze: once our windows are cleared off the screen,
    // the first panel opens on the failure.
    EXPECT_TRUE(hotKeys->press(HotKey {19, 768}));
    clock().advance(CircleSearchOverlayWindow::kClearedAfterMs);
    const CircleSearchController::State &state = CircleSearchController::shared().state();
    EXPECT_EQ(state.kind, CircleSearchController::State::Kind::failed);
    EXPECT_EQ(state.recovery, CircleSearchController::Recovery::grantScreenRecording);
    EXPECT_EQ(windows->viewModel(0).status(), NotchStatus::opened);
    EXPECT_EQ(windows->viewModel(0).tab(), NotchTab::nook);
    delegate->applicationWillTerminate();
    EXPECT_EQ(hotKeys->registered(HotKeyId::CircleSearch), std::nullopt);
}

TEST_F(StartUp, AVolumeChangeShowsThePeekOnEveryPanel)
{
    settings().setHasSeenWelcome(true);
    makeDelegate();
    launch();
    audio->changeElsewhere(OutputVolume {QStringLiteral("speakers"), 0.75, false});
    clock().runDue();
    ASSERT_EQ(windows->count(), 2);
    for (int i = 0; i < windows->count(); ++i) {
        EXPECT_EQ(windows->viewModel(i).status(), NotchStatus::peek);
        EXPECT_EQ(windows->viewModel(i).activity(), LiveActivity::volume(0.75f, false));
    }
    clock().advance(1399);
    EXPECT_EQ(windows->viewModel(1).status(), NotchStatus::peek);
    clock().advance(1000);
    EXPECT_EQ(windows->viewModel(1).status(), NotchStatus::closed);
}

TEST_F(StartUp, TheVolumePeekStaysAwayWhileItsSettingIsOff)
{
    makeDelegate();
    launch();
    settings().setVolumeLiveActivity(false);
    delegate->relayVolume(0.3f, true);
    EXPECT_EQ(windows->viewModel(0).status(), NotchStatus::closed);
}

TEST_F(StartUp, FirstRunBeginsTheTourOnTheHousingScreenAfterNineTenthsOfASecond)
{
    settings().setOnboardingStep(1);
    makeDelegate();
    launch();
    clock().advance(AppDelegate::kTourDelayMs - 1);
    EXPECT_FALSE(OnboardingFlow::shared().isRunning());
    clock().advance(1);
    EXPECT_TRUE(OnboardingFlow::shared().isRunning());
    EXPECT_EQ(OnboardingFlow::shared().step(), OnboardingFlow::Step::tutorial(0));
    EXPECT_EQ(windows->viewModel(1).status(), NotchStatus::peek);
    EXPECT_EQ(windows->viewModel(0).status(), NotchStatus::closed);
}

TEST_F(StartUp, WithoutTheTourViewsAFirstRunLeavesTheNotchClosedAndSaysSo)
{
    NotchContent::setPeek(LiveActivity::Kind::hello, nullptr);
    QStringList lines;
    Log::setSink([&](Log::Level, const QString &line) { lines << line; });
    makeDelegate();
    launch();
    clock().advance(AppDelegate::kTourDelayMs * 10);
    Log::setSink({});
    EXPECT_FALSE(OnboardingFlow::shared().isRunning());
    EXPECT_EQ(windows->viewModel(1).status(), NotchStatus::closed);
    EXPECT_FALSE(settings().hasSeenWelcome()) << "the tour still runs once it is built";
    EXPECT_TRUE(lines.contains("Quillbeam: start-up: the first-run tour is not built yet; skipped"));
}

TEST_F(StartUp, MissedReleaseNotesOpenWhatsNewAfterFourTenthsOfASecond)
{
    ReleaseNotes::setEntriesForTesting(QList<ReleaseNotesEntry> {
        {"1.0", "First", {}, {}, {}}, {"1.1", "Second", {}, {}, {}}, {"1.2", "Third", {}, {}, {}}});
    settings().setHasSeenWelcome(true);
    settings().setLastSeenVersion(QStringLiteral("1.0"));
    makeDelegate();
    launch();
    clock().advance(AppDelegate::kWhatsNewDelayMs - 1);
    EXPECT_EQ(delegate->sideWindows().welcomeWindow(), nullptr);
    clock().advance(1);
    QWidget *welcome = delegate->sideWindows().welcomeWindow();
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(welcome->isVisible());
    const WelcomeView *view = delegate->sideWindows().welcomeView();
    ASSERT_NE(view, nullptr);
    // The versions after the last one seen, oldest first.
    EXPECT_EQ(view->sectionHeadings(), (QStringList {"VERSION 1.1", "VERSION 1.2"}));
    // Nothing is recorded until the user dismisses the window.
    EXPECT_EQ(settings().lastSeenVersion(), "1.0");
}

TEST_F(StartUp, ADeveloperFlagReplacesTheNormalStart)
{
    makeDelegate();
    bool started = false;
    delegate->setOnStarted([&] { started = true; });
    EXPECT_EQ(launch({"--probe-search", "hud"}), 0);
    EXPECT_EQ(AppDelegate::shared(), delegate.get());
    EXPECT_EQ(windows->rebuilds, 0);
    EXPECT_EQ(delegate->mainMenu(), nullptr);
    EXPECT_FALSE(audio->isWatching());
    clock().advance(1000);
    EXPECT_FALSE(started);
}

TEST_F(StartUp, TheScreenReportWinsOverTheMenuReport)
{
    makeDelegate();
    EXPECT_EQ(launch({"--probe-menu", "--probe"}), 0);
    EXPECT_EQ(delegate->mainMenu(), nullptr);
}

TEST_F(StartUp, TheMenuReportRunsOnceTheEditMenuIsInstalled)
{
    makeDelegate();
    EXPECT_EQ(launch({"--probe-menu"}), 0);
    ASSERT_NE(delegate->mainMenu(), nullptr);
    EXPECT_EQ(windows->rebuilds, 0);
    EXPECT_EQ(delegate->statusItem(), nullptr);
}

TEST_F(StartUp, TheIconExportRunsInsteadOfTheNormalStartAndEndsTheRun)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    makeDelegate();
    EXPECT_EQ(launch({"--export-icon", folder.path()}), 0);
    EXPECT_EQ(windows->rebuilds, 0);
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("icon_512x512@2.png"))));
}

TEST_F(StartUp, AProbeRunsOnTheEventLoopInsteadOfTheNormalStartAndQuitsItself)
{
    makeDelegate();
    QStringList printed;
    int quits = 0;
    delegate->setProbeOutput([&printed](const QString &line) { printed << line; });
    delegate->setQuitHandler([&quits] { ++quits; });
    EXPECT_EQ(launch({"--probe-onboarding"}), std::nullopt);
    EXPECT_TRUE(delegate->runsMode());
    EXPECT_EQ(windows->rebuilds, 0);
    EXPECT_TRUE(printed.isEmpty()) << "started from the event loop";
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }));
    EXPECT_EQ(printed.last(), "\n=== onboarding probe: all checks passed ===");
    // Nothing of the normal start is there to release.
    delegate->applicationWillTerminate();
    EXPECT_EQ(delegate->statusItem(), nullptr);
    RenderMode::isActive = false;
}

TEST_F(StartUp, AValueFlagWithoutItsValueFallsThroughToTheNormalStart)
{
    makeDelegate();
    EXPECT_EQ(launch({"--render"}), std::nullopt);
    EXPECT_EQ(windows->rebuilds, 1);
}

TEST_F(StartUp, QuittingKeepsTheSettingsWindowFrameForTheNextRun)
{
    makeDelegate();
    launch();
    delegate->showSettingsWindow();
    delegate->sideWindows().settingsWindow()->resize(1000, 700);
    delegate->applicationWillTerminate();
    const auto saved = SideWindows::savedFrame(QString::fromLatin1(SideWindows::kSettingsFrameName));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->size(), QSize(1000, 700));
}

TEST_F(StartUp, SwitchingLaunchAtLoginOnOrOffMakesTheHelpersStartAtLoginFollowAtOnce)
{
    auto loginItem = std::make_unique<FakeLoginItem>();
    loginItem->enabled = true;
    Platform::shared().install<LoginItem>(std::move(loginItem));
    makeDelegate();
    launch();
    HelperManager::finishBackgroundPassesForTesting();
    registrar->calls.clear();

    settings().setLaunchAtLogin(true);
    HelperManager::finishBackgroundPassesForTesting();
    EXPECT_EQ(registrar->calls, QStringList {"followLoginStart"}) << "switched on, written now, not at the next start";
    registrar->calls.clear();
    settings().setLaunchAtLogin(false);
    HelperManager::finishBackgroundPassesForTesting();
    EXPECT_EQ(registrar->calls, QStringList {"followLoginStart"}) << "the helper itself is not stopped";
}

TEST_F(StartUp, QuitLeavesThisSessionsHelperRunningAndDropsItsUnwantedStartAtLogin)
{
    makeDelegate();
    launch();
    HelperManager::finishBackgroundPassesForTesting();
    registrar->calls.clear();
    delegate->applicationWillTerminate();
    // Done before the quit goes on, and the helper is not unregistered: it only removes its tap.
    EXPECT_EQ(registrar->calls, QStringList {"followLoginStart"});
}

TEST_F(StartUp, ControllersAnEarlierTestLeftAreDroppedBeforeTheirLayersAndFreshOnesReadTheFakes)
{
    // What a test without this fixture leaves behind: a keyring watch and a started battery
    // monitor on the layers it used.
    bool watchedAtEnd = false;
    Platform::shared().install<SecretStore>(std::make_unique<RecordingSecretStore>(watchedAtEnd));
    KeyringWatch::shared();
    BatteryMonitor::shared().start();
    installFakeLayers();
    EXPECT_FALSE(watchedAtEnd) << "the watch went first, while its store still existed";

    BatteryMonitor::shared().start();
    clock().advance(BatteryMonitor::kBackstopIntervalMs);
    EXPECT_TRUE(BatteryMonitor::shared().isPresent());
    EXPECT_EQ(BatteryMonitor::shared().percentage(), 80);
}
