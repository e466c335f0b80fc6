// The notes, to-do and timer controllers in a throw-away home, on virtual time with a wall
// clock that moves with it, and with fake haptics, sounds and notifications.
#pragma once

#include "core/Defaults.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "platform/Platform.h"
#include "services/NotesController.h"
#include "services/Settings.h"
#include "services/TimerController.h"
#include "services/TodoController.h"
#include "support/FakeEventSound.h"
#include "support/FakeHapticEngine.h"
#include "support/FakeLoginItem.h"
#include "support/FakeUserNotifications.h"
#include "support/FakeWallClock.h"
#include "support/ScopedTimeZone.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <ostream>

// GoogleTest finds this overload through the argument's namespace, so it must stay in the global
// one, where QString lives. A failed comparison then shows readable text in quotes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QDateTime &moment, std::ostream *out)
{
    *out << moment.toString(Qt::ISODateWithMs).toStdString();
}

// Counts the emissions of one signal while it lives.
class SignalCount
{
public:
    // The slot takes no arguments, so a signal of any signature fits. It captures this, which ties
    // the connection to the counter's own address.
    template<class Object, class Signal> SignalCount(Object *object, Signal signal)
    {
        m_connection = QObject::connect(object, signal, [this] { ++m_count; });
    }
    // The watched object may outlive the counter, as a shared controller does, and a later
    // emission would then write to a dead m_count.
    ~SignalCount() { QObject::disconnect(m_connection); }
    int size() const { return m_count; }
    void clear() { m_count = 0; }

private:
    int m_count = 0;
    QMetaObject::Connection m_connection;
};

class NookControllersFixture : public ::testing::Test
{
protected:
    // Local time, in the fixture's zone.
    static QDateTime local(int year, int month, int day, int hour, int minute = 0, int second = 0)
    {
        return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
    }

    // The body runs after the members are built, so the zone is already in force when local()
    // turns 10:30 into a moment.
    NookControllersFixture()
    {
        // A Monday, late morning.
        clock->set(local(2026, 12, 14, 10, 30));
        auto haptics = std::make_unique<FakeHapticEngine>();
        auto sound = std::make_unique<FakeEventSound>();
        auto notifications = std::make_unique<FakeUserNotifications>();
        // The raw pointers are taken before the moves below hand ownership to Platform. They stay
        // usable until the destructor clears it.
        engine = haptics.get();
        sounds = sound.get();
        notices = notifications.get();
        Platform::shared().install<HapticEngine>(std::move(haptics));
        Platform::shared().install<EventSound>(std::move(sound));
        Platform::shared().install<UserNotifications>(std::move(notifications));
        Platform::shared().install<LoginItem>(std::make_unique<FakeLoginItem>());
        // Drops instances left from before, so the first shared() call in a test builds on the
        // fakes and the temporary home.
        resetControllers();
        Log::setSink([this](Log::Level, const QString &line) { log << line; });
    }
    ~NookControllersFixture() override
    {
        // The sink writes to the log member through this, so it is taken out before anything is
        // torn down.
        Log::setSink({});
        // Controllers go while the fakes, the scheduler and the home still exist: Platform is
        // cleared next, and the members die only after this body.
        resetControllers();
        Platform::shared().clear();
    }

    static void resetControllers()
    {
        NotesController::resetSharedForTesting();
        TodoController::resetSharedForTesting();
        TimerController::resetSharedForTesting();
        Settings::resetSharedForTesting();
    }

    // The preferences file as it is on disk.
    static QJsonObject preferences()
    {
        QFile file(Paths::preferencesFile());
        // Without a file the object is empty, so looking up a key gives an undefined value. Tests
        // use that to show nothing was written.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    static void store(const QString &key, const QJsonValue &value)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on, marked as failed.
        ASSERT_TRUE(Defaults::standard().setValue(key, value));
    }

    int levelTaps() const { return int(engine->tapsAtMs.size()); }
    int alignmentTaps() const { return int(engine->alignmentTapsAtMs.size()); }
    void forgetTaps()
    {
        engine->tapsAtMs.clear();
        engine->alignmentTapsAtMs.clear();
    }

    // Berlin: a zone with daylight-saving changes, whatever the machine's zone is.
    ScopedTimeZone zone {"Europe/Berlin"};
    TemporaryHome home;
    ScopedVirtualScheduler scheduler;
    // Takes the scheduler's address, so it must be declared after it. The start moment stays null
    // until the constructor sets it.
    ScopedWallClock clock {QDateTime(), &*scheduler};
    FakeHapticEngine *engine = nullptr;
    FakeEventSound *sounds = nullptr;
    FakeUserNotifications *notices = nullptr;
    QStringList log;
};
