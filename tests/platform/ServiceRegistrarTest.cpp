// The helper's Linux registrations: the systemd unit per display through a fake user manager
// on a private bus, and the autostart entry with a real started process.
#include "platform/ServiceRegistrarLinux.h"
#include "support/FakeSystemdManager.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

using Status = ServiceRegistrar::Status;

// Gives each autostart test a temporary home with its own copy of the helper, an autostart folder
// path and a registrar over both. The registrar starts the copy as a real process, and the tests
// judge it by the entry file on disk, by status() and by the pids that runningInstances() reports.
// Since those pids belong to live processes, a test either unregisters at its end or leaves that
// to TearDown().
class AutostartRegistrarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A copy of sleep stands in for the helper, so its processes are told apart by executable.
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), helperPath));
    }

    // Runs even when an ASSERT has left the test body early, and before the members are destroyed,
    // so the temporary home still exists. The result is dropped because a test may have removed
    // the helper or unregistered already.
    void TearDown() override
    {
        // Stops whatever a failed test left running.
        (void)registrar.unregisterService();
    }

    QString entryPath() const { return autostartDir + QStringLiteral("/quillbeam-helper.desktop"); }

    // Must stay the first member: the paths below are built from it, and members are initialised
    // in the order they are declared. It is also destroyed last, after the registrar that uses its
    // paths.
    TemporaryHome home;
    QString helperPath = home.file(QStringLiteral("quillbeam-helper"));
    QString autostartDir = home.file(QStringLiteral("config/autostart"));
    // The argument reaches the copy of sleep as its number of seconds, so a started helper lives
    // for a minute unless it is stopped. That is long enough for a test to watch it, and it ends
    // by itself if nothing stops it.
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
    // The program and its argument each stand in their own double quotes, and the trailing line
    // break makes sure that nothing follows the argument on the Exec line.
    EXPECT_TRUE(entry.readAll().contains("Exec=\"" + QFile::encodeName(helperPath) + "\" \"60\"\n"));
    // Polled rather than read once, because a successful registration does not yet mean that the
    // new process can be seen running the helper's executable.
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
    // Starts from the test's own environment so that only the two values naming a login differ.
    // Nothing needs to listen at the bus address, as sleep never connects to it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":77"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/other-bus"));
    other.setProcessEnvironment(environment);
    other.start(helperPath, {QStringLiteral("60")});
    ASSERT_TRUE(other.waitForStarted() && waitUntilExecuted(other));

    // The foreign process has the same executable and the same argument as ours would have, so an
    // empty list here shows that the session is compared too.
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
    // The line reads like "4711 (quillbeam-helpe) S 4700 ...", with the name cut to 15 characters.
    // The name may itself hold spaces or brackets, so the search is for the last ')', and two
    // characters further on is the state letter, here "S". The letter matters because a killed
    // child keeps its /proc entry as a zombie, "Z", until its parent collects it; that the file
    // opens proves nothing by itself.
    EXPECT_NE(line.mid(line.lastIndexOf(')') + 2, 1), "Z") << "the other session's helper keeps running";
    other.kill();
    other.waitForFinished();
}

TEST_F(AutostartRegistrarTest, OnlyAProcessThatIsStillThisSessionsHelperIsSignalled)
{
    // The same pid can name another process by the time the signal goes: each is looked at again.
    QProcessEnvironment otherSession = QProcessEnvironment::systemEnvironment();
    otherSession.insert(QStringLiteral("DISPLAY"), QStringLiteral(":78"));
    // The first row is the one to be signalled; each of the others changes one thing about it. The
    // second runs the same program from another path, the third runs the helper's own path under
    // another DISPLAY.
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
        ASSERT_TRUE(process.waitForStarted() && waitUntilExecuted(process));
        // The return value tells whether a signal was sent, so it must be true for the first row
        // and false for the other two, whose processes must then still run.
        EXPECT_EQ(registrar.stopInstance(process.processId()), c.stopped);
        if (c.stopped) {
            ASSERT_TRUE(process.waitForFinished(kFaultWaitMs));
            // QProcess reports CrashExit for a process ended by a signal. Had sleep merely run out
            // its time, this would be NormalExit.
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
    // QProcess gives 0 as the pid once its process has finished, so this asks to stop pid 0. It
    // has to be refused: to kill(), 0 means the caller's whole process group, which would include
    // the test itself.
    EXPECT_FALSE(registrar.stopInstance(ended.processId()));
}

TEST_F(AutostartRegistrarTest, AfterAnUpdateTheNewVersionEndsTheHelperTheVersionBeforeStarted)
{
    // A managed install updated from 1 to 2: the helper version 1 started still runs, its
    // folder already gone, and so does one of another version's folder in another session.
    const QString root = home.file(QStringLiteral("install"));
    for (const QString version : {"1", "2"}) {
        ASSERT_TRUE(QDir().mkpath(root + "/versions/" + version + "/bin"));
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), root + "/versions/" + version + "/bin/quillbeam-helper"));
    }
    // The link's target is relative and is resolved from the folder the link is in, so
    // root/current/bin/quillbeam-helper leads to root/versions/2/bin/quillbeam-helper.
    ASSERT_TRUE(QFile::link(QStringLiteral("versions/2"), root + "/current"));
    QProcess earlier;
    earlier.start(root + "/versions/1/bin/quillbeam-helper", {QStringLiteral("60")});
    ASSERT_TRUE(earlier.waitForStarted() && waitUntilExecuted(earlier));
    QProcess otherSession;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":79"));
    otherSession.setProcessEnvironment(environment);
    otherSession.start(root + "/versions/1/bin/quillbeam-helper", {QStringLiteral("60")});
    ASSERT_TRUE(otherSession.waitForStarted() && waitUntilExecuted(otherSession));
    // Only possible after both processes have begun to run the file. Linux keeps a removed
    // executable alive for the processes using it, so they go on while the path they were started
    // from no longer exists.
    ASSERT_TRUE(QDir(root + "/versions/1").removeRecursively());

    AutostartRegistrar updated {root + "/current/bin/quillbeam-helper", autostartDir, {QStringLiteral("60")}};
    // Both processes run version 1's file, but only the one with this session's DISPLAY may be
    // listed. Version 2's own helper has not been started yet, so this list is also complete.
    EXPECT_EQ(updated.earlierVersionsInstances(), QList<qint64> {earlier.processId()});
    ASSERT_TRUE(updated.registerService());
    ASSERT_TRUE(earlier.waitForFinished(kFaultWaitMs)) << "the earlier version's helper is ended";
    EXPECT_EQ(earlier.exitStatus(), QProcess::CrashExit) << "by the signal";
    ASSERT_TRUE(waitUntil([&] { return updated.runningInstances().size() == 1; })) << "and this version's runs";
    EXPECT_EQ(otherSession.state(), QProcess::Running) << "another session's helper is left alone";

    ASSERT_TRUE(updated.unregisterService());
    EXPECT_TRUE(waitUntil([&] { return updated.runningInstances().isEmpty(); }));
    otherSession.kill();
    otherSession.waitForFinished();
}

TEST_F(AutostartRegistrarTest, WithoutLaunchAtLoginTheHelperRunsForThisSessionAndNoEntryIsKept)
{
    bool atLogin = false;
    // The callback reads the variable by reference, so changing atLogin later changes what this
    // same registrar is told the next time it asks. The variable is declared first so that it
    // outlives the registrar.
    AutostartRegistrar sessionOnly(helperPath, autostartDir, {QStringLiteral("60")}, [&] { return atLogin; });
    // An entry an earlier version wrote while the program was not started at login.
    ASSERT_TRUE(QDir().mkpath(autostartDir));
    QFile stale(entryPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // Holds neither of the keys by which a user switches an entry off, so registering is free to
    // remove it. EntrySwitchedOffByTheUserIsLeftAlone covers the opposite case.
    stale.write("[Desktop Entry]\nType=Application\nExec=old\n");
    stale.close();

    ASSERT_TRUE(sessionOnly.registerService());
    EXPECT_FALSE(QFile::exists(entryPath()));
    ASSERT_TRUE(waitUntil([&] { return sessionOnly.runningInstances().size() == 1; }));
    // A running helper is enough to count as Enabled; the entry file is not needed for it.
    EXPECT_EQ(sessionOnly.status(), Status::Enabled);

    atLogin = true;
    // Registering a second time with the wish changed brings the entry up to date and leaves the
    // running helper as it is, hence still one instance.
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
    // Kept so that the later check compares pids: a count of one would also hold if the helper had
    // been stopped and a new one started in its place.
    const qint64 helper = followed.runningInstances().constFirst();

    // Still wanted: the entry stays.
    ASSERT_TRUE(followed.followLoginStart());
    EXPECT_TRUE(QFile::exists(entryPath()));

    atLogin = false;
    ASSERT_TRUE(followed.followLoginStart());
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_EQ(followed.runningInstances(), QList<qint64> {helper}) << "the helper keeps running for this session";
    EXPECT_EQ(followed.status(), Status::Enabled);
    // Nothing left to remove is no failure.
    EXPECT_TRUE(followed.followLoginStart());

    // An entry the user switched off in the desktop's startup settings is theirs.
    QFile entry(entryPath());
    // The autostart folder needs no mkpath here, since the registration above has already written
    // an entry into it and only the file was removed.
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nHidden=true\n");
    entry.close();
    ASSERT_TRUE(followed.followLoginStart());
    EXPECT_TRUE(QFile::exists(entryPath()));
    ASSERT_TRUE(QFile::remove(entryPath()));
    ASSERT_TRUE(followed.unregisterService());
    EXPECT_TRUE(waitUntil([&] { return followed.runningInstances().isEmpty(); }));
}

TEST_F(AutostartRegistrarTest, LaunchAtLoginSwitchedOnWritesTheEntryAtOnceForThisSessionsHelper)
{
    bool atLogin = true;
    AutostartRegistrar followed(helperPath, autostartDir, {QStringLiteral("60")}, [&] { return atLogin; });
    // No helper of this session yet: its registration writes the entry when it comes.
    ASSERT_TRUE(followed.followLoginStart());
    EXPECT_FALSE(QFile::exists(entryPath()));

    atLogin = false;
    ASSERT_TRUE(followed.registerService());
    ASSERT_TRUE(waitUntil([&] { return followed.runningInstances().size() == 1; }));
    EXPECT_FALSE(QFile::exists(entryPath()));
    atLogin = true;
    ASSERT_TRUE(followed.followLoginStart());
    QFile entry(entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly)) << "written now, not at the next start";
    EXPECT_TRUE(entry.readAll().contains("Exec=\"" + QFile::encodeName(helperPath) + "\" \"60\"\n"));
    // The helper is left for TearDown() to stop: the fixture's registrar has the same helper path
    // and session as `followed`, so it counts this process as its own.
    EXPECT_EQ(followed.runningInstances().size(), 1) << "no second helper";
}

TEST_F(AutostartRegistrarTest, EntrySwitchedOffByTheUserIsLeftAlone)
{
    // Either key alone must be enough. Opening with WriteOnly empties the file, so the second
    // round does not still contain the first round's key. A refused registration must also start
    // no helper, not just leave the entry as it is.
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
    // From here on TearDown() also works without a helper file, which is one reason why it ignores
    // its result.
    ASSERT_TRUE(QFile::remove(helperPath));
    EXPECT_EQ(registrar.status(), Status::NotFound);
    const auto result = registrar.registerService();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().contains(helperPath));
    EXPECT_FALSE(QFile::exists(entryPath()));
}

namespace {

// Gives each test a private bus, a fake user manager serving on it and a registrar for display
// ":1". Calls made by the registrar travel over that bus, and the tests read the outcome from the
// manager's record of calls and unit states and from the files in unitDir. Other logins of the
// same user are played by further registrars on the same manager, made with registrarFor().
class SystemdUserRegistrarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), helperPath));
        ASSERT_TRUE(manager.isServing());
    }

    // A login's registration of the helper, on this user's one manager.
    std::unique_ptr<SystemdUserRegistrar> registrarFor(const QByteArray &display, bool *atLogin = nullptr)
    {
        // The pointer itself is captured and read each time the registrar asks, so a test can flip
        // its variable between calls, and the variable must outlive the registrar. Without a
        // pointer the answer is always "not at login".
        return std::make_unique<SystemdUserRegistrar>(
            helperPath, bus.connection(), unitDir, display, [atLogin] { return atLogin && *atLogin; });
    }

    // Asks the manager as `systemctl --user` would.
    void ask(const char *method, const QVariantList &arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.systemd1"),
            QStringLiteral("/org/freedesktop/systemd1"), QStringLiteral("org.freedesktop.systemd1.Manager"),
            QString::fromLatin1(method));
        call.setArguments(arguments);
        const QDBusMessage answer = bus.connection().call(call);
        // An ASSERT in a helper method only returns from that method. Callers therefore wrap ask()
        // in ASSERT_NO_FATAL_FAILURE, or the test would carry on after a refused call.
        ASSERT_NE(answer.type(), QDBusMessage::ErrorMessage) << method << answer.errorMessage().toStdString();
    }

    TemporaryHome home;
    QString helperPath = home.file(QStringLiteral("quillbeam-helper"));
    QString unitDir = home.file(QStringLiteral("config/systemd/user"));
    // instanceName() yields no value for something that is no display name. It can be dereferenced
    // unchecked here because ":1" is a valid one.
    QString unit = *SystemdUserRegistrar::instanceName(":1");
    QString otherUnit = *SystemdUserRegistrar::instanceName(":2");
    // The order from here on matters: the manager serves on the bus, and registrarFor() uses the
    // bus together with the two paths above, so each has to be constructed before what depends on
    // it.
    PrivateBus bus;
    FakeSystemdManager manager {bus, unitDir};
    std::unique_ptr<SystemdUserRegistrar> registrarPtr = registrarFor(":1");
    SystemdUserRegistrar &registrar = *registrarPtr;
};

} // namespace

TEST_F(SystemdUserRegistrarTest, RegisterStartsThisDisplaysInstanceAndEnablesItOnlyWhenLoginIsAsked)
{
    EXPECT_TRUE(SystemdUserRegistrar::isAvailable(bus.connection()));
    for (bool atLogin : {false, true}) {
        SCOPED_TRACE(atLogin ? "launch at login on" : "launch at login off");
        auto login = registrarFor(":1", &atLogin);
        // In the first round nothing is registered, and unregistering must still succeed. In the
        // second it clears away the instance the first round left running, so both rounds start
        // from NotRegistered.
        ASSERT_TRUE(login->unregisterService());
        EXPECT_EQ(login->status(), Status::NotRegistered);
        const auto result = login->registerService();
        ASSERT_TRUE(result) << result.error().toStdString();
        EXPECT_EQ(manager.execStart(unit), QLatin1Char('"') + helperPath + QLatin1Char('"'));
        EXPECT_TRUE(manager.isRunning(unit));
        EXPECT_EQ(manager.fileState(unit), atLogin ? QStringLiteral("enabled") : QStringLiteral("disabled"));
        EXPECT_EQ(login->status(), Status::Enabled) << "running for this session is registered";
    }
    QFile written(unitDir + QStringLiteral("/quillbeam-helper@.service"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("Environment=\"DISPLAY=%I\"\n")) << "the instance's display is passed on";
}

TEST_F(SystemdUserRegistrarTest, EachDisplayHasItsOwnInstanceAndUnregisterStopsOnlyThisOne)
{
    auto other = registrarFor(":2");
    ASSERT_TRUE(registrar.registerService());
    ASSERT_TRUE(other->registerService());
    EXPECT_TRUE(manager.isRunning(unit) && manager.isRunning(otherUnit));

    ASSERT_TRUE(registrar.unregisterService());
    EXPECT_FALSE(manager.isRunning(unit));
    EXPECT_TRUE(manager.isRunning(otherUnit)) << "the other login keeps its helper";
    EXPECT_EQ(registrar.status(), Status::NotRegistered);
    EXPECT_EQ(other->status(), Status::Enabled);
    // Each recorded call is the method followed by its unit, as in "StopUnit name". A stop of
    // anything but this display's instance fails the check, whichever unit it names.
    for (const QString &call : manager.unitCalls())
        EXPECT_FALSE(call.startsWith(QLatin1String("StopUnit")) && !call.endsWith(unit)) << call.toStdString();

    // The heartbeat check's re-registration, too, touches only this login's.
    ASSERT_TRUE(registrar.registerService());
    ASSERT_TRUE(registrar.unregisterService());
    ASSERT_TRUE(registrar.registerService());
    EXPECT_TRUE(manager.isRunning(unit) && manager.isRunning(otherUnit));
    EXPECT_FALSE(manager.unitCalls().contains(QStringLiteral("StopUnit ") + otherUnit));
}

TEST_F(SystemdUserRegistrarTest, LaunchAtLoginSwitchedOnEnablesAtOnceAndOffDisablesKeepingTheHelper)
{
    bool atLogin = false;
    auto login = registrarFor(":1", &atLogin);

    // Not registered yet: the registration enables it when it comes.
    atLogin = true;
    ASSERT_TRUE(login->followLoginStart());
    // An empty state means that the manager has no enablement to report for the unit, which
    // differs from "disabled", the state after a registration without launch at login.
    EXPECT_EQ(manager.fileState(unit), QString());
    EXPECT_FALSE(manager.isRunning(unit));

    atLogin = false;
    ASSERT_TRUE(login->registerService());
    EXPECT_EQ(manager.fileState(unit), QStringLiteral("disabled"));
    atLogin = true;
    ASSERT_TRUE(login->followLoginStart());
    EXPECT_EQ(manager.fileState(unit), QStringLiteral("enabled")) << "switched on: enabled now";
    atLogin = false;
    ASSERT_TRUE(login->followLoginStart());
    EXPECT_EQ(manager.fileState(unit), QStringLiteral("disabled")) << "switched off or quit: disabled now";
    EXPECT_TRUE(manager.isRunning(unit)) << "this session's helper keeps running";
    EXPECT_EQ(login->status(), Status::Enabled);
    EXPECT_FALSE(manager.unitCalls().contains(QStringLiteral("StopUnit ") + unit));
}

TEST_F(SystemdUserRegistrarTest, AFailedInstanceCountsAsRegisteredUntilUnregistered)
{
    ASSERT_TRUE(registrar.registerService());
    manager.fail(unit);
    // A failed instance is no longer running, yet it must not look like one that was never
    // registered. Only unregistering brings it back to NotRegistered, after which it can be
    // started again.
    EXPECT_EQ(registrar.status(), Status::Enabled) << "so the heartbeat check re-registers or switches it off";
    ASSERT_TRUE(registrar.unregisterService());
    EXPECT_EQ(registrar.status(), Status::NotRegistered);
    ASSERT_TRUE(registrar.registerService());
    EXPECT_TRUE(manager.isRunning(unit));
}

TEST_F(SystemdUserRegistrarTest, TheOldPerUserUnitIsRetiredOnceAndStoppedOnlyWhenNoOtherLoginMayUseIt)
{
    const QString old = QString::fromLatin1(SystemdUserRegistrar::kOldUnitName);
    const QString oldPath = unitDir + QLatin1Char('/') + old;
    // A copy of sleep named like the program stands in for another login's program.
    const QString program = home.file(QStringLiteral("other/quillbeam"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(program).absolutePath()));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcessEnvironment otherLogin = QProcessEnvironment::systemEnvironment();
    otherLogin.insert(QStringLiteral("DISPLAY"), QStringLiteral(":77"));
    // This text opens with the program's own marker line, while the user's unit below has none and
    // runs another command. Both carry the same unit name, so the name alone cannot tell them
    // apart.
    const QByteArray earlierVersion
        = "# Written by Quillbeam: its background volume-key helper.\n"
          "[Service]\nExecStart=\"/old/quillbeam-helper\"\n[Install]\nWantedBy=default.target\n";
    const QByteArray usersOwn = "[Service]\nExecStart=/home/me/bin/my-helper\n[Install]\nWantedBy=default.target\n";
    // `retired` means that the old unit is disabled and its file deleted, `stopped` that it no
    // longer runs. They part in the second row: the unit is retired, but keeps running because
    // another login's program may still depend on it.
    const struct
    {
        const char *what;
        QByteArray text;
        bool otherLoginRuns;
        bool retired;
        bool stopped;
    } cases[] = {
        {"an earlier version's, no other login", earlierVersion, false, true, true},
        {"an earlier version's, another login's program runs", earlierVersion, true, true, false},
        {"a unit of the user's own of that name", usersOwn, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QProcess otherProgram;
        if (c.otherLoginRuns) {
            otherProgram.setProcessEnvironment(otherLogin);
            otherProgram.start(program, {QStringLiteral("60")});
            ASSERT_TRUE(otherProgram.waitForStarted() && waitUntilExecuted(otherProgram));
        }
        // The per-user unit, enabled and running.
        ASSERT_TRUE(QDir().mkpath(unitDir));
        QFile file(oldPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        // The manager has to reload before it knows the file just written; only then can the unit
        // be enabled and started. The two flags of EnableUnitFiles ask for a lasting rather than a
        // runtime change, and for replacing links already there.
        ASSERT_NO_FATAL_FAILURE(ask("Reload", {}));
        ASSERT_NO_FATAL_FAILURE(ask("EnableUnitFiles", {QStringList {old}, false, true}));
        ASSERT_NO_FATAL_FAILURE(ask("StartUnit", {old, QStringLiteral("replace")}));
        // The calls up to here are the test's own and those of earlier rows. Only what is recorded
        // after this count comes from the registration under test.
        const qsizetype before = manager.unitCalls().size();

        ASSERT_TRUE(registrar.registerService());
        EXPECT_TRUE(manager.isRunning(unit));
        // Comparing with NE reads as "exactly one of the two": a retired unit's file must be gone,
        // and one that is not retired must still exist. The check of isRunning() against `stopped`
        // works the same way.
        EXPECT_NE(QFileInfo::exists(oldPath), c.retired);
        EXPECT_EQ(manager.unitCalls().mid(before).contains(QStringLiteral("DisableUnitFiles ") + old), c.retired);
        EXPECT_NE(manager.isRunning(old), c.stopped);

        // Once: the next registration finds nothing of it to do.
        const qsizetype after = manager.unitCalls().size();
        ASSERT_TRUE(registrar.unregisterService());
        ASSERT_TRUE(registrar.registerService());
        for (const QString &call : manager.unitCalls().mid(after))
            EXPECT_FALSE(call.endsWith(QLatin1Char(' ') + old)) << call.toStdString();

        if (c.otherLoginRuns) {
            otherProgram.kill();
            otherProgram.waitForFinished();
        }
        // Where the old unit was meant to survive, the test stops it and removes its file, then
        // reloads, so that the next row starts without it. This display's own instance stays
        // registered from row to row.
        if (manager.isRunning(old)) {
            ASSERT_NO_FATAL_FAILURE(ask("StopUnit", {old, QStringLiteral("replace")}));
        }
        QFile::remove(oldPath);
        ASSERT_NO_FATAL_FAILURE(ask("Reload", {}));
    }
}

TEST_F(SystemdUserRegistrarTest, MaskedUnitAwaitsTheUserAndIsNotEnabled)
{
    for (const QString &masked : {QStringLiteral("quillbeam-helper@.service"), unit}) {
        SCOPED_TRACE(masked.toStdString());
        manager.mask(masked);
        EXPECT_EQ(registrar.status(), Status::RequiresApproval);
        const auto result = registrar.registerService();
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().contains(QStringLiteral("masked"))) << result.error().toStdString();
        EXPECT_FALSE(manager.isRunning(unit));
        // The mask lives where the unit file would go; nothing is written over it or asked.
        EXPECT_FALSE(manager.calls().contains(QStringLiteral("EnableUnitFiles")));
        EXPECT_FALSE(manager.calls().contains(QStringLiteral("StartUnit")));
        EXPECT_FALSE(QFileInfo::exists(unitDir + QStringLiteral("/quillbeam-helper@.service")));
        // Nor is the start at login touched.
        EXPECT_TRUE(registrar.followLoginStart());
        EXPECT_FALSE(manager.calls().contains(QStringLiteral("DisableUnitFiles")));
    }
}

TEST_F(SystemdUserRegistrarTest, MaskLinkIsHonouredWhenTheManagerCannotSay)
{
    // The manager never loaded the unit, so it cannot tell its state; the link still is a mask.
    const QString path = unitDir + QStringLiteral("/quillbeam-helper@.service");
    ASSERT_TRUE(QDir().mkpath(unitDir));
    // A link to /dev/null in place of the unit file is how systemd marks a unit as masked, so the
    // registrar can recognise it from the folder alone.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), path));
    EXPECT_EQ(registrar.status(), Status::RequiresApproval);
    const auto result = registrar.registerService();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().contains(QStringLiteral("masked"))) << result.error().toStdString();
    // The link must survive the refused registration: replacing it with a unit file would undo the
    // user's mask.
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), QStringLiteral("/dev/null"));
    EXPECT_FALSE(manager.calls().contains(QStringLiteral("EnableUnitFiles")));
    EXPECT_FALSE(manager.isRunning(unit));

    // A link to a real unit file is the user's own unit, not a mask.
    ASSERT_TRUE(QFile::remove(path));
    const QString elsewhere = home.file(QStringLiteral("units/quillbeam-helper@.service"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(elsewhere).absolutePath()));
    QFile own(elsewhere);
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    // The file can stay empty: what counts for the status is that the link leads to something
    // other than /dev/null.
    own.close();
    ASSERT_TRUE(QFile::link(elsewhere, path));
    EXPECT_EQ(registrar.status(), Status::NotRegistered);
}

TEST_F(SystemdUserRegistrarTest, MissingHelperIsNotFoundAndNothingIsAsked)
{
    ASSERT_TRUE(QFile::remove(helperPath));
    EXPECT_EQ(registrar.status(), Status::NotFound);
    EXPECT_FALSE(registrar.registerService());
    // The helper file is checked before the manager is spoken to, so neither status() nor
    // registerService() may leave a trace in its record.
    EXPECT_TRUE(manager.calls().isEmpty());
}

TEST(ServiceRegistrarFiles, EachDisplayNamesItsInstanceAsSystemdEscapesIt)
{
    // systemd writes "/" as "-", so a real "-" has to become \x2d to stay distinguishable. A dot
    // is escaped only at the very start, which is why ".local" changes and ":10.1" does not.
    // Colons stay as they are.
    const struct
    {
        const char *display;
        const char *instance;
    } cases[] = {
        {":0", "quillbeam-helper@:0.service"},
        {":10.1", "quillbeam-helper@:10.1.service"},
        {"localhost:10.0", "quillbeam-helper@localhost:10.0.service"},
        {"host/unix:1", "quillbeam-helper@host-unix:1.service"},
        {"my-host.lan:3", "quillbeam-helper@my\\x2dhost.lan:3.service"},
        {".local:2", "quillbeam-helper@\\x2elocal:2.service"},
    };
    // The table is checked on every system. Where the systemd-escape tool is installed, it must
    // also give the same names, which ties the expected values to systemd itself.
    const bool haveTool = !QStandardPaths::findExecutable(QStringLiteral("systemd-escape")).isEmpty();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(SystemdUserRegistrar::instanceName(c.display), QString::fromLatin1(c.instance));
        if (!haveTool)
            continue;
        QProcess tool;
        tool.start(QStringLiteral("systemd-escape"),
            {QStringLiteral("--template=quillbeam-helper@.service"), QString::fromLatin1(c.display)});
        ASSERT_TRUE(tool.waitForFinished());
        EXPECT_EQ(QString::fromLatin1(tool.readAllStandardOutput()).trimmed(), QString::fromLatin1(c.instance));
    }
    // What is no display name has no instance: no session is keyed by it.
    for (const char *hostile : {"", "0", ":", ":0 x", ":0\n", "a b:0", ":0;rm", "../x:0", ":123456"})
        EXPECT_EQ(SystemdUserRegistrar::instanceName(hostile), std::nullopt) << hostile;
    // A host name long enough that, escaped, no unit name can hold it.
    EXPECT_EQ(SystemdUserRegistrar::instanceName(QByteArray(60, '-') + ":0"), std::nullopt);
    // A unit name may have at most 255 characters, and "quillbeam-helper@" and ".service" take 25
    // of them. The 60 dashes above become 240 characters when escaped, 267 in all with ":0", which
    // is too long. These 200 letters need no escaping and come to 227, which fits.
    EXPECT_TRUE(SystemdUserRegistrar::instanceName(QByteArray(200, 'a') + ":0"));
}

TEST(ServiceRegistrarFiles, UnitCommandIsQuotedForSystemd)
{
    // Contains each character that means something inside a quoted ExecStart: the quote and the
    // backslash gain a backslash, while "$" and "%" are doubled so that systemd expands neither a
    // variable nor a specifier. The space needs nothing more than the surrounding quotes.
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
