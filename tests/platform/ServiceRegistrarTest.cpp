// The helper's Linux registrations: the systemd unit through a fake user manager on a
// private bus, and the autostart entry with a real started process.
#include "platform/ServiceRegistrarLinux.h"
#include "support/FakeSystemdManager.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using Status = ServiceRegistrar::Status;

class AutostartRegistrarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A copy of sleep stands in for the helper, so its processes are told apart by executable.
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), helperPath));
    }

    void TearDown() override
    {
        // Stops whatever a failed test left running.
        (void)registrar.unregisterService();
    }

    QString entryPath() const { return autostartDir + QStringLiteral("/quillbeam-helper.desktop"); }

    TemporaryHome home;
    QString helperPath = home.file(QStringLiteral("quillbeam-helper"));
    QString autostartDir = home.file(QStringLiteral("config/autostart"));
    AutostartRegistrar registrar {helperPath, autostartDir, {QStringLiteral("60")}};
};

} // namespace

TEST_F(AutostartRegistrarTest, RegisterWritesTheEntryAndStartsOneHelper)
{
    EXPECT_EQ(registrar.status(), Status::NotRegistered);
    ASSERT_TRUE(registrar.registerService());
    EXPECT_EQ(registrar.status(), Status::Enabled);
    QFile entry(entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("Exec=\"" + QFile::encodeName(helperPath) + "\" \"60\"\n"));
    ASSERT_TRUE(waitUntil([&] { return registrar.runningInstances().size() == 1; }));

    // Registering again while it runs starts no second helper.
    ASSERT_TRUE(registrar.registerService());
    EXPECT_EQ(registrar.runningInstances().size(), 1);
}

TEST_F(AutostartRegistrarTest, UnregisterRemovesTheEntryAndStopsTheHelper)
{
    ASSERT_TRUE(registrar.registerService());
    ASSERT_TRUE(waitUntil([&] { return registrar.runningInstances().size() == 1; }));
    ASSERT_TRUE(registrar.unregisterService());
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_EQ(registrar.status(), Status::NotRegistered);
    EXPECT_TRUE(waitUntil([&] { return registrar.runningInstances().isEmpty(); }));
}

TEST_F(AutostartRegistrarTest, AnotherSessionsHelperIsNeitherCountedNorStopped)
{
    // The same helper, started in another login: its own display and session bus.
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":77"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/other-bus"));
    other.setProcessEnvironment(environment);
    other.start(helperPath, {QStringLiteral("60")});
    ASSERT_TRUE(other.waitForStarted());

    EXPECT_TRUE(registrar.runningInstances().isEmpty());
    ASSERT_TRUE(registrar.registerService());
    ASSERT_TRUE(waitUntil([&] { return registrar.runningInstances().size() == 1; })) << "this session starts its own";
    EXPECT_NE(registrar.runningInstances().constFirst(), other.processId());
    ASSERT_TRUE(registrar.unregisterService());
    EXPECT_TRUE(waitUntil([&] { return registrar.runningInstances().isEmpty(); }));
    // A signal sent with ours would have ended it by the time ours is gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(other.processId()));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly)) << "the other session's helper keeps running";
    const QByteArray line = stat.readAll();
    EXPECT_NE(line.mid(line.lastIndexOf(')') + 2, 1), "Z") << "the other session's helper keeps running";
    other.kill();
    other.waitForFinished();
}

TEST_F(AutostartRegistrarTest, OnlyAProcessThatIsStillThisSessionsHelperIsSignalled)
{
    // The same pid can name another process by the time the signal goes: each is looked at again.
    QProcessEnvironment otherSession = QProcessEnvironment::systemEnvironment();
    otherSession.insert(QStringLiteral("DISPLAY"), QStringLiteral(":78"));
    const struct
    {
        const char *what;
        QString program;
        QProcessEnvironment environment;
        bool stopped;
    } cases[] = {
        {"this session's helper", helperPath, QProcessEnvironment::systemEnvironment(), true},
        {"another program of this session", QStringLiteral("/bin/sleep"), QProcessEnvironment::systemEnvironment(),
            false},
        {"another session's helper", helperPath, otherSession, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QProcess process;
        process.setProcessEnvironment(c.environment);
        process.start(c.program, {QStringLiteral("60")});
        ASSERT_TRUE(process.waitForStarted());
        EXPECT_EQ(registrar.stopInstance(process.processId()), c.stopped);
        if (c.stopped) {
            ASSERT_TRUE(process.waitForFinished(10000));
            EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << "ended by the signal";
        } else {
            EXPECT_EQ(process.state(), QProcess::Running);
            process.kill();
            process.waitForFinished();
        }
    }
    // A helper that has ended is no one to signal.
    QProcess ended;
    ended.start(helperPath, {QStringLiteral("0")});
    ASSERT_TRUE(ended.waitForFinished());
    EXPECT_FALSE(registrar.stopInstance(ended.processId()));
}

TEST_F(AutostartRegistrarTest, WithoutLaunchAtLoginTheHelperRunsForThisSessionAndNoEntryIsKept)
{
    bool atLogin = false;
    AutostartRegistrar sessionOnly(helperPath, autostartDir, {QStringLiteral("60")}, [&] { return atLogin; });
    // An entry an earlier version wrote while the program was not started at login.
    ASSERT_TRUE(QDir().mkpath(autostartDir));
    QFile stale(entryPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("[Desktop Entry]\nType=Application\nExec=old\n");
    stale.close();

    ASSERT_TRUE(sessionOnly.registerService());
    EXPECT_FALSE(QFile::exists(entryPath()));
    ASSERT_TRUE(waitUntil([&] { return sessionOnly.runningInstances().size() == 1; }));
    EXPECT_EQ(sessionOnly.status(), Status::Enabled);

    atLogin = true;
    ASSERT_TRUE(sessionOnly.registerService());
    EXPECT_TRUE(QFile::exists(entryPath()));
    EXPECT_EQ(sessionOnly.runningInstances().size(), 1);
    ASSERT_TRUE(sessionOnly.unregisterService());
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_TRUE(waitUntil([&] { return sessionOnly.runningInstances().isEmpty(); }));
    EXPECT_EQ(sessionOnly.status(), Status::NotRegistered);
}

TEST_F(AutostartRegistrarTest, LaunchAtLoginSwitchedOffRemovesTheEntryAtOnceAndKeepsThisSessionsHelper)
{
    bool atLogin = true;
    AutostartRegistrar followed(helperPath, autostartDir, {QStringLiteral("60")}, [&] { return atLogin; });
    ASSERT_TRUE(followed.registerService());
    ASSERT_TRUE(waitUntil([&] { return followed.runningInstances().size() == 1; }));
    const qint64 helper = followed.runningInstances().constFirst();

    // Still wanted: the entry stays.
    ASSERT_TRUE(followed.dropUnwantedLoginStart());
    EXPECT_TRUE(QFile::exists(entryPath()));

    atLogin = false;
    ASSERT_TRUE(followed.dropUnwantedLoginStart());
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_EQ(followed.runningInstances(), QList<qint64> {helper}) << "the helper keeps running for this session";
    EXPECT_EQ(followed.status(), Status::Enabled);
    // Nothing left to remove is no failure.
    EXPECT_TRUE(followed.dropUnwantedLoginStart());

    // An entry the user switched off in the desktop's startup settings is theirs.
    QFile entry(entryPath());
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nHidden=true\n");
    entry.close();
    ASSERT_TRUE(followed.dropUnwantedLoginStart());
    EXPECT_TRUE(QFile::exists(entryPath()));
    ASSERT_TRUE(QFile::remove(entryPath()));
    ASSERT_TRUE(followed.unregisterService());
    EXPECT_TRUE(waitUntil([&] { return followed.runningInstances().isEmpty(); }));
}

TEST_F(AutostartRegistrarTest, EntrySwitchedOffByTheUserIsLeftAlone)
{
    for (const char *line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(QDir().mkpath(autostartDir));
        QFile entry(entryPath());
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QByteArray("[Desktop Entry]\nType=Application\n") + line + "\n");
        entry.close();
        EXPECT_EQ(registrar.status(), Status::RequiresApproval);
        const auto result = registrar.registerService();
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().contains(QStringLiteral("switched off")));
        EXPECT_TRUE(registrar.runningInstances().isEmpty());
    }
}

TEST_F(AutostartRegistrarTest, MissingHelperIsNotFoundAndCannotBeRegistered)
{
    ASSERT_TRUE(QFile::remove(helperPath));
    EXPECT_EQ(registrar.status(), Status::NotFound);
    const auto result = registrar.registerService();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().contains(helperPath));
    EXPECT_FALSE(QFile::exists(entryPath()));
}

namespace {

class SystemdUserRegistrarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), helperPath));
        ASSERT_TRUE(manager.isServing());
    }

    TemporaryHome home;
    QString helperPath = home.file(QStringLiteral("quillbeam-helper"));
    QString unitDir = home.file(QStringLiteral("config/systemd/user"));
    QString unit = QStringLiteral("quillbeam-helper.service");
    PrivateBus bus;
    FakeSystemdManager manager {bus, unitDir};
    SystemdUserRegistrar registrar {helperPath, bus.connection(), unitDir};
};

} // namespace

TEST_F(SystemdUserRegistrarTest, RegisterWritesEnablesAndStartsTheUnit)
{
    EXPECT_TRUE(SystemdUserRegistrar::isAvailable(bus.connection()));
    EXPECT_EQ(registrar.status(), Status::NotRegistered);
    const auto result = registrar.registerService();
    ASSERT_TRUE(result) << result.error().toStdString();
    EXPECT_EQ(manager.execStart(unit), QLatin1Char('"') + helperPath + QLatin1Char('"'));
    EXPECT_EQ(manager.fileState(unit), QStringLiteral("enabled"));
    EXPECT_TRUE(manager.isRunning(unit));
    EXPECT_EQ(registrar.status(), Status::Enabled);
}

TEST_F(SystemdUserRegistrarTest, UnregisterStopsAndDisablesTheUnit)
{
    // Nothing loaded yet: there is nothing to stop, which is not a failure.
    ASSERT_TRUE(registrar.unregisterService());
    ASSERT_TRUE(registrar.registerService());
    ASSERT_TRUE(registrar.unregisterService());
    EXPECT_FALSE(manager.isRunning(unit));
    EXPECT_EQ(manager.fileState(unit), QStringLiteral("disabled"));
    EXPECT_EQ(registrar.status(), Status::NotRegistered);
}

TEST_F(SystemdUserRegistrarTest, MaskedUnitAwaitsTheUserAndIsNotEnabled)
{
    manager.mask(unit);
    EXPECT_EQ(registrar.status(), Status::RequiresApproval);
    const auto result = registrar.registerService();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().contains(QStringLiteral("masked"))) << result.error().toStdString();
    EXPECT_FALSE(manager.isRunning(unit));
    // The mask lives where the unit file would go; nothing is written over it or asked.
    EXPECT_FALSE(manager.calls().contains(QStringLiteral("EnableUnitFiles")));
    EXPECT_FALSE(QFileInfo::exists(unitDir + QLatin1Char('/') + unit));
}

TEST_F(SystemdUserRegistrarTest, MaskLinkIsHonouredWhenTheManagerCannotSay)
{
    // The manager never loaded the unit, so it cannot tell its state; the link still is a mask.
    const QString path = unitDir + QLatin1Char('/') + unit;
    ASSERT_TRUE(QDir().mkpath(unitDir));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), path));
    EXPECT_EQ(registrar.status(), Status::RequiresApproval);
    const auto result = registrar.registerService();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().contains(QStringLiteral("masked"))) << result.error().toStdString();
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), QStringLiteral("/dev/null"));
    EXPECT_FALSE(manager.calls().contains(QStringLiteral("EnableUnitFiles")));
    EXPECT_FALSE(manager.isRunning(unit));

    // A link to a real unit file is the user's own unit, not a mask.
    ASSERT_TRUE(QFile::remove(path));
    const QString elsewhere = home.file(QStringLiteral("units/quillbeam-helper.service"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(elsewhere).absolutePath()));
    QFile own(elsewhere);
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.close();
    ASSERT_TRUE(QFile::link(elsewhere, path));
    EXPECT_EQ(registrar.status(), Status::NotRegistered);
}

TEST_F(SystemdUserRegistrarTest, MissingHelperIsNotFoundAndNothingIsAsked)
{
    ASSERT_TRUE(QFile::remove(helperPath));
    EXPECT_EQ(registrar.status(), Status::NotFound);
    EXPECT_FALSE(registrar.registerService());
    EXPECT_TRUE(manager.calls().isEmpty());
}

TEST(ServiceRegistrarFiles, UnitCommandIsQuotedForSystemd)
{
    const QString path = QStringLiteral("/opt/My \"Apps\"/$HOME/100%/a\\b/quillbeam-helper");
    const auto unit = SystemdUserRegistrar::unitText(path);
    ASSERT_TRUE(unit);
    EXPECT_TRUE(
        unit->contains(QStringLiteral("ExecStart=\"/opt/My \\\"Apps\\\"/$$HOME/100%%/a\\\\b/quillbeam-helper\"\n")))
        << unit->toStdString();

    // A line break cannot be written in either file.
    EXPECT_FALSE(SystemdUserRegistrar::unitText(QStringLiteral("/opt/a\nb")));
    EXPECT_FALSE(AutostartRegistrar::entryText(QStringLiteral("/opt/a\nb"), {}));
}
