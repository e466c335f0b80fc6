// A notch window controller on virtual time over fake screens, pointer, panel windowing and
// window mover, with fresh shared controllers and a throw-away home.
#pragma once

#include "model/NotchViewModelFixture.h"
#include "services/SystemTunewire.h"
#include "support/FakePanelWindowing.h"
#include "support/FakePointer.h"
#include "support/FakePointerEvents.h"
#include "support/FakeScreenSource.h"
#include "support/FakeWindowMover.h"
#include "window/NotchWindowController.h"

// Fills the shared Platform with fakes, keeps raw pointers to most of them and gives each test a
// single 1440 × 900 screen at the origin. A test changes the world through those pointers, then
// advances the virtual clock so that pointer polls can run. Platform and the shared controllers
// are process-wide, so construction and destruction both reset them to keep one test's state out
// of the next.
class NotchWindowFixture : public ::testing::Test
{
protected:
    static constexpr quint32 kMainId = 1;
    static constexpr qint64 kPollMs = NotchWindowController::kPollIntervalMs;

    NotchWindowFixture()
    {
        Platform::shared().install<CallService>(std::make_unique<FakeCallService>());
        haptics = install(std::make_unique<FakeHapticEngine>());
        pointer = install(std::make_unique<FakePointer>());
        windowing = install(std::make_unique<FakePanelWindowing>());
        screens = install(std::make_unique<FakeScreenSource>());
        mover = install(std::make_unique<FakeWindowMover>());
        pointerEvents = install(std::make_unique<FakePointerEvents>());
        screens->setScreens({FakeScreenSource::screen(kMainId, QRect(0, 0, 1440, 900))});
        resetSharedControllers();
    }

    ~NotchWindowFixture() override
    {
        // Reset comes before clear(), so controllers being torn down still find the fakes
        // installed.
        resetSharedControllers();
        SystemTunewire::resetSharedForTesting(); // the media controller started it on our scheduler
        Platform::shared().clear();
    }

    template<class T> T *install(std::unique_ptr<T> layer)
    {
        // Taken before the move, which leaves `layer` null; ownership goes to Platform and the
        // fixture only borrows.
        T *raw = layer.get();
        using Interface = std::remove_pointer_t<decltype(interfaceOf(raw))>;
        Platform::shared().install<Interface>(std::move(layer));
        return raw;
    }

    // Null when no current fake screen has this id, so a test that swaps the screens must pass an
    // id from the new list.
    std::unique_ptr<NotchWindowController> makeController(quint32 id = kMainId)
    {
        for (const NotchScreen &screen : screens->screens()) {
            if (screen.displayId == id)
                return std::make_unique<NotchWindowController>(screen);
        }
        return nullptr;
    }

    // Far from the notch only every third firing polls: this long surely holds a poll.
    static constexpr qint64 kSurePollMs = 3 * kPollMs;

    // Polls for `ms` of virtual time.
    void run(qint64 ms) { clock->advance(ms); }
    // The pointer moves before time advances, so a poll within `ms` sees the new position.
    void moveAndPoll(const QPointF &point, qint64 ms = kSurePollMs)
    {
        pointer->moveTo(point);
        run(ms);
    }

    Settings &settings() { return Settings::shared(); }

    TemporaryHome home;
    ScopedVirtualScheduler clock;
    FakeHapticEngine *haptics = nullptr;
    FakePointer *pointer = nullptr;
    FakePanelWindowing *windowing = nullptr;
    FakeScreenSource *screens = nullptr;
    FakeWindowMover *mover = nullptr;
    FakePointerEvents *pointerEvents = nullptr;

private:
    // Declarations without bodies: install() uses them only inside decltype, where overload
    // resolution maps a fake to the interface it is registered under. A new fake passed to
    // install() needs its own overload here.
    static HapticEngine *interfaceOf(FakeHapticEngine *);
    static Pointer *interfaceOf(FakePointer *);
    static PanelWindowing *interfaceOf(FakePanelWindowing *);
    static ScreenSource *interfaceOf(FakeScreenSource *);
    static WindowMover *interfaceOf(FakeWindowMover *);
    static PointerEvents *interfaceOf(FakePointerEvents *);
};
