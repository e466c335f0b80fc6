// The session lock against logind and the screen saver played by real peers on a private bus,
// and against a private X server for the keyboard grab and idle time.
#include "core/Debug.h"
#include "core/Log.h"
#include "platform/SessionLockLinux.h"
#include "support/DBusMock.h"
#include "support/FakeLogind.h"
#include "support/FakeScreenSaver.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
// After gtest, whose names Xlib's macros would replace.
#include <X11/Xlib.h>

namespace {

using Event = SessionLock::Event;

// Counts the signals the lock listens for as they reach the test's connection, by sender, so a
// test waits for what was sent to arrive rather than for a time in which it should have.
class SignalTally : public QObject
{
    Q_OBJECT

public:
    explicit SignalTally(QDBusConnection bus)
        : m_bus(bus)
    {
        bus.connect(QString(), QString(), QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("ActiveChanged"), this, SLOT(heard(QDBusMessage)));
        bus.connect(QString(), QString::fromLatin1(FakeLogind::kSessionPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
            SLOT(heard(QDBusMessage)));
        bus.connect(QString(), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
            SLOT(heard(QDBusMessage)));
    }

    // True once `counted` holds and every receiver of what was counted (the lock too) has had it:
    // the connection's thread posts a signal to each receiver in turn, and a call answered
    // after it comes back only once that thread has moved past it.
    bool waitUntil(const std::function<bool()> &counted)
    {
        if (!::waitUntil(counted))
            return false;
        m_bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        QCoreApplication::sendPostedEvents();
        return true;
    }

    int from(const QString &sender) const { return m_senders.count(sender); }
    int total() const { return int(m_senders.size()); }

private Q_SLOTS:
    void heard(const QDBusMessage &message) { m_senders << message.service(); }

private:
    QDBusConnection m_bus;
    QStringList m_senders;
};

// The test's bus stands in for both the system and the session bus.
LinuxSessionLock::Options optionsOn(const PrivateBus &bus, const QString &sessionId = FakeLogind::kSessionId)
{
    return {bus.connection(), bus.connection(), sessionId, QByteArray()};
}

class SessionLockTest : public ::testing::Test
{
protected:
    SessionLockTest()
    {
        EXPECT_TRUE(logind.isServing());
        EXPECT_TRUE(screenSaver.isServing());
        Log::setSink([this](Log::Level, const QString &line) { log << line; });
    }
    ~SessionLockTest() override { Log::setSink({}); }

    std::unique_ptr<LinuxSessionLock> makeLock(const QString &sessionId = FakeLogind::kSessionId)
    {
        auto lock = std::make_unique<LinuxSessionLock>(optionsOn(bus, sessionId));
        lock->setEventHandler([this](Event event) { events << event; });
        return lock;
    }

    // A signal sent by a peer that does not own the service's name.
    void forge(const QString &path, const QString &interface, const QString &member, const QVariantList &arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
        signal.setArguments(arguments);
        ASSERT_TRUE(stranger.send(signal));
    }

    ScopedVirtualScheduler scheduler;
    PrivateBus bus;
    FakeLogind logind {bus};
    FakeScreenSaver screenSaver {bus};
    QDBusConnection stranger = bus.newConnection();
    QList<Event> events;
    QStringList log;
};

TEST_F(SessionLockTest, FindsTheSessionByItsIdentifierElseByTheProcess)
{
    EXPECT_EQ(makeLock()->sessionPath(), QString::fromLatin1(FakeLogind::kSessionPath));
    EXPECT_EQ(makeLock(QStringLiteral("unknown"))->sessionPath(), QString::fromLatin1(FakeLogind::kSessionPath));
    EXPECT_EQ(makeLock(QString())->sessionPath(), QString::fromLatin1(FakeLogind::kSessionPath));

    logind.setSessionOfAnyProcess(false);
    logind.setLockedHint(true, false);
    const auto none = makeLock(QStringLiteral("unknown"));
    EXPECT_FALSE(none->isAvailable());
    EXPECT_FALSE(none->isLocked()) << "no session, no lock state";
    EXPECT_TRUE(log.join('\n').contains(QLatin1String(SessionLock::kNotAvailable)));
}

TEST_F(SessionLockTest, LockedIsTheHintOrTheScreenSaversActiveState)
{
    const auto lock = makeLock();
    const struct
    {
        bool hint;
        bool active;
        bool locked;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "hint " << c.hint << " active " << c.active);
        logind.setLockedHint(c.hint, false);
        screenSaver.setActive(c.active, false);
        EXPECT_EQ(lock->isLocked(), c.locked);
    }
}

TEST_F(SessionLockTest, EventsFollowRealChangesFromTheServicesOwnersOnly)
{
    const auto lock = makeLock();
    SignalTally tally(bus.connection());
    logind.setLockedHint(true);
    ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events.first(), Event::locked);
    // The screen saver saying so too changes nothing.
    screenSaver.setActive(true);
    logind.setLockedHint(false);
    screenSaver.setActive(false);
    // Every one of these is handled before the state changes unannounced below: a signal handled
    // later would rightly read that new state and report it.
    ASSERT_TRUE(tally.waitUntil([&] { return tally.total() == 4; })) << tally.total();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events.last(), Event::unlocked);

    // A locker that sets no hint, but a stranger announces it first: only the owner counts.
    screenSaver.setActive(true, false);
    forge(QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
        QStringLiteral("ActiveChanged"), {true});
    forge(QString::fromLatin1(FakeLogind::kSessionPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"),
        {QStringLiteral("org.freedesktop.login1.Session"), QVariantMap {{QStringLiteral("LockedHint"), true}},
            QStringList()});
    forge(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"), {false});
    ASSERT_TRUE(tally.waitUntil([&] { return tally.from(stranger.baseService()) == 3; })) << tally.total();
    EXPECT_EQ(events.size(), 2) << "forged signals are not heard";
    screenSaver.setActive(true);
    ASSERT_TRUE(waitUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events.last(), Event::locked);

    logind.sendPrepareForSleep(true);
    logind.sendPrepareForSleep(false);
    ASSERT_TRUE(waitUntil([&] { return events.size() == 4; }));
    EXPECT_EQ(events.last(), Event::woke) << "only the wake, not the sleep";
}

TEST_F(SessionLockTest, LockAsksLogindFirst)
{
    logind.setLockerAnswers(true);
    const auto lock = makeLock();
    lock->lock();
    ASSERT_TRUE(waitUntil([&] { return events == QList<Event> {Event::locked}; }));
    scheduler->advance(LinuxSessionLock::kLockConfirmMs);
    EXPECT_EQ(logind.lockCalls(), 1);
    EXPECT_EQ(screenSaver.lockCalls(), 0);
}

TEST_F(SessionLockTest, LockFallsBackStepByStep)
{
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("record"));
    {
        QFile script(bin.filePath(QStringLiteral("xdg-screensaver")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + QFile::encodeName(record) + "'\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ScopedEnvironment environment;
    environment.set("PATH", QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));

    const auto lock = makeLock();
    // logind has no locker to pass the request to: 2 s later the screen saver is asked.
    lock->lock();
    EXPECT_EQ(logind.lockCalls(), 1);
    EXPECT_EQ(screenSaver.lockCalls(), 0);
    lock->lock();
    EXPECT_EQ(logind.lockCalls(), 1) << "one lock at a time";
    scheduler->advance(LinuxSessionLock::kLockConfirmMs);
    EXPECT_EQ(screenSaver.lockCalls(), 1);
    ASSERT_TRUE(waitUntil([&] { return events == QList<Event> {Event::locked}; }));
    scheduler->advance(LinuxSessionLock::kLockConfirmMs);
    EXPECT_FALSE(QFile::exists(record));

    // The screen saver cannot lock either: xdg-screensaver runs at once.
    screenSaver.setActive(false);
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
    screenSaver.setLockWorks(false);
    logind.setLockRefused(true);
    lock->lock();
    EXPECT_EQ(logind.lockCalls(), 2);
    EXPECT_EQ(screenSaver.lockCalls(), 2);
    // The script's file appears before its line is written: wait for the line.
    QByteArray recorded;
    ASSERT_TRUE(waitUntil([&] {
        QFile file(record);
        recorded = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return recorded.endsWith('\n');
    }));
    EXPECT_EQ(recorded, "lock\n");
    EXPECT_FALSE(log.join('\n').contains(QLatin1String(SessionLock::kNoWayToLock)));

    // Nothing can lock: the one line says so.
    environment.set("PATH", QFile::encodeName(QDir::cleanPath(bin.filePath(QStringLiteral("none")))));
    ASSERT_TRUE(waitUntil([&] {
        lock->lock();
        return log.contains(QStringLiteral("Quillbeam: no way to lock the screen on this system"));
    }));
}

namespace {

// logind played by python3-dbusmock, which can stall whole: one session with its LockedHint.
class MockLogind
{
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.login1");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/login1");
    static inline const QString kSession = QStringLiteral("/org/freedesktop/login1/session/c7");

    MockLogind(PrivateBus &bus, bool lockedHint)
        : mock(bus, kService, DBusMock::objectManagerArguments(kService, kPath, kService + ".Manager"), kPath)
    {
        const QString found = QStringLiteral("ret = dbus.ObjectPath('%1')").arg(kSession);
        mock.addMethod(kPath, kService + ".Manager", QStringLiteral("GetSession"), "s", "o", found);
        mock.addMethod(kPath, kService + ".Manager", QStringLiteral("GetSessionByPID"), "u", "o", found);
        mock.addObject(kSession, kService + ".Session", {{"LockedHint", lockedHint}});
    }

    DBusMock mock;
};

} // namespace

// A read of logind that fails says nothing about the lock: a locked session stays locked, asked
// or told of a change meanwhile, and no unlock is reported; an unlocked one stays unlocked.
TEST(SessionLockStalled, AFailedReadKeepsTheLockStateAsLastKnown)
{
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(testing::Message() << "locked " << locked);
        ScopedVirtualScheduler scheduler;
        PrivateBus bus;
        MockLogind logind(bus, locked);
        FakeScreenSaver screenSaver(bus);
        ASSERT_TRUE(logind.mock.isServing());
        ASSERT_TRUE(screenSaver.isServing());
        LinuxSessionLock::Options options = optionsOn(bus);
        options.callTimeoutMs = 1000;
        LinuxSessionLock lock(options);
        ASSERT_EQ(lock.sessionPath(), MockLogind::kSession);
        QList<Event> events;
        lock.setEventHandler([&](Event event) { events << event; });
        ASSERT_EQ(lock.isLocked(), locked);

        QStringList log;
        Debug::setEnabledForTesting(true);
        Log::setSink([&](Log::Level, const QString &line) { log << line; });
        QTemporaryDir folder;
        const QString release = folder.filePath(QStringLiteral("release"));
        logind.mock.stallUntil(release, bus.connection());
        EXPECT_EQ(lock.isLocked(), locked);
        // The screen saver's word brings a fresh read, which fails at logind.
        screenSaver.setActive(false);
        const QString failed = QStringLiteral("Quillbeam: screen lock: logind did not answer in time");
        EXPECT_TRUE(waitUntil([&] { return log.count(failed) == 2; })) << log.join('\n').toStdString();
        EXPECT_TRUE(events.isEmpty());
        Log::setSink({});
        Debug::setEnabledForTesting(false);
        QFile(release).open(QIODevice::WriteOnly);
        EXPECT_EQ(lock.isLocked(), locked);
    }
}

TEST(SessionLockX, TheKeyboardProbeSeesAGrabAndKeepsNoneItself)
{
    XvfbSession xvfb;
    ASSERT_TRUE(xvfb.isRunning());
    PrivateBus bus;
    LinuxSessionLock lock({bus.connection(), bus.connection(), QString(), xvfb.display().toLocal8Bit()});
    Display *locker = XOpenDisplay(xvfb.display().toLocal8Bit().constData());
    ASSERT_TRUE(locker);

    EXPECT_FALSE(lock.keyboardHeldByLocker());
    // The probe let go: another client can take the keyboard.
    ASSERT_EQ(XGrabKeyboard(locker, DefaultRootWindow(locker), False, GrabModeAsync, GrabModeAsync, CurrentTime),
        GrabSuccess);
    XSync(locker, False);
    EXPECT_TRUE(lock.keyboardHeldByLocker());
    XUngrabKeyboard(locker, CurrentTime);
    XSync(locker, False);
    EXPECT_FALSE(lock.keyboardHeldByLocker());
    XCloseDisplay(locker);

    const auto idle = lock.idleSeconds();
    ASSERT_TRUE(idle);
    EXPECT_GE(*idle, 0.0);
}

TEST(SessionLockX, WithoutADisplayNothingIsHeldAndNoIdleTimeIsKnown)
{
    PrivateBus bus;
    LinuxSessionLock lock({bus.connection(), bus.connection(), QString(), QByteArray(":999")});
    EXPECT_FALSE(lock.keyboardHeldByLocker());
    EXPECT_FALSE(lock.idleSeconds());
}

} // namespace

#include "SessionLockTest.moc"
