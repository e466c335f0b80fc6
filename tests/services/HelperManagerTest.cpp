// The helper's registration pass and heartbeat checks, on a fake registration and virtual time.
#include "services/HelperManager.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "platform/Platform.h"
#include "services/SystemHUD.h"
#include "support/FakeServiceRegistrar.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"

#include <QFile>
#include <QThread>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using Status = ServiceRegistrar::Status;

// Wall-clock seconds at virtual time 0.
constexpr double kStartSeconds = 1'700'000'000.0;

// The tests share a fake registrar, a log they can search and a clock that moves with the
// scheduler. Registrar calls made by heartbeat checks run on another thread, so their results may
// be read only after finishBackgroundPassesForTesting() has returned.
class HelperManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile helper(home.file(QStringLiteral("quillbeam-helper")));
        ASSERT_TRUE(helper.open(QIODevice::WriteOnly));
        helper.write("helper!");
        helper.close();
        auto fake = std::make_unique<FakeServiceRegistrar>(helper.fileName());
        // Platform owns the fake from the next line on; a test that installs another registrar
        // reads what it needs from this one first.
        registrar = fake.get();
        Platform::shared().install<ServiceRegistrar>(std::move(fake));
        // SystemHUD counts in seconds and the scheduler in milliseconds: after advance(9900) this
        // clock reads kStartSeconds + 9.9.
        SystemHUD::setClockForTesting([this] { return kStartSeconds + scheduler->nowMs() / 1000.0; });
        Log::setSink([this](Log::Level, const QString &line) { logLines << line; });
    }

    void TearDown() override
    {
        // A heartbeat check still under way needs the registrar until it answered.
        HelperManager::finishBackgroundPassesForTesting();
        // The sink and the clock both capture the fixture, so they are taken out before it is
        // destroyed, but after the passes that may still log.
        Log::setSink({});
        SystemHUD::setClockForTesting({});
        Platform::shared().clear();
    }

    Defaults &defaults() { return Defaults::standard(); }
    // Runs the heartbeat checks due in `ms` and waits for their registrar calls.
    void advanceAndSettle(qint64 ms)
    {
        // Advancing starts a due check but does not wait for its registrar calls. The next check
        // of a chain is expected once those calls have settled, so the tests step through a chain
        // one call at a time.
        scheduler->advance(ms);
        HelperManager::finishBackgroundPassesForTesting();
    }
    // Stores the present virtual time, so the heartbeat counts as fresh for less than ten seconds
    // from here.
    void beat() { ASSERT_TRUE(defaults().setValue(QStringLiteral("helperHeartbeat"), SystemHUD::now())); }
    bool logged(const QString &text) const { return logLines.contains(QStringLiteral("Quillbeam: ") + text); }
    void storeCurrentFingerprint()
    {
        // Makes a pass see an unchanged helper. The optional is dereferenced, so the helper file
        // must exist when this is called.
        ASSERT_TRUE(
            defaults().setValue(QStringLiteral("helperBinaryFingerprint"), *HelperManager::currentBinaryFingerprint()));
    }

    TemporaryHome home;
    ScopedVirtualScheduler scheduler;
    FakeServiceRegistrar *registrar = nullptr;
    QStringList logLines;
};

} // namespace

TEST_F(HelperManagerTest, HeartbeatIsTrustedUnderTenSecondsOnVirtualTime)
{
    // Both flags stay on throughout, so the answers below can change only through the heartbeat's
    // age.
    ASSERT_TRUE(defaults().setValue(QStringLiteral("helperTapActive"), true));
    ASSERT_TRUE(defaults().setValue(QStringLiteral("helperTrusted"), true));
    beat();
    scheduler->advance(9900);
    EXPECT_TRUE(SystemHUD::heartbeatIsFresh());
    EXPECT_TRUE(SystemHUD::isActive());
    EXPECT_TRUE(SystemHUD::isTrusted());
    // 9.9 s was still fresh; this step makes the age exactly 10.0 s, and the limit itself counts
    // as stale.
    scheduler->advance(100);
    EXPECT_FALSE(SystemHUD::heartbeatIsFresh());
    EXPECT_FALSE(SystemHUD::isActive());
    EXPECT_FALSE(SystemHUD::isTrusted());
}

TEST_F(HelperManagerTest, HudAnswersFollowTheFlagsOnlyWhileTheHeartbeatIsFresh)
{
    struct Case
    {
        const char *name;
        std::optional<double> heartbeatAge; // nothing: no heartbeat stored
        double heartbeatValue; // used when the age is not given
        bool tapActive;
        bool trusted;
        bool expectActive;
        bool expectTrusted;
    };
    // Age 5.0 stores now - 5 and passes; age 10.0 sits on the limit and turns both answers off
    // although both flags are on. Zero and -1 are stored as they stand, not as an age.
    const Case cases[] = {
        {"fresh, both on", 0.0, 0, true, true, true, true},
        {"fresh, tap off", 5.0, 0, false, true, false, true},
        {"fresh, untrusted", 5.0, 0, true, false, true, false},
        {"exactly ten seconds", 10.0, 0, true, true, false, false},
        {"long stale", 3600.0, 0, true, true, false, false},
        {"zero heartbeat", std::nullopt, 0, true, true, false, false},
        {"negative heartbeat", std::nullopt, -1, true, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(defaults().setValue(QStringLiteral("helperTapActive"), c.tapActive));
        ASSERT_TRUE(defaults().setValue(QStringLiteral("helperTrusted"), c.trusted));
        const double heartbeat = c.heartbeatAge ? SystemHUD::now() - *c.heartbeatAge : c.heartbeatValue;
        ASSERT_TRUE(defaults().setValue(QStringLiteral("helperHeartbeat"), heartbeat));
        EXPECT_EQ(SystemHUD::isActive(), c.expectActive);
        EXPECT_EQ(SystemHUD::isTrusted(), c.expectTrusted);
    }
}

TEST_F(HelperManagerTest, FingerprintIsSizeAndShortestModificationTime)
{
    const QByteArray path = QFile::encodeName(registrar->executable);
    // The seconds are written with as few decimals as they need but at least one: 250,000,000 ns
    // gives .25 and a whole second gives .0. The format must stay stable, since a stored
    // fingerprint that differs makes the next pass register the helper anew.
    for (const auto &[nanoseconds, expected] : {std::pair {250'000'000L, "7-1600000000.25"}, {0L, "7-1600000000.0"}}) {
        const timespec times[2] = {{1'600'000'000, nanoseconds}, {1'600'000'000, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        EXPECT_EQ(HelperManager::currentBinaryFingerprint(), QString::fromLatin1(expected));
    }
    // Without a file there is no fingerprint at all, which a pass tells apart from a changed one.
    registrar->executable = home.file(QStringLiteral("missing"));
    EXPECT_EQ(HelperManager::currentBinaryFingerprint(), std::nullopt);
}

TEST_F(HelperManagerTest, FirstLaunchStoresTheFingerprintAndRegisters)
{
    HelperManager::registerIfNeeded();
    EXPECT_EQ(registrar->calls, QStringList {"register"});
    EXPECT_EQ(
        defaults().stringValue(QStringLiteral("helperBinaryFingerprint")), HelperManager::currentBinaryFingerprint());
    EXPECT_TRUE(logged("helper status before register = notRegistered"));
    EXPECT_TRUE(logged("helper register() succeeded, status now = enabled"));

    // The helper comes up and beats before the check 12 s later: nothing more happens.
    scheduler->advance(11000);
    // Stored at 11 s, this beat is 1 s old when the check runs at 12 s. Had it come at the start,
    // it would be past the ten-second limit by then.
    beat();
    scheduler->advance(1000);
    EXPECT_EQ(registrar->calls, QStringList {"register"});
    // A check that finds a fresh heartbeat ends the chain and schedules no successor.
    EXPECT_FALSE(scheduler->hasPending());
}

TEST_F(HelperManagerTest, ReplacedHelperIsReregisteredOnceBeforeTheHeartbeatCheck)
{
    registrar->currentStatus = Status::Enabled;
    // Cannot match the seven-byte helper, whose fingerprint starts with 7-, so the pass takes the
    // helper for replaced even though the registrar reports it enabled.
    ASSERT_TRUE(defaults().setValue(QStringLiteral("helperBinaryFingerprint"), QStringLiteral("1-1.0")));
    HelperManager::registerIfNeeded();
    EXPECT_EQ(registrar->calls, (QStringList {"unregister", "register"}));
    EXPECT_TRUE(logged("helper binary changed since the last registration — re-registering for it"));
    EXPECT_TRUE(logged("helper unregistered"));
    EXPECT_TRUE(logged("helper re-registered, status now = enabled"));
    // The new fingerprint replaces the old, otherwise later passes would register the same helper
    // again.
    EXPECT_EQ(
        defaults().stringValue(QStringLiteral("helperBinaryFingerprint")), HelperManager::currentBinaryFingerprint());
    EXPECT_EQ(scheduler->nextDueMs(), HelperManager::kHeartbeatCheckDelayMs);
}

TEST_F(HelperManagerTest, SameHelperAlreadyEnabledOnlyChecksTheHeartbeat)
{
    registrar->currentStatus = Status::Enabled;
    storeCurrentFingerprint();
    HelperManager::registerIfNeeded();
    EXPECT_TRUE(registrar->calls.isEmpty());
    // Stops 1 ms before the check, so that the beat is in place just before it is read. With the
    // status enabled and the fingerprint unchanged, the pass itself has made no registrar call.
    scheduler->advance(HelperManager::kHeartbeatCheckDelayMs - 1);
    beat();
    scheduler->advance(1);
    EXPECT_TRUE(registrar->calls.isEmpty());
}

TEST_F(HelperManagerTest, SilentHelperIsReregisteredTwiceThenSwitchedOff)
{
    registrar->currentStatus = Status::Enabled;
    storeCurrentFingerprint();
    // No beat is stored in this test. The checks at 12 s and 24 s each unregister and register,
    // which makes 2 and then 4 calls; the one at 36 s has no retry left and just unregisters, the
    // fifth call.
    HelperManager::registerIfNeeded();

    advanceAndSettle(12000);
    EXPECT_TRUE(logged("helper is registered but not running — re-registering (2 retries left)"));
    EXPECT_EQ(registrar->calls, (QStringList {"unregister", "register"}));
    advanceAndSettle(12000);
    EXPECT_TRUE(logged("helper is registered but not running — re-registering (1 retries left)"));
    EXPECT_EQ(registrar->calls.size(), 4);
    advanceAndSettle(12000);
    EXPECT_TRUE(logged("helper still silent after re-registering — disabling it rather than leaving systemd to retry "
                       "forever"));
    EXPECT_EQ(registrar->calls, (QStringList {"unregister", "register", "unregister", "register", "unregister"}));
    EXPECT_EQ(registrar->currentStatus, Status::NotRegistered);
    EXPECT_FALSE(scheduler->hasPending());
}

TEST_F(HelperManagerTest, HelperAwaitingApprovalIsNeitherReregisteredNorSwitchedOff)
{
    registrar->currentStatus = Status::RequiresApproval;
    registrar->registerError = QStringLiteral("switched off by the user");
    HelperManager::registerIfNeeded();
    EXPECT_TRUE(logged("could not register the background helper: switched off by the user (requiresApproval)"));
    // Spans three check delays, enough for a first check to act if it took the missing heartbeat
    // for a helper that had died. The helper is silent because it still lacks approval, so silence
    // is no reason to retry.
    advanceAndSettle(3 * HelperManager::kHeartbeatCheckDelayMs);
    EXPECT_EQ(registrar->calls, QStringList {"register"});
}

TEST_F(HelperManagerTest, MissingHelperKeepsTheStoredFingerprintAndRegistersByStatus)
{
    ASSERT_TRUE(defaults().setValue(QStringLiteral("helperBinaryFingerprint"), QStringLiteral("1-1.0")));
    registrar->executable = home.file(QStringLiteral("missing"));
    // The stored value is stale, but with no file to compare it with this does not count as a
    // change, and an enabled status leaves nothing to do.
    registrar->currentStatus = Status::Enabled;
    HelperManager::registerIfNeeded();
    EXPECT_TRUE(registrar->calls.isEmpty());
    EXPECT_EQ(defaults().stringValue(QStringLiteral("helperBinaryFingerprint")), QStringLiteral("1-1.0"));

    // A status of notFound does lead to an attempt to register; its failure is logged with the
    // status in brackets.
    registrar->currentStatus = Status::NotFound;
    registrar->registerError = QStringLiteral("the helper executable is missing");
    HelperManager::registerIfNeeded();
    EXPECT_EQ(registrar->calls, QStringList {"register"});
    EXPECT_TRUE(logged("could not register the background helper: the helper executable is missing (notFound)"));
}

TEST_F(HelperManagerTest, FailedUnregisterStillRegistersAgain)
{
    registrar->currentStatus = Status::Enabled;
    // The fake still records the call that fails. Stopping there could leave the helper without a
    // fresh registration, so reregister() logs the error and goes on.
    registrar->unregisterError = QStringLiteral("busy");
    HelperManager::reregister();
    EXPECT_EQ(registrar->calls, (QStringList {"unregister", "register"}));
    EXPECT_TRUE(logged("helper unregister failed: busy"));
    EXPECT_TRUE(logged("helper re-registered, status now = enabled"));
}

TEST_F(HelperManagerTest, BackgroundPassFinishesOnTheMainThreadOnceTheRegistrarAnswered)
{
    std::optional<Status> after;
    QThread *finishedOn = nullptr;
    HelperManager::registerIfNeededInBackground([&](Status status) {
        after = status;
        finishedOn = QThread::currentThread();
    });
    // However fast the registrar, the main thread's part waits for the event loop.
    EXPECT_EQ(after, std::nullopt);
    // Neither the fingerprint nor the heartbeat check is in place yet: both belong to the part
    // that waits for the main thread.
    EXPECT_EQ(defaults().stringValue(QStringLiteral("helperBinaryFingerprint")), std::nullopt);
    EXPECT_FALSE(scheduler->hasPending());

    // Waits for the pass thread and runs what it left for this thread, including the callback.
    HelperManager::finishBackgroundPassesForTesting();
    EXPECT_EQ(registrar->calls, QStringList {"register"});
    EXPECT_EQ(after, Status::Enabled);
    EXPECT_EQ(finishedOn, QThread::currentThread());
    EXPECT_TRUE(logged("helper register() succeeded, status now = enabled"));
    EXPECT_EQ(
        defaults().stringValue(QStringLiteral("helperBinaryFingerprint")), HelperManager::currentBinaryFingerprint());

    // The same heartbeat chain as the waiting pass: a silent helper is registered again at 12 s.
    advanceAndSettle(HelperManager::kHeartbeatCheckDelayMs);
    EXPECT_EQ(registrar->calls, (QStringList {"register", "unregister", "register"}));
}

namespace {

// The fake registration, noting the thread of every call.
class ThreadNotingRegistrar final : public ServiceRegistrar
{
public:
    explicit ThreadNotingRegistrar(const QString &executable)
        : fake(executable)
    {
    }

    Status status() override { return note(QStringLiteral("status"), fake.status()); }
    Result<bool, QString> registerService() override
    {
        return note(QStringLiteral("register"), fake.registerService());
    }
    Result<bool, QString> unregisterService() override
    {
        return note(QStringLiteral("unregister"), fake.unregisterService());
    }
    QString executablePath() const override { return fake.executablePath(); }

    // Read once the pass thread is done.
    QList<std::pair<QString, QThread *>> calls;
    FakeServiceRegistrar fake;

private:
    template<typename T> T note(const QString &call, T result)
    {
        // No lock guards the list: the main thread touches it only while no pass is running.
        calls.append({call, QThread::currentThread()});
        return result;
    }
};

} // namespace

TEST_F(HelperManagerTest, HeartbeatCheckAsksTheRegistrarOffTheMainThread)
{
    auto noting = std::make_unique<ThreadNotingRegistrar>(registrar->executable);
    ThreadNotingRegistrar *helper = noting.get();
    helper->fake.currentStatus = Status::Enabled;
    Platform::shared().install<ServiceRegistrar>(std::move(noting));
    storeCurrentFingerprint();
    HelperManager::registerIfNeeded();
    // registerIfNeeded() asks the registrar on the calling thread. Those entries would fail the
    // thread comparison below, so they are dropped.
    helper->calls.clear();

    // A silent helper: the check reads its status and registers it again, then checks again later.
    advanceAndSettle(HelperManager::kHeartbeatCheckDelayMs);
    QStringList names;
    for (const auto &[name, thread] : helper->calls) {
        names << name;
        EXPECT_NE(thread, QThread::currentThread()) << name.toStdString() << " ran on the main thread";
    }
    EXPECT_EQ(names, (QStringList {"status", "unregister", "register", "status"}));
    EXPECT_EQ(scheduler->nextDueMs(), 2 * HelperManager::kHeartbeatCheckDelayMs);
}

namespace {

// The fake registration whose registering can be held, as a service manager slow to answer:
// once held, the next registration stays on the pass thread until it is let go.
class HoldingRegistrar final : public ServiceRegistrar
{
public:
    explicit HoldingRegistrar(const QString &executable)
        : fake(executable)
    {
    }

    Status status() override { return fake.status(); }
    Result<bool, QString> registerService() override
    {
        // Once letGo() has been called the wait returns at once, so m_held can stay set for later
        // registrations.
        if (m_held)
            m_released.wait();
        return fake.registerService();
    }
    Result<bool, QString> unregisterService() override { return fake.unregisterService(); }
    QString executablePath() const override { return fake.executablePath(); }

    // Called on the main thread before the pass is started.
    void hold() { m_held = true; }
    // A promise can be fulfilled once, so each registrar can be released a single time; a second
    // call would throw. It must come before waiting for the passes to finish, or that wait would
    // not end.
    void letGo() { m_release.set_value(); }

    FakeServiceRegistrar fake;

private:
    bool m_held = false;
    // Declared before m_released, whose initializer takes the future from it.
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
};

} // namespace

// The check reads "no heartbeat", then waits its turn behind a registration that brings the
// helper up: by then its reading is stale, so it neither restarts nor switches off a helper
// that now runs, and looks again a check later.
TEST_F(HelperManagerTest, AHeartbeatCheckOvertakenByARegistrationLooksAgainInsteadOfActing)
{
    const QString executable = registrar->executable; // the fixture's fake is replaced below
    // With no silent check before, the stale reading would lead to a re-registration; with all
    // retries used, it would switch the helper off. Both must be held back.
    for (const int silentChecksBefore : {0, HelperManager::kHeartbeatRetries}) {
        SCOPED_TRACE(silentChecksBefore == 0 ? "the first check" : "the last check");
        auto holding = std::make_unique<HoldingRegistrar>(executable);
        HoldingRegistrar *helper = holding.get();
        helper->fake.currentStatus = Status::Enabled;
        Platform::shared().install<ServiceRegistrar>(std::move(holding));
        storeCurrentFingerprint();
        HelperManager::registerIfNeeded();
        // A beat left over from the first round was stored 1 s before that round ended, so it is
        // 13 s old at the first check here and does not hide the silence.
        for (int i = 0; i < silentChecksBefore; ++i)
            advanceAndSettle(HelperManager::kHeartbeatCheckDelayMs);
        const QStringList callsBefore = helper->fake.calls;
        EXPECT_EQ(callsBefore.size(), 2 * silentChecksBefore);

        // The helper went away; a pass registers it again, held by the service manager, and
        // the check reads no heartbeat meanwhile.
        helper->fake.currentStatus = Status::NotRegistered;
        helper->hold();
        HelperManager::registerIfNeededInBackground({});
        // The pass sits in registerService() while the check falls due and finds no heartbeat; its
        // registrar work has to queue behind the pass.
        scheduler->advance(HelperManager::kHeartbeatCheckDelayMs);

        // The registration answers and the helper beats; then the check has its turn.
        beat();
        helper->letGo();
        HelperManager::finishBackgroundPassesForTesting();
        // One register from the pass and nothing from the check.
        EXPECT_EQ(helper->fake.calls, callsBefore + QStringList {"register"});
        EXPECT_EQ(helper->fake.currentStatus, Status::Enabled);

        // The pass's own check and the one looking again find the helper beating.
        EXPECT_EQ(scheduler->nextDueMs(), scheduler->nowMs() + HelperManager::kHeartbeatCheckDelayMs);
        // The beat above would be 12 s old at the next check and count as stale, so another is
        // stored 1 s ahead of it.
        scheduler->advance(HelperManager::kHeartbeatCheckDelayMs - 1000);
        beat();
        advanceAndSettle(1000);
        EXPECT_EQ(helper->fake.calls, callsBefore + QStringList {"register"});
        EXPECT_FALSE(scheduler->hasPending());
    }
}
