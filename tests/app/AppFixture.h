// The application shell over fakes: notch windows made of real view models on virtual time,
// and fake layers for every service start-up reaches.
#pragma once

#include "app/AppDelegate.h"
#include "app/NotchWindowSet.h"
#include "core/BackgroundJobs.h"
#include "model/NotchViewModel.h"
#include "model/NotchViewModelFixture.h"
#include "model/OnboardingFlow.h"
#include "model/UpdateFlow.h"
#include "platform/Platform.h"
#include "platform/PowerSource.h"
#include "platform/SleepInhibitor.h"
#include "services/APIKeyVault.h"
#include "services/BatteryMonitor.h"
#include "services/CaffeinateController.h"
#include "services/CalendarController.h"
#include "services/CallController.h"
#include "services/CircleSearchController.h"
#include "services/FaceVault.h"
#include "services/HelperManager.h"
#include "services/KeyringWatch.h"
#include "services/LocalStore.h"
#include "services/MediaController.h"
#include "services/PasswordVault.h"
#include "services/PermissionCenter.h"
#include "services/PresenceMonitor.h"
#include "services/RemoteImageCache.h"
#include "services/Settings.h"
#include "services/SportsController.h"
#include "services/StocksController.h"
#include "services/SystemTunewire.h"
#include "services/TimerController.h"
#include "services/TodoController.h"
#include "services/TrayController.h"
#include "services/UnlockCoordinator.h"
#include "services/VolumeWatcher.h"
#include "services/WidgetBridge.h"
#include "services/WindowSnapController.h"
#include "support/FakeAudioOutput.h"
#include "support/FakeCallService.h"
#include "support/FakeHapticEngine.h"
#include "support/FakeHotKeyRegistrar.h"
#include "support/FakePointer.h"
#include "support/FakePointerEvents.h"
#include "support/FakeSecretStore.h"
#include "support/FakeServiceRegistrar.h"
#include "support/FakeWidgetCenter.h"
#include "support/FakeWindowMover.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"
#include "views/notch/NotchContent.h"

#include <QThreadPool>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class FakePowerSource final : public PowerSource
{
public:
    std::optional<PowerReading> read() override { return PowerReading {true, 80, 100, false, true}; }
    void setChangeHandler(std::function<void()> handler) override { m_handler = std::move(handler); }

private:
    std::function<void()> m_handler;
};

class FakeSleepInhibitor final : public SleepInhibitor
{
public:
    std::optional<Cookie> inhibit(const QString &) override { return ++m_next; }
    void release(Cookie) override { }

private:
    Cookie m_next = 0;
};

// Screens side by side, 1440 × 900 each, in Qt's global space.
class FakeNotchWindowSet final : public NotchWindowSet
{
public:
    struct Screen
    {
        QRectF frame;
        bool housing = false;
    };

    explicit FakeNotchWindowSet(QList<Screen> screens)
        : screens(std::move(screens))
    {
    }

    void rebuild() override
    {
        ++rebuilds;
        viewModels.clear();
        for (const Screen &screen : screens)
            viewModels.push_back(
                std::make_unique<NotchViewModel>(NotchGeometry {200, screen.housing ? 37.0 : 24.0, screen.housing}));
    }
    void followScreenChanges() override { ++follows; }
    void applySharing() override { ++sharings; }
    void applyNotchSizes() override { ++sizeChanges; }
    int count() const override { return int(viewModels.size()); }
    NotchViewModel &viewModel(int index) const override { return *viewModels.at(size_t(index)); }
    std::optional<QRectF> screenFrame(int index) const override
    {
        if (gone.contains(index))
            return std::nullopt;
        return screens.at(index).frame;
    }
    bool screenHasHousing(int index) const override { return screens.at(index).housing; }
    void beginSnapFromHotkey(int index) override { snaps << index; }

    QList<Screen> screens;
    int sizeChanges = 0;
    QList<int> gone;
    std::vector<std::unique_ptr<NotchViewModel>> viewModels;
    int rebuilds = 0;
    int follows = 0;
    int sharings = 0;
    QList<int> snaps;
};

inline void resetAppControllers()
{
    // First: it observes the controllers reset below.
    WidgetBridge::resetSharedForTesting();
    TodoController::resetSharedForTesting();
    VolumeWatcher::resetSharedForTesting();
    CaffeinateController::resetSharedForTesting();
    APIKeyVault::resetSharedForTesting();
    // Its tick runs on the test's scheduler; the vaults' loads run on the thread pool.
    PresenceMonitor::resetSharedForTesting();
    BackgroundJobs::pool().waitForDone();
    FaceVault::resetSharedForTesting();
    PasswordVault::resetSharedForTesting();
    KeyringWatch::resetSharedForTesting();
    // Settings pages shown by a test start its watch on that test's virtual time.
    PermissionCenter::resetSharedForTesting();
    LocalStore::resetForTesting();
    resetSharedControllers();
}

class AppFixture : public ::testing::Test
{
protected:
    AppFixture()
    {
        installFakeLayers();
        // No media bridge process: the panels' media controller reads nothing.
        SystemTunewire::installSharedForTesting(std::make_unique<SystemTunewire>(
            SystemTunewire::Locations {QStringLiteral("/usr/bin/perl"), QString(), QString()}));
        ReleaseNotes::setEntriesForTesting(std::nullopt);
        // The program registers the tour's views in main(); a stand-in lets start-up run it here.
        NotchContent::setPeek(
            LiveActivity::Kind::hello, [](NotchViewModel &, const LiveActivity &) { return new QWidget; });
    }

    // Controllers an earlier test left behind are dropped while the layers they were built on
    // still exist (some keep a layer, and their reset talks to it), then once more on the fakes.
    void installFakeLayers()
    {
        resetAppControllers();
        auto audio = std::make_unique<FakeAudioOutput>();
        this->audio = audio.get();
        Platform::shared().install<AudioOutput>(std::move(audio));
        auto registrar = std::make_unique<FakeServiceRegistrar>(QStringLiteral("/opt/quillbeam/bin/quillbeam-helper"));
        this->registrar = registrar.get();
        Platform::shared().install<ServiceRegistrar>(std::move(registrar));
        Platform::shared().install<CallService>(std::make_unique<FakeCallService>());
        Platform::shared().install<HapticEngine>(std::make_unique<FakeHapticEngine>());
        Platform::shared().install<SecretStore>(std::make_unique<FakeSecretStore>());
        Platform::shared().install<PowerSource>(std::make_unique<FakePowerSource>());
        Platform::shared().install<SleepInhibitor>(std::make_unique<FakeSleepInhibitor>());
        auto hotKeys = std::make_unique<FakeHotKeyRegistrar>();
        this->hotKeys = hotKeys.get();
        Platform::shared().install<HotKeyRegistrar>(std::move(hotKeys));
        Platform::shared().install<PointerEvents>(std::make_unique<FakePointerEvents>());
        Platform::shared().install<WindowMover>(std::make_unique<FakeWindowMover>());
        auto pointer = std::make_unique<FakePointer>();
        this->pointer = pointer.get();
        Platform::shared().install<Pointer>(std::move(pointer));
        auto widgetCenter = std::make_unique<FakeWidgetCenter>();
        this->widgetCenter = widgetCenter.get();
        Platform::shared().install<WidgetCenter>(std::move(widgetCenter));
        resetAppControllers();
    }

    ~AppFixture() override
    {
        delegate.reset();
        // The start-up sweep runs on the pool with the fake store; let it end first.
        BackgroundJobs::pool().waitForDone();
        resetAppControllers();
        SystemTunewire::resetSharedForTesting();
        ReleaseNotes::setEntriesForTesting(std::nullopt);
        // A registration pass or heartbeat check may still be using the fake registrar.
        HelperManager::finishBackgroundPassesForTesting();
        Platform::shared().clear();
        NotchContent::setPeek(LiveActivity::Kind::hello, nullptr);
    }

    // Two screens: an external one first, then one with a camera housing.
    AppDelegate &makeDelegate(QList<FakeNotchWindowSet::Screen> screens
        = {{QRectF(0, 0, 1440, 900), false}, {QRectF(1440, 0, 1440, 900), true}})
    {
        auto windows = std::make_unique<FakeNotchWindowSet>(std::move(screens));
        this->windows = windows.get();
        delegate = std::make_unique<AppDelegate>(std::move(windows));
        delegate->setQuitHandler([this] { ++quits; });
        return *delegate;
    }

    // The whole start, its later turns on the event loop included.
    std::optional<int> launch(QStringList flags = {})
    {
        flags.prepend(QStringLiteral("quillbeam"));
        const std::optional<int> exitCode = delegate->applicationDidFinishLaunching(flags);
        clock().runDue();
        // Start-up's work on the pool (the Keychain sweep, the vaults' loads) logs from its own
        // thread: it ends here, so its lines never race the test's reads of a captured log.
        BackgroundJobs::pool().waitForDone();
        return exitCode;
    }

    Settings &settings() { return Settings::shared(); }
    VirtualScheduler &clock() { return *m_clock; }

    TemporaryHome m_home;
    ScopedVirtualScheduler m_clock;
    FakeAudioOutput *audio = nullptr;
    FakeServiceRegistrar *registrar = nullptr;
    FakeNotchWindowSet *windows = nullptr;
    FakeHotKeyRegistrar *hotKeys = nullptr;
    FakePointer *pointer = nullptr;
    FakeWidgetCenter *widgetCenter = nullptr;
    std::unique_ptr<AppDelegate> delegate;
    int quits = 0;
};
