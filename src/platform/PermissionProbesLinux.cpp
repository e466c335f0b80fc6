// Linux answers to the permission checks: the X display and its XTEST extension, device
// nodes, the calendar folder, and whether the D-Bus services behind the rest answer.
#include "platform/PermissionProbes.h"

#include "core/BackgroundJobs.h"
#include "core/Paths.h"
#include "core/Scheduler.h"
#include "platform/Platform.h"
#include "platform/ServiceRegistrar.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

// The calendar layer keeps its iCalendar files and subscriptions here.
QString calendarsDir()
{
    return Paths::applicationSupport() + QStringLiteral("/calendars");
}

struct DisplayAccess
{
    bool connected = false;
    bool xtest = false;
    QString whyNot; // set when not connected
};

DisplayAccess probeDisplay(const QByteArray &display, bool wayland)
{
    if (wayland)
        return {false, false, QStringLiteral("This is a Wayland session")};
    if (display.isEmpty())
        return {false, false, QStringLiteral("There is no X display")};
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return {false, false, QStringLiteral("The X display %1 can't be reached").arg(QString::fromLocal8Bit(display))};
    }
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_test_id);
    DisplayAccess access {true, extension && extension->present, {}};
    xcb_disconnect(connection);
    return access;
}

// Someone the program talks to over D-Bus, named as the reason texts name it.
struct Service
{
    QDBusConnection::BusType bus;
    QString subject; // "The notification service", the start of every reason
};

// No owner on the bus. With auto-start off the bus says so with NameHasNoOwner; older
// daemons and Qt's own checks use ServiceUnknown.
bool isNotRunning(const QDBusError &error)
{
    return error.type() == QDBusError::ServiceUnknown
        || error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

PermissionStatus judgeError(const Service &service, const QDBusError &error)
{
    if (isNotRunning(error))
        return PermissionStatus::denied(QStringLiteral("%1 is not running.").arg(service.subject));
    switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return PermissionStatus::denied(QStringLiteral("%1 didn't answer in time.").arg(service.subject));
    case QDBusError::AccessDenied:
        return PermissionStatus::denied(QStringLiteral("%1 refused this user.").arg(service.subject));
    default:
        return PermissionStatus::denied(
            QStringLiteral("%1 answered with an error (%2).").arg(service.subject, error.name()));
    }
}

PermissionStatus helperStatus(ServiceRegistrar::Status status)
{
    switch (status) {
    case ServiceRegistrar::Status::Enabled:
        return PermissionStatus::granted();
    case ServiceRegistrar::Status::RequiresApproval:
        return PermissionStatus::denied(QStringLiteral(
            "The helper is switched off in the session's startup settings; only you can allow it there."));
    case ServiceRegistrar::Status::NotRegistered:
        return PermissionStatus::notDetermined(QStringLiteral("The helper is not registered yet."));
    case ServiceRegistrar::Status::NotFound:
        return PermissionStatus::notDetermined(QStringLiteral("The helper program is not installed."));
    }
    return PermissionStatus::unknown(QStringLiteral("Couldn't ask"));
}

class LinuxPermissionProbes final : public PermissionProbes
{
public:
    explicit LinuxPermissionProbes(SystemOptions options)
        : m_options(std::move(options))
        , m_calls(std::make_unique<QObject>())
    {
    }

    ~LinuxPermissionProbes() override
    {
        // Pending answers die with their watchers before the connections go.
        m_calls.reset();
        for (const BusLink *link : {&m_sessionBus, &m_systemBus}) {
            if (!link->name.isEmpty())
                QDBusConnection::disconnectFromBus(link->name);
        }
    }

    PermissionStatus accessibility() override
    {
        const DisplayAccess &display = currentDisplay();
        if (!display.connected)
            return PermissionStatus::denied(display.whyNot + QStringLiteral(": keys can't be typed for you."));
        if (!display.xtest)
            return PermissionStatus::denied(QStringLiteral("The X server has no XTEST extension to type keys with."));
        return PermissionStatus::granted();
    }

    // Any X11 client may read the root window; Wayland offers nothing without a portal dialog.
    PermissionStatus screenRecording() override
    {
        const DisplayAccess &display = currentDisplay();
        if (!display.connected)
            return PermissionStatus::denied(display.whyNot + QStringLiteral(": the screen can't be read."));
        return PermissionStatus::granted();
    }

    PermissionStatus camera() override
    {
        static const QRegularExpression kVideoNode(QStringLiteral("^video[0-9]+$"));
        const QDir dev(m_options.devDir);
        QStringList nodes = dev.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        nodes.removeIf([](const QString &name) { return !kVideoNode.match(name).hasMatch(); });
        if (nodes.isEmpty())
            return PermissionStatus::notDetermined(QStringLiteral("No camera is connected."));
        for (const QString &node : nodes) {
            // access() honours the ACLs the login manager puts on the devices of the seat.
            if (::access(QFile::encodeName(dev.filePath(node)).constData(), R_OK | W_OK) == 0)
                return PermissionStatus::granted();
        }
        return PermissionStatus::denied(
            QStringLiteral("This user may not open %1; the \"video\" group usually allows it.")
                .arg(dev.filePath(nodes.first())));
    }

    PermissionStatus calendars() override
    {
        const QFileInfo folder(calendarsDir());
        if (!folder.exists())
            return PermissionStatus::notDetermined(QStringLiteral("No calendars have been added yet."));
        if (!folder.isDir() || !folder.isReadable() || !folder.isExecutable())
            return PermissionStatus::denied(QStringLiteral("%1 can't be read.").arg(folder.filePath()));
        return PermissionStatus::granted();
    }

    PermissionStatus speech() override
    {
        // The acoustic model's definition file: without it the recogniser has nothing to run.
        const QFileInfo model(m_options.speechModelDir + QStringLiteral("/en-us/mdef"));
        if (model.isFile() && model.isReadable())
            return PermissionStatus::granted();
        return PermissionStatus::denied(
            QStringLiteral("Not available on this system: install the package \"%1\" for on-device speech recognition.")
                .arg(QLatin1String(kSpeechModelPackage)));
    }

    PermissionStatus automation(AutomationTarget target) override
    {
        if (target == AutomationTarget::Shortcuts) {
            // Running the user's own executables asks no consent: only the runner must be there.
            const QFileInfo runner(m_options.shortcutsRunner);
            if (runner.isFile() && runner.isExecutable())
                return PermissionStatus::granted();
            return PermissionStatus::denied(
                QStringLiteral("Not available on this system: quillbeam-shortcuts is missing beside the program."));
        }
        // MPRIS asks no consent: any player on the session bus can be driven once the bus is there.
        if (!connection(QDBusConnection::SessionBus).isConnected())
            return PermissionStatus::denied(QStringLiteral("Media players can't be reached: there is no session bus."));
        return PermissionStatus::granted();
    }

    void location(Answer answer) override
    {
        static const Service kGeoClue {QDBusConnection::SystemBus, QStringLiteral("The location service (GeoClue)")};
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.GeoClue2"),
            QStringLiteral("/org/freedesktop/GeoClue2/Manager"), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        call << QStringLiteral("org.freedesktop.GeoClue2.Manager") << QStringLiteral("AvailableAccuracyLevel");
        ask(kGeoClue, call, std::move(answer), [](const QDBusMessage &reply) {
            // Level 0 is what GeoClue reports while location services are switched off.
            const QVariant level = reply.arguments().value(0).value<QDBusVariant>().variant();
            if (level.isValid() && level.toUInt() == 0)
                return PermissionStatus::denied(QStringLiteral("Location services are turned off."));
            return PermissionStatus::granted();
        });
    }

    void bluetooth(Answer answer) override
    {
        static const Service kBlueZ {QDBusConnection::SystemBus, QStringLiteral("The Bluetooth service (BlueZ)")};
        const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), QStringLiteral("/"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        ask(kBlueZ, call, std::move(answer), [](const QDBusMessage &) { return PermissionStatus::granted(); });
    }

    void notifications(Answer answer) override
    {
        static const Service kNotifications {QDBusConnection::SessionBus, QStringLiteral("The notification service")};
        const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("GetServerInformation"));
        ask(kNotifications, call, std::move(answer), [](const QDBusMessage &) { return PermissionStatus::granted(); });
    }

    void loginItem(Answer answer) override
    {
        // One read at a time: while the user manager is slow, later checks share its answer
        // instead of filling the thread pool.
        m_loginItemAnswers.push_back(std::move(answer));
        if (m_loginItemAnswers.size() > 1)
            return;
        ServiceRegistrar *registrar = &Platform::shared().get<ServiceRegistrar>();
        const QPointer<QObject> alive(m_calls.get());
        BackgroundJobs::start([this, registrar, alive] {
            const PermissionStatus status = helperStatus(registrar->status());
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, alive, status] {
                    if (!alive)
                        return;
                    std::vector<Answer> answers;
                    answers.swap(m_loginItemAnswers);
                    for (const Answer &answer : answers)
                        answer(status);
                },
                Qt::QueuedConnection);
        });
    }

private:
    const DisplayAccess &currentDisplay()
    {
        // The display cannot change under a running program; ask the X server once per display.
        const QByteArray display = qgetenv("DISPLAY");
        const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
            || qgetenv("XDG_SESSION_TYPE").compare("wayland", Qt::CaseInsensitive) == 0;
        const QByteArray key = display + (wayland ? "/wayland" : "/x11");
        if (!m_displayKey || *m_displayKey != key) {
            m_display = probeDisplay(display, wayland);
            m_displayKey = key;
        }
        return m_display;
    }

    // A connection of our own, made from the address in the environment when there is one
    // (libdbus would otherwise keep the first address it read for the whole process). A bus
    // that is missing or went away is tried again at most every kBusRetryIntervalMs, so no
    // bus costs one failed connect per interval, not one per check.
    QDBusConnection connection(QDBusConnection::BusType type)
    {
        static int s_instances = 0;
        const bool system = type == QDBusConnection::SystemBus;
        BusLink &link = system ? m_systemBus : m_sessionBus;
        const qint64 nowMs = Scheduler::shared().nowMs();
        if (!link.name.isEmpty()) {
            QDBusConnection current(link.name);
            if (current.isConnected() || nowMs - link.connectedAtMs < kBusRetryIntervalMs)
                return current;
            QDBusConnection::disconnectFromBus(link.name);
        }
        link.name = QStringLiteral("quillbeam-permission-probes-%1-%2")
                        .arg(system ? QStringLiteral("system") : QStringLiteral("session"))
                        .arg(++s_instances);
        link.connectedAtMs = nowMs;
        const QString address = qEnvironmentVariable(system ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS");
        return address.isEmpty() ? QDBusConnection::connectToBus(type, link.name)
                                 : QDBusConnection::connectToBus(address, link.name);
    }

    // Calls without auto-start: a check every second must never launch the service.
    void ask(const Service &service, QDBusMessage call, Answer answer,
        std::function<PermissionStatus(const QDBusMessage &reply)> judgeReply)
    {
        const QDBusConnection bus = connection(service.bus);
        if (!bus.isConnected()) {
            const PermissionStatus status = PermissionStatus::denied(
                QStringLiteral("%1 can't be reached: there is no %2 bus.")
                    .arg(service.subject,
                        service.bus == QDBusConnection::SystemBus ? QStringLiteral("system")
                                                                  : QStringLiteral("session")));
            QMetaObject::invokeMethod(
                m_calls.get(), [answer, status] { answer(status); }, Qt::QueuedConnection);
            return;
        }
        call.setAutoStartService(false);
        QElapsedTimer asked;
        asked.start();
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kServiceTimeoutMs), m_calls.get());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_calls.get(),
            [this, watcher, bus, name = call.service(), asked, service, answer, judgeReply] {
                watcher->deleteLater();
                const QDBusMessage reply = watcher->reply();
                if (reply.type() != QDBusMessage::ErrorMessage) {
                    answer(judgeReply(reply));
                    return;
                }
                const QDBusError error(reply);
                if (!isNotRunning(error)) {
                    answer(judgeError(service, error));
                    return;
                }
                const int leftMs = std::max<int>(1, kServiceTimeoutMs - static_cast<int>(asked.elapsed()));
                askActivatable(bus, name, leftMs, [service, error, answer](bool activatable) {
                    // The bus could start it, but only a running service can say whether it is
                    // usable (GeoClue idles out even with location off; BlueZ is activatable
                    // with no adapter), and a check must never start it.
                    answer(activatable ? PermissionStatus::notDetermined(
                               QStringLiteral("%1 is not running; it will be asked when it runs.").arg(service.subject))
                                       : judgeError(service, error));
                });
            });
    }

    // Whether the bus would start `name` on demand; false when the bus cannot say in time.
    void askActivatable(const QDBusConnection &bus, const QString &name, int timeoutMs, std::function<void(bool)> then)
    {
        const QDBusMessage list = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("ListActivatableNames"));
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(list, timeoutMs), m_calls.get());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_calls.get(), [watcher, name, then] {
            watcher->deleteLater();
            const QDBusMessage reply = watcher->reply();
            then(
                reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toStringList().contains(name));
        });
    }

    struct BusLink
    {
        QString name; // of the QDBusConnection, empty before the first check
        qint64 connectedAtMs = 0; // on the scheduler's clock, when it was last made
    };

    SystemOptions m_options;
    std::unique_ptr<QObject> m_calls; // parent of the pending calls' watchers
    BusLink m_sessionBus;
    BusLink m_systemBus;
    std::vector<Answer> m_loginItemAnswers;
    std::optional<QByteArray> m_displayKey;
    DisplayAccess m_display;
};

} // namespace

std::unique_ptr<PermissionProbes> PermissionProbes::createSystem()
{
    return createSystem(SystemOptions {});
}

std::unique_ptr<PermissionProbes> PermissionProbes::createSystem(const SystemOptions &options)
{
    return std::make_unique<LinuxPermissionProbes>(options);
}
