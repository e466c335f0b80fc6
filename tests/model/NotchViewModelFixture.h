// A notch view model on virtual time over fresh shared controllers, a throw-away home
// and a fake call service.
#pragma once

#include "model/NotchViewModel.h"
#include "model/OnboardingFlow.h"
#include "model/UpdateFlow.h"
#include "platform/Platform.h"
#include "services/BatteryMonitor.h"
#include "services/CalendarController.h"
#include "services/CallController.h"
#include "services/CircleSearchController.h"
#include "services/MediaController.h"
#include "services/RemoteImageCache.h"
#include "services/Settings.h"
#include "services/SportsController.h"
#include "services/StocksController.h"
#include "services/TimerController.h"
#include "services/TrayController.h"
#include "services/UnlockCoordinator.h"
#include "services/WindowSnapController.h"
#include "support/FakeCallService.h"
#include "support/FakeHapticEngine.h"
#include "support/FakeWindowMover.h"
#include "support/LocalServices.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"

#include <gtest/gtest.h>
#include <memory>

// Drops the shared instances so that no state passes from one test to the next. The last call has
// to follow the reset of Settings, because it works on the Settings object that shared() hands out
// after that reset.
inline void resetSharedControllers()
{
    MediaController::resetSharedForTesting();
    CalendarController::resetSharedForTesting();
    TrayController::resetSharedForTesting();
    BatteryMonitor::resetSharedForTesting();
    SportsController::resetSharedForTesting();
    StocksController::resetSharedForTesting();
    TimerController::resetSharedForTesting();
    UnlockCoordinator::resetSharedForTesting();
    CircleSearchController::resetSharedForTesting();
    RemoteImageCache::resetSharedForTesting();
    WindowSnapController::resetSharedForTesting();
    CallController::resetSharedForTesting();
    UpdateFlow::resetSharedForTesting();
    OnboardingFlow::resetSharedForTesting();
    Settings::resetSharedForTesting();
    pointServicesAtThisMachine(Settings::shared());
}

// The constructor installs the fakes, resets the controllers and then builds the view model; the
// destructor undoes this in reverse. Tests get a closed notch with nothing playing.
class NotchViewModelFixture : public ::testing::Test
{
protected:
    // The drawn notch of a 1440 × 900 screen without a camera housing.
    static constexpr NotchGeometry kGeometry {200, 24, false};

    NotchViewModelFixture()
    {
        // Platform takes ownership on install, so the raw pointer is taken before the move. It
        // stays usable until the destructor calls Platform::clear().
        auto service = std::make_unique<FakeCallService>();
        calls = service.get();
        Platform::shared().install<CallService>(std::move(service));
        auto engine = std::make_unique<FakeHapticEngine>();
        haptics = engine.get();
        Platform::shared().install<HapticEngine>(std::move(engine));
        auto mover = std::make_unique<FakeWindowMover>();
        // The snap tests drag windows by these ids: 0x4200007 in the committing test and 7 in the
        // one where nothing moves.
        mover->addWindow(0x4200007, QRect(0, 0, 400, 300), 4242);
        mover->addWindow(7, QRect(0, 0, 400, 300), 4242);
        mover->addWindow(9, QRect(0, 0, 400, 300), 4242);
        Platform::shared().install<WindowMover>(std::move(mover));
        resetSharedControllers();
        // Comes last because the view model hooks itself into the shared controllers while it is
        // built. A reset after this point would leave it attached to dropped instances.
        vm = std::make_unique<NotchViewModel>(kGeometry);
    }

    ~NotchViewModelFixture() override
    {
        // The view model goes first, while the controllers it is attached to still exist; the
        // fakes go last, after the controllers that use them.
        vm.reset();
        resetSharedControllers();
        Platform::shared().clear();
    }

    Settings &settings() { return Settings::shared(); }
    VirtualScheduler &clock() { return *m_clock; }
    // The cast cuts to whole milliseconds: 1.4 moves the clock by 1400 ms, 0.0004 not at all.
    void advanceSeconds(double seconds) { clock().advance(qint64(seconds * 1000)); }

    static LiveActivity of(LiveActivity::Kind kind) { return LiveActivity::of(kind); }

    // A title alone is enough for beginArtworkPreview() to count something as playing.
    static Track track(const QString &title)
    {
        Track track;
        track.title = title;
        return track;
    }
    static SportsGame liveGame()
    {
        SportsGame game;
        game.id = QStringLiteral("401");
        game.away.abbreviation = QStringLiteral("LAL");
        game.home.abbreviation = QStringLiteral("BOS");
        game.state = GameState::live;
        return game;
    }
    static StockQuote quote(const QString &symbol)
    {
        StockQuote quote;
        quote.symbol = symbol;
        return quote;
    }

    // The home and the clock are members, so they exist before the constructor body touches a
    // controller and outlive the destructor body that resets them.
    TemporaryHome m_home;
    ScopedVirtualScheduler m_clock;
    // Not owned: both point into objects held by Platform.
    FakeCallService *calls = nullptr;
    FakeHapticEngine *haptics = nullptr;
    std::unique_ptr<NotchViewModel> vm;
};
