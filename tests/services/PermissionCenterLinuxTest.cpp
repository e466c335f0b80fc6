// The Linux checks and settings pages against real stand-ins: device folders, the test
// session bus (also standing in for the system bus), a private X server and fake
// settings programs on PATH.
#include "platform/PermissionPages.h"
#include "platform/PermissionProbes.h"
#include "platform/Platform.h"
#include "platform/ServiceRegistrarLinux.h"
#include "services/PermissionCenter.h"
#include "services/PermissionCenterFixture.h"
#include "support/FakeServiceRegistrar.h"
#include "support/OwnWait.h"
#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// org.freedesktop.Notifications that answers, or holds every call without a reply.
class FakeNotificationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit FakeNotificationServer(bool silent)
        : m_silent(silent)
    {
    }

public Q_SLOTS:
    // Qt sends the return value as the first output and the reference parameters after it, which
    // gives the order the notification specification asks for: name, vendor, version,
    // specification version.
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        // After setDelayedReply(true) Qt sends no reply by itself and ignores the values returned
        // below, so the caller is left waiting until its own timeout.
        if (m_silent)
            setDelayedReply(true); // and never reply
        vendor = QStringLiteral("Quillbeam tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake-notifications");
    }

private:
    bool m_silent;
};

// GeoClue's manager, as far as the location check reads it.
class FakeGeoClueManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.GeoClue2.Manager")
    Q_PROPERTY(uint AvailableAccuracyLevel READ availableAccuracyLevel)

public:
    // The tests use level 4 for location switched on and level 0 for switched off.
    explicit FakeGeoClueManager(uint level)
        : m_level(level)
    {
    }
    uint availableAccuracyLevel() const { return m_level; }

private:
    uint m_level;
};

// Exports `object` at `path` under the well-known `service` from a new peer on the bus.
QDBusConnection serve(PrivateBus &bus, const QString &service, const QString &path, QObject *object)
{
    // Each service gets its own connection, so a test can take one name off the bus and leave the
    // others in place.
    QDBusConnection peer = bus.newConnection();
    // The object is exported before the name is claimed, so whoever sees the name finds the object
    // behind it. If the export fails, the name is not claimed at all.
    const bool served
        = peer.registerObject(path, object, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
        && peer.registerService(service);
    EXPECT_TRUE(served) << service.toStdString();
    return peer;
}

// Runs the system's own checks, not fakes, and steers them through environment variables and
// temporary folders. Tests of a single check call the probes directly; the ones that concern
// refreshing go through PermissionCenter.
class PermissionLinuxChecks : public ::testing::Test
{
protected:
    PermissionLinuxChecks()
    {
        // Nothing of the machine's own leaks in: no display and no desktop unless a test sets one.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"})
            m_environment.unset(name);
        // Drops whatever an earlier test installed, and the centre built on it, so each test
        // starts with an empty Platform.
        Platform::shared().clear();
        PermissionCenter::resetSharedForTesting();
    }

    ~PermissionLinuxChecks() override
    {
        PermissionCenter::resetSharedForTesting();
        Platform::shared().clear();
    }

    // Only the device folder varies. The speech model and the shortcuts runner are looked for in
    // m_dev, where neither exists at first, so a test makes one available by creating it there.
    std::unique_ptr<PermissionProbes> probesOn(const QString &devDir)
    {
        // No speech model unless a test puts one in place.
        return PermissionProbes::createSystem(PermissionProbes::SystemOptions {
            devDir, m_dev.filePath("speech-model"), m_dev.filePath("quillbeam-shortcuts")});
    }

    // The answer of one service check, waiting for it on the event loop.
    static std::optional<PermissionStatus> answerOf(std::function<void(PermissionProbes::Answer)> check)
    {
        // Stays empty if no answer comes before waitUntil gives up. An empty optional equals no
        // status, so the caller's comparison then fails.
        std::optional<PermissionStatus> answer;
        check([&answer](const PermissionStatus &status) { answer = status; });
        waitUntil([&answer] { return answer.has_value(); });
        return answer;
    }

    TemporaryHome m_home;
    ScopedEnvironment m_environment;
    QTemporaryDir m_dev;
};

TEST_F(PermissionLinuxChecks, WithNoBusNoDisplayAndNoCameraEveryCheckAnswersWellUnderASecond)
{
    // The address is well formed but names a socket that doesn't exist, so a connection is refused
    // at once and there is no timeout to wait for.
    const QByteArray nowhere = "unix:path=" + QFile::encodeName(m_home.file("no-such-bus"));
    m_environment.set("DBUS_SESSION_BUS_ADDRESS", nowhere);
    m_environment.set("DBUS_SYSTEM_BUS_ADDRESS", nowhere);
    Platform::shared().install(probesOn(m_dev.path()));
    // The real registrar is used with a helper path where no file was put, which gives the "not
    // installed" answer for the login item.
    Platform::shared().install<ServiceRegistrar>(
        std::make_unique<AutostartRegistrar>(m_home.file("bin/quillbeam-helper"), m_home.file("config/autostart")));
    PermissionCenter &center = PermissionCenter::shared();

    // The one-second limit is on ownMs(); the full elapsed time is only printed when the limit is
    // broken. kFaultWaitMs just bounds the waiting itself.
    const OwnWait wait(QCoreApplication::applicationPid());
    center.refresh();
    const bool answered = waitUntil(
        [&center] {
            // A status that hasn't been judged yet is not determined with an empty reason, so a
            // reason marks an answer. That works here because no permission is expected to be
            // granted.
            for (const Permission permission : allPermissions()) {
                if (center.status(permission).reason.isEmpty())
                    return false;
            }
            return true;
        },
        kFaultWaitMs);
    ASSERT_TRUE(answered);
    EXPECT_LT(wait.ownMs(), 1000) << wait.elapsedMs() << " ms passed in all";

    // A missing camera, calendar folder or helper reads as not determined. A missing display, bus,
    // speech model or shortcuts runner reads as denied, and each reason says what was lacking.
    const std::pair<Permission, PermissionStatus> expected[] = {
        {Permission::Accessibility, PermissionStatus::denied("There is no X display: keys can't be typed for you.")},
        {Permission::ScreenRecording, PermissionStatus::denied("There is no X display: the screen can't be read.")},
        {Permission::Camera, PermissionStatus::notDetermined("No camera is connected.")},
        {Permission::Calendars, PermissionStatus::notDetermined("No calendars have been added yet.")},
        {Permission::Location,
            PermissionStatus::denied("The location service (GeoClue) can't be reached: there is no system bus.")},
        {Permission::Bluetooth,
            PermissionStatus::denied("The Bluetooth service (BlueZ) can't be reached: there is no system bus.")},
        {Permission::Speech,
            PermissionStatus::denied("Not available on this system: install the package \"pocketsphinx-en-us\" for "
                                     "on-device speech recognition.")},
        {Permission::Notifications,
            PermissionStatus::denied("The notification service can't be reached: there is no session bus.")},
        {Permission::AutomationMusic,
            PermissionStatus::denied("Media players can't be reached: there is no session bus.")},
        {Permission::AutomationShortcuts,
            PermissionStatus::denied(
                "Not available on this system: quillbeam-shortcuts is missing beside the program.")},
        {Permission::LoginItem, PermissionStatus::notDetermined("The helper program is not installed.")},
    };
    for (const auto &[permission, status] : expected)
        EXPECT_EQ(center.status(permission), status) << toString(permission).toStdString();
    EXPECT_EQ(center.grantedCount(), 0);
}

// Neither has a consent step on Linux; each reads "granted" when what it needs is there.
TEST_F(PermissionLinuxChecks, SpeechNeedsItsModelAndMediaPlayersOnlyTheSessionBus)
{
    // The bus has no media player on it, yet automation of the player is granted: a reachable
    // session bus is enough.
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    m_environment.set("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    const std::unique_ptr<PermissionProbes> probes = probesOn(m_dev.path());
    EXPECT_EQ(probes->automation(PermissionProbes::AutomationTarget::MusicPlayer), PermissionStatus::granted());
    EXPECT_EQ(probes->speech().kind, PermissionStatus::Kind::Denied);

    ASSERT_TRUE(QDir().mkpath(m_dev.filePath("speech-model/en-us")));
    // An empty "mdef" in the "en-us" folder is enough to turn the answer. The same probes object
    // said denied a moment ago, so the check looks at the disk again on each call and keeps no
    // earlier answer.
    QFile model(m_dev.filePath("speech-model/en-us/mdef"));
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.close();
    EXPECT_EQ(probes->speech(), PermissionStatus::granted());
}

// Running the user's own shortcuts asks no consent; the runner beside the program must be there.
TEST_F(PermissionLinuxChecks, ShortcutsNeedOnlyTheirRunnerBesideTheProgram)
{
    const std::unique_ptr<PermissionProbes> probes = probesOn(m_dev.path());
    EXPECT_EQ(probes->automation(PermissionProbes::AutomationTarget::Shortcuts).kind, PermissionStatus::Kind::Denied);
    // A file created by QFile has no execute permission, so this step separates "exists" from "can
    // be run". Only after the owner's execute bit is added does the answer become granted.
    QFile runner(m_dev.filePath("quillbeam-shortcuts"));
    ASSERT_TRUE(runner.open(QIODevice::WriteOnly));
    runner.close();
    EXPECT_EQ(probes->automation(PermissionProbes::AutomationTarget::Shortcuts).kind, PermissionStatus::Kind::Denied)
        << "a file that cannot be run is no runner";
    ASSERT_TRUE(runner.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_EQ(probes->automation(PermissionProbes::AutomationTarget::Shortcuts), PermissionStatus::granted());
}

// Each case gets its own device folder with plain files as nodes, so no real camera is needed.
// What counts is a name of "video" and a number, and whether the node opens.
TEST_F(PermissionLinuxChecks, TheCameraIsAVideoNodeThisUserMayOpen)
{
    struct Case
    {
        const char *name;
        QStringList files;
        QStringList danglingLinks; // nodes that are listed but cannot be opened
        PermissionStatus::Kind expected;
    };
    // "video" and "videoX" carry no number and so are no cameras. In the last case video0 and
    // video1 can't be opened but video2 can, and one usable camera is enough for granted.
    const Case cases[] = {
        {"no device at all", {}, {}, PermissionStatus::Kind::NotDetermined},
        {"only other devices", {"video", "videoX", "media0", "v4l-subdev0"}, {}, PermissionStatus::Kind::NotDetermined},
        {"one usable camera", {"video0"}, {}, PermissionStatus::Kind::Granted},
        {"a camera that cannot be opened", {}, {"video0"}, PermissionStatus::Kind::Denied},
        {"one usable among unusable ones", {"video2"}, {"video0", "video1"}, PermissionStatus::Kind::Granted},
    };
    for (const Case &c : cases) {
        QTemporaryDir dev;
        for (const QString &name : c.files) {
            QFile node(dev.filePath(name));
            ASSERT_TRUE(node.open(QIODevice::WriteOnly));
        }
        // A link to a missing target is listed in the folder but fails to open. Unlike a file
        // without read permission, it fails for root as well.
        for (const QString &name : c.danglingLinks)
            ASSERT_TRUE(QFile::link(dev.filePath("gone-" + name), dev.filePath(name)));
        const PermissionStatus status = probesOn(dev.path())->camera();
        EXPECT_EQ(status.kind, c.expected) << c.name << ": " << status.reason.toStdString();
        EXPECT_FALSE(status.kind != PermissionStatus::Kind::Granted && status.reason.isEmpty()) << c.name;
        // The denied case has a single node, so the reason must give its full path and tell the
        // user which device could not be opened.
        if (c.expected == PermissionStatus::Kind::Denied) {
            EXPECT_TRUE(status.reason.contains(dev.filePath("video0"))) << status.reason.toStdString();
        }
    }
}

TEST_F(PermissionLinuxChecks, CalendarsAreGrantedOnceTheirFolderIsReadable)
{
    auto probes = probesOn(m_dev.path());
    // The calendars' place under the temporary home's data folder. Nothing creates it at first,
    // which is the "not added yet" answer.
    const QString folder = m_home.file("data/quillbeam/calendars");
    EXPECT_EQ(probes->calendars(), PermissionStatus::notDetermined("No calendars have been added yet."));

    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
    // A plain file where the folder belongs is denied, not "not determined": something is there,
    // but it can't be read as a folder.
    QFile notAFolder(folder);
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    EXPECT_EQ(probes->calendars().kind, PermissionStatus::Kind::Denied);

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(probes->calendars(), PermissionStatus::granted());
}

TEST_F(PermissionLinuxChecks, KeysAndTheScreenNeedAnX11Display)
{
    // Both variables are set, as in a Wayland session that also runs an X server for older
    // programs. The Wayland answer has to win, because DISPLAY alone would suggest that keys and
    // the screen are within reach.
    m_environment.set("WAYLAND_DISPLAY", "wayland-0");
    m_environment.set("DISPLAY", ":0");
    EXPECT_EQ(probesOn(m_dev.path())->accessibility(),
        PermissionStatus::denied("This is a Wayland session: keys can't be typed for you."));
    m_environment.unset("WAYLAND_DISPLAY");
    // With WAYLAND_DISPLAY gone, the session type alone must still give the Wayland answer while
    // DISPLAY is set.
    m_environment.set("XDG_SESSION_TYPE", "wayland");
    EXPECT_EQ(probesOn(m_dev.path())->screenRecording(),
        PermissionStatus::denied("This is a Wayland session: the screen can't be read."));
    m_environment.unset("XDG_SESSION_TYPE");

    // Now nothing points to Wayland, but no server is expected at this display. The reason names
    // the display, which sets it apart from having no display at all.
    m_environment.set("DISPLAY", ":4171");
    EXPECT_EQ(probesOn(m_dev.path())->accessibility(),
        PermissionStatus::denied("The X display :4171 can't be reached: keys can't be typed for you."));

    // A private X server gives the granted answers without touching the user's own display. The
    // probes are created after DISPLAY is set to it.
    XvfbSession x({320, 200});
    ASSERT_TRUE(x.isRunning());
    m_environment.set("DISPLAY", x.display().toLocal8Bit());
    auto probes = probesOn(m_dev.path());
    EXPECT_EQ(probes->accessibility(), PermissionStatus::granted());
    EXPECT_EQ(probes->screenRecording(), PermissionStatus::granted());
}

TEST_F(PermissionLinuxChecks, ServiceChecksAskTheServicesOnTheBus)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
    m_environment.set("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    m_environment.set("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toUtf8());

    FakeNotificationServer notifications(false);
    QObject bluez; // its name alone answers Ping
    FakeGeoClueManager locationOn(4);
    QDBusConnection notificationPeer
        = serve(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", &notifications);
    QDBusConnection bluezPeer = serve(bus, "org.bluez", "/", &bluez);
    QDBusConnection geoCluePeer
        = serve(bus, "org.freedesktop.GeoClue2", "/org/freedesktop/GeoClue2/Manager", &locationOn);

    auto probes = probesOn(m_dev.path());
    // A plain pointer lets each small lambda capture the probes without taking ownership; probes
    // outlives all the calls.
    PermissionProbes *p = probes.get();
    EXPECT_EQ(answerOf([p](auto answer) { p->notifications(answer); }), PermissionStatus::granted());
    EXPECT_EQ(answerOf([p](auto answer) { p->bluetooth(answer); }), PermissionStatus::granted());
    EXPECT_EQ(answerOf([p](auto answer) { p->location(answer); }), PermissionStatus::granted());

    FakeGeoClueManager locationOff(0);
    // Only the object behind the path is swapped and the service name stays on the bus. The check
    // therefore has to read the level, 0 instead of 4, to tell "turned off" from "not running".
    geoCluePeer.unregisterObject("/org/freedesktop/GeoClue2/Manager");
    ASSERT_TRUE(geoCluePeer.registerObject(
        "/org/freedesktop/GeoClue2/Manager", &locationOff, QDBusConnection::ExportAllProperties));
    EXPECT_EQ(answerOf([p](auto answer) { p->location(answer); }),
        PermissionStatus::denied("Location services are turned off."));

    // The names are given up while the daemon keeps running, so the answers must be "not running"
    // and not "can't be reached".
    notificationPeer.unregisterService("org.freedesktop.Notifications");
    bluezPeer.unregisterService("org.bluez");
    geoCluePeer.unregisterService("org.freedesktop.GeoClue2");
    EXPECT_EQ(answerOf([p](auto answer) { p->bluetooth(answer); }),
        PermissionStatus::denied("The Bluetooth service (BlueZ) is not running."));
    EXPECT_EQ(answerOf([p](auto answer) { p->notifications(answer); }),
        PermissionStatus::denied("The notification service is not running."));
    EXPECT_EQ(answerOf([p](auto answer) { p->location(answer); }),
        PermissionStatus::denied("The location service (GeoClue) is not running."));
}

TEST_F(PermissionLinuxChecks, AServiceThatNeverAnswersIsGivenUpWithoutBlocking)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
    m_environment.set("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    FakeNotificationServer silent(true);
    serve(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", &silent);
    // Goes through the centre because the point is refresh(): it has to return while the silent
    // service still holds the call. This fixture has no virtual clock, so the give-up time passes
    // for real.
    Platform::shared().install(probesOn(m_dev.path()));
    PermissionCenter &center = PermissionCenter::shared();

    center.refresh();
    // The refresh returned; the silent service has not been judged yet.
    EXPECT_EQ(center.status(Permission::Notifications), PermissionStatus::notDetermined());
    // The empty reason seen above is the unjudged state; the first reason to appear is the one for
    // the timeout.
    EXPECT_TRUE(waitUntil([&center] { return !center.status(Permission::Notifications).reason.isEmpty(); }));
    EXPECT_EQ(center.status(Permission::Notifications),
        PermissionStatus::denied("The notification service didn't answer in time."));
}

TEST_F(PermissionLinuxChecks, TheLoginItemFollowsTheHelpersRegistration)
{
    // The helper's four registration states map onto three kinds. Waiting for approval is denied
    // because only the user can change it, while unregistered and not installed are both not
    // determined and differ in their reasons.
    const std::pair<ServiceRegistrar::Status, PermissionStatus> cases[] = {
        {ServiceRegistrar::Status::Enabled, PermissionStatus::granted()},
        {ServiceRegistrar::Status::RequiresApproval,
            PermissionStatus::denied(
                "The helper is switched off in the session's startup settings; only you can allow it there.")},
        {ServiceRegistrar::Status::NotRegistered, PermissionStatus::notDetermined("The helper is not registered yet.")},
        {ServiceRegistrar::Status::NotFound, PermissionStatus::notDetermined("The helper program is not installed.")},
    };
    auto registrar = std::make_unique<FakeServiceRegistrar>();
    FakeServiceRegistrar *helper = registrar.get();
    Platform::shared().install<ServiceRegistrar>(std::move(registrar));
    auto probes = probesOn(m_dev.path());
    PermissionProbes *p = probes.get();
    for (const auto &[registration, expected] : cases) {
        // The fake is changed between checks on the same probes, so each check has to ask the
        // registrar afresh.
        helper->currentStatus = registration;
        EXPECT_EQ(answerOf([p](auto answer) { p->loginItem(answer); }), expected)
            << ServiceRegistrar::toString(registration).toStdString();
    }
}

// Covers services that are installed but not running, where a careless call would make the bus
// start them. The check must notice that without causing a start.
TEST_F(PermissionLinuxChecks, AServiceTheBusCouldStartIsNotDeterminedAndIsNeverStarted)
{
    struct Case
    {
        const char *name;
        // One signature for the three checks, so the loop can run them alike.
        std::function<void(PermissionProbes &, PermissionProbes::Answer)> check;
        const char *subject;
    };
    const Case cases[] = {
        {"org.freedesktop.Notifications", [](PermissionProbes &p, auto answer) { p.notifications(answer); },
            "The notification service"},
        {"org.bluez", [](PermissionProbes &p, auto answer) { p.bluetooth(answer); }, "The Bluetooth service (BlueZ)"},
        {"org.freedesktop.GeoClue2", [](PermissionProbes &p, auto answer) { p.location(answer); },
            "The location service (GeoClue)"},
    };
    // The test bus reads activatable services from $XDG_DATA_HOME/dbus-1/services when it starts;
    // each program only leaves a mark that it was started.
    const QDir services(qEnvironmentVariable("XDG_DATA_HOME") + "/dbus-1/services");
    ASSERT_TRUE(services.mkpath("."));
    for (const Case &c : cases) {
        const QString program = m_home.file(QStringLiteral("start-%1").arg(c.name));
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // In the script $0 is its own path, so a start of org.bluez would leave
        // "start-org.bluez.started" beside it, the file looked for at the end.
        script.write("#!/bin/sh\ntouch \"$0.started\"\n");
        script.close();
        // The script must really be runnable. Otherwise a start would fail without leaving its
        // mark, and the test would pass for the wrong reason.
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QFile entry(services.filePath(QStringLiteral("%1.service").arg(c.name)));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(c.name, program).toUtf8());
    }
    // Started only after the service files are written, since the daemon reads them when it
    // starts.
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
    m_environment.set("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    m_environment.set("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toUtf8());

    auto probes = probesOn(m_dev.path());
    for (const Case &c : cases) {
        PermissionProbes &p = *probes;
        // Installed is not usable: location may be off, Bluetooth may have no adapter.
        EXPECT_EQ(answerOf([&p, &c](auto answer) { c.check(p, answer); }),
            PermissionStatus::notDetermined(
                QStringLiteral("%1 is not running; it will be asked when it runs.").arg(c.subject)))
            << c.name;
        // Looked at after the answer has arrived, so a start made in the course of the check would
        // have had its chance to leave the mark.
        EXPECT_FALSE(QFile::exists(m_home.file(QStringLiteral("start-%1.started").arg(c.name))))
            << c.name << " was started by a check";
    }
}

TEST_F(PermissionLinuxChecks, ABusThatWasMissingOrWentAwayIsTriedAgainAfterTheRetryInterval)
{
    // Virtual time makes the retry interval exact to the millisecond and costs no real waiting.
    ScopedVirtualScheduler clock;
    m_environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(m_home.file("no-such-bus")));
    auto probes = probesOn(m_dev.path());
    PermissionProbes *p = probes.get();
    // Asks the same probes each time. The remembered connection, or the failure to get one, is
    // what this test is about, and new probes would not have it.
    const auto notifications = [p] { return answerOf([p](auto answer) { p->notifications(answer); }); };
    const PermissionStatus noBus
        = PermissionStatus::denied("The notification service can't be reached: there is no session bus.");
    EXPECT_EQ(notifications(), noBus);

    // Declared outside the block so that it outlives the bus connection it is exported on.
    FakeNotificationServer firstServer(false);
    {
        PrivateBus first;
        ASSERT_TRUE(first.isRunning()) << "dbus-daemon did not start";
        serve(first, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", &firstServer);
        m_environment.set("DBUS_SESSION_BUS_ADDRESS", first.address().toUtf8());
        // The address is already good, but one millisecond is still missing from the interval, so
        // the old failure must be repeated. The next advance(1) reaches the interval exactly, and
        // that is enough for a new try.
        clock->advance(PermissionProbes::kBusRetryIntervalMs - 1);
        EXPECT_EQ(notifications(), noBus) << "tried again before the interval was over";
        clock->advance(1);
        EXPECT_EQ(notifications(), PermissionStatus::granted());
    }

    FakeNotificationServer secondServer(false);
    PrivateBus second;
    ASSERT_TRUE(second.isRunning()) << "dbus-daemon did not start";
    serve(second, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", &secondServer);
    m_environment.set("DBUS_SESSION_BUS_ADDRESS", second.address().toUtf8());
    // The first bus ended with its block and the probes still hold the connection to it. A working
    // second bus is at hand, but the interval isn't over, so the answer is still denied. Only the
    // kind is compared, because the wording depends on how the loss is noticed.
    const std::optional<PermissionStatus> onTheDeadBus = notifications();
    ASSERT_TRUE(onTheDeadBus.has_value());
    EXPECT_EQ(onTheDeadBus->kind, PermissionStatus::Kind::Denied) << onTheDeadBus->reason.toStdString();
    // A full interval after the loss was noticed, the address is read again and the second bus is
    // found.
    clock->advance(PermissionProbes::kBusRetryIntervalMs);
    EXPECT_EQ(notifications(), PermissionStatus::granted());
}

// Puts small scripts on PATH under the names of real settings programs, so a test can see which
// one was started and with what argument and no window opens.
class PermissionSettingsPrograms : public ::testing::Test
{
protected:
    // A stand-in settings program in `bin` that writes its arguments to <name>.args.
    static void install(const QTemporaryDir &bin, const QString &name)
    {
        QFile script(bin.filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // printf writes one argument per line, so an extra argument would show up as a second line
        // in the comparison.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // The program runs on its own after open() has returned, so its file has to be waited for. The
    // shell creates the file before printf fills it, which is why the wait is for a size above
    // zero and not for the file to exist. After five seconds without one the result is empty and
    // the comparison fails.
    static QString argumentsOf(const QTemporaryDir &bin, const QString &name)
    {
        const QString file = bin.filePath(name + ".args");
        if (!waitUntil([&file] { return QFileInfo(file).size() > 0; }, 5000))
            return {};
        QFile args(file);
        return args.open(QIODevice::ReadOnly) ? QString::fromUtf8(args.readAll()).trimmed() : QString();
    }

    ScopedEnvironment m_environment;
};

// The current desktop decides which installed program is used, and each program has its own names
// for the pages.
TEST_F(PermissionSettingsPrograms, TheDesktopsOwnProgramOpensOnThePage)
{
    struct Case
    {
        const char *name;
        QStringList installed;
        QByteArray desktop;
        SettingsPage page;
        QString opens; // the program started, empty when none is
        QString argument;
        QString notAvailable;
    };
    const QString gnome = "gnome-control-center", plasma6 = "systemsettings", plasma5 = "systemsettings5";
    // The first two rows install the same programs, so only the desktop's name makes the
    // difference. In the last row KDE lacks the page, and the answer is "not available" even
    // though the GNOME program, which has a location page, is installed.
    const Case cases[] = {
        {"GNOME on its desktop", {gnome, plasma6}, "ubuntu:GNOME", SettingsPage::Location, gnome, "location", {}},
        {"Plasma 6 on KDE", {gnome, plasma6}, "KDE", SettingsPage::Notifications, plasma6, "kcm_notifications", {}},
        {"Plasma 5 on KDE", {gnome, plasma5}, "KDE", SettingsPage::Autostart, plasma5, "kcm_autostart", {}},
        {"Plasma 6 before Plasma 5", {plasma5, plasma6}, "KDE", SettingsPage::Bluetooth, plasma6, "kcm_bluetooth", {}},
        {"Plasma 5 on another desktop", {plasma5}, "XFCE", SettingsPage::Bluetooth, plasma5, "kcm_bluetooth", {}},
        {"a page KDE lacks", {gnome, plasma5}, "KDE", SettingsPage::Location, {}, {},
            "Not available on this system: KDE System Settings has no page for this."},
    };
    for (const Case &c : cases) {
        QTemporaryDir bin;
        for (const QString &program : c.installed)
            install(bin, program);
        m_environment.set("PATH", QFile::encodeName(bin.path()) + ":/usr/bin:/bin");
        m_environment.set("XDG_CURRENT_DESKTOP", c.desktop);
        // When a program should open, the answer is true with no reason; otherwise it is false
        // with the reason to show.
        const SettingsPageAnswer expected {!c.opens.isEmpty(), c.notAvailable};
        EXPECT_EQ(PermissionPages::createSystem()->open(c.page), expected) << c.name;
        // Without this condition a case that opens nothing would wait the full five seconds for a
        // file that doesn't come.
        if (!c.opens.isEmpty()) {
            EXPECT_EQ(argumentsOf(bin, c.opens), c.argument) << c.name;
        }
    }
}

TEST_F(PermissionSettingsPrograms, WithoutASettingsProgramThePageIsNotAvailable)
{
    const QTemporaryDir bin;
    // Here the empty folder is the whole PATH, without the system folders, so a settings program
    // installed on the machine can't be found.
    m_environment.set("PATH", QFile::encodeName(bin.path()));
    m_environment.set("XDG_CURRENT_DESKTOP", "GNOME");
    EXPECT_EQ(PermissionPages::createSystem()->open(SettingsPage::Bluetooth),
        (SettingsPageAnswer {false, "Not available on this system: no desktop settings program is installed."}));
}

#include "PermissionCenterLinuxTest.moc"
