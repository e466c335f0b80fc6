// Asking for the background helper's permission while the session's service manager is
// slow: the request returns at once, the registration goes to a user manager on a private
// bus from a background thread, and the helper's status is published once it answered.
#include "core/Defaults.h"
#include "platform/PermissionProbes.h"
#include "platform/ServiceRegistrarLinux.h"
#include "services/PermissionCenterFixture.h"
#include "support/FakeSystemdManager.h"
#include "support/PrivateBus.h"
#include "support/Wait.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMutex>
#include <QWaitCondition>

namespace {

// Holds each registration until the test lets it through, as a user manager that takes its
// time does; every call then goes on to the real registrar.
class HeldRegistrar final : public ServiceRegistrar
{
public:
    // Long enough for any test, short enough that a failed one cannot hang the run.
    static constexpr int kHoldLimitMs = 10000;

    explicit HeldRegistrar(std::unique_ptr<ServiceRegistrar> registrar)
        : m_registrar(std::move(registrar))
    {
    }

    Status status() override { return m_registrar->status(); }
    Result<bool, QString> registerService() override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_holding = true;
            const QDeadlineTimer limit(kHoldLimitMs);
            while (!m_open && m_letThrough.wait(&m_mutex, limit)) { }
            m_holding = false;
        }
        return m_registrar->registerService();
    }
    Result<bool, QString> unregisterService() override { return m_registrar->unregisterService(); }
    QString executablePath() const override { return m_registrar->executablePath(); }

    bool isHolding() const
    {
        QMutexLocker lock(&m_mutex);
        return m_holding;
    }
    void letThrough()
    {
        QMutexLocker lock(&m_mutex);
        m_open = true;
        m_letThrough.wakeAll();
    }

private:
    std::unique_ptr<ServiceRegistrar> m_registrar;
    mutable QMutex m_mutex;
    QWaitCondition m_letThrough;
    bool m_holding = false;
    bool m_open = false;
};

struct LoginItemCase
{
    const char *name;
    bool masked;
    PermissionStatus published;
    std::vector<SettingsPage> opened;
};

void PrintTo(const LoginItemCase &c, std::ostream *out)
{
    *out << c.name;
}

class PermissionCenterLoginItem : public PermissionCenterFixture, public ::testing::WithParamInterface<LoginItemCase>
{
protected:
    PermissionCenterLoginItem()
    {
        // A copy of true stands in for the helper executable.
        EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/true"), m_helperPath));
        EXPECT_TRUE(m_manager.isServing());
        auto held = std::make_unique<HeldRegistrar>(
            std::make_unique<SystemdUserRegistrar>(m_helperPath, m_bus.connection(), m_unitDir, QByteArray(":7")));
        m_registrar = held.get();
        Platform::shared().install<ServiceRegistrar>(std::move(held));
        // The Linux check of the login item reads the registration installed above.
        Platform::shared().install(PermissionProbes::createSystem());
    }

    ~PermissionCenterLoginItem() override
    {
        // Before the bus and the manager go.
        m_registrar->letThrough();
        HelperManager::finishBackgroundPassesForTesting();
    }

    HeldRegistrar &registrar() { return *m_registrar; }
    FakeSystemdManager &manager() { return m_manager; }
    static QString unit() { return *SystemdUserRegistrar::instanceName(":7"); }
    static std::optional<QString> storedFingerprint()
    {
        return Defaults::standard().stringValue(QStringLiteral("helperBinaryFingerprint"));
    }

private:
    QString m_helperPath = home().file(QStringLiteral("quillbeam-helper"));
    QString m_unitDir = home().file(QStringLiteral("config/systemd/user"));
    PrivateBus m_bus;
    FakeSystemdManager m_manager {m_bus, m_unitDir};
    HeldRegistrar *m_registrar = nullptr;
};

} // namespace

TEST_P(PermissionCenterLoginItem, RequestReturnsAtOnceAndPublishesTheStatusWhenTheSlowManagerAnswers)
{
    const LoginItemCase &c = GetParam();
    if (c.masked)
        manager().mask(unit());

    center().request(Permission::LoginItem);
    // The request returned while the registration still waits on the manager: nothing is
    // published, opened, stored or scheduled yet.
    ASSERT_TRUE(waitUntil([this] { return registrar().isHolding(); }));
    EXPECT_TRUE(center().statuses().empty());
    EXPECT_TRUE(pages().opened().empty());
    EXPECT_EQ(storedFingerprint(), std::nullopt);
    EXPECT_FALSE(clock().hasPending());

    registrar().letThrough();
    // The check that follows the answer reads the registration off the main thread too.
    EXPECT_TRUE(waitUntil([&] { return center().status(Permission::LoginItem) == c.published; }))
        << testing::PrintToString(center().status(Permission::LoginItem));
    EXPECT_EQ(pages().opened(), c.opened);
    EXPECT_EQ(manager().isRunning(unit()), !c.masked);
    EXPECT_EQ(storedFingerprint(), HelperManager::currentBinaryFingerprint());
    // The heartbeat check runs on the main thread's scheduler, counted from the answer.
    EXPECT_EQ(clock().nextDueMs(), HelperManager::kHeartbeatCheckDelayMs);
}

INSTANTIATE_TEST_SUITE_P(SlowUserManager, PermissionCenterLoginItem,
    ::testing::Values(LoginItemCase {"RegistersAndStartsTheHelper", false, PermissionStatus::granted(), {}},
        LoginItemCase {"SendsABlockedHelperToTheStartupSettings", true,
            PermissionStatus::denied(
                "The helper is switched off in the session's startup settings; only you can allow it there."),
            {SettingsPage::Autostart}}),
    [](const auto &info) { return std::string(info.param.name); });
