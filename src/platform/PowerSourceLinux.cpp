// UPower over the system bus, and the kernel's power_supply folders when UPower is absent.
#include "platform/PowerSourceLinux.h"

#include "core/Log.h"
#include "platform/DBusRead.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>

namespace {

// A literal, so it is turned into a QString at each use.
constexpr auto kUPowerService = "org.freedesktop.UPower";
constexpr auto kUPowerPath = "/org/freedesktop/UPower";
constexpr auto kUPowerInterface = "org.freedesktop.UPower";
constexpr auto kUPowerDevice = "org.freedesktop.UPower.Device";
constexpr auto kProperties = "org.freedesktop.DBus.Properties";
// UPower's Device.Type for a battery, and Device.State for charging.
constexpr uint kUPowerTypeBattery = 2;
constexpr uint kUPowerStateCharging = 1;

// A reply, nothing when UPower or the object is not there, or why the read failed.
using Reply = Result<std::optional<QDBusMessage>, QString>;

// Blocks the calling thread until the answer or `timeoutMs`. An answer without arguments becomes a
// failure here, so callers may take the first argument of a present message without a test of
// their own.
Reply callUPower(const QDBusConnection &bus, int timeoutMs, const QString &path, const char *interface,
    const char *method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(kUPowerService), path, QString::fromLatin1(interface), QString::fromLatin1(method));
    message.setArguments(arguments);
    const QDBusMessage reply = bus.call(message, QDBus::Block, timeoutMs);
    switch (DBusRead::outcomeOf(reply)) {
    case DBusRead::Outcome::absent:
        return Reply::success(std::nullopt);
    case DBusRead::Outcome::failed:
        return Reply::failure(DBusRead::failureText(QStringLiteral("UPower"), reply));
    case DBusRead::Outcome::answered:
        break;
    }
    if (reply.arguments().isEmpty())
        return Reply::failure(QStringLiteral("UPower's answer could not be read"));
    return Reply::success(reply);
}

// Reads all of one interface's properties in one call. The outcomes of callUPower stay apart: a
// failure is passed on as a failure, an absent object as a success holding nothing.
Result<std::optional<QVariantMap>, QString> allProperties(
    const QDBusConnection &bus, int timeoutMs, const QString &path, const char *interface)
{
    using Properties = Result<std::optional<QVariantMap>, QString>;
    const Reply reply = callUPower(bus, timeoutMs, path, kProperties, "GetAll", {QString::fromLatin1(interface)});
    if (!reply)
        return Properties::failure(reply.error());
    if (!reply.value())
        return Properties::success(std::nullopt);
    QVariantMap properties;
    // The map arrives as a QDBusArgument still to be unpacked. constFirst needs a non-empty list,
    // which callUPower has made sure of.
    reply.value()->arguments().constFirst().value<QDBusArgument>() >> properties;
    return Properties::success(properties);
}

} // namespace

// The choice is made once: a UPower that appears on the bus later does not replace a sysfs source
// already built.
std::unique_ptr<PowerSource> PowerSource::createSystem()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (UPowerPowerSource::isAvailable(bus))
        return std::make_unique<UPowerPowerSource>(bus);
    return std::make_unique<SysfsPowerSource>();
}

// --- UPower ---

UPowerPowerSource::UPowerPowerSource(QDBusConnection bus, int timeoutMs, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_timeoutMs(timeoutMs)
{
}

bool UPowerPowerSource::isAvailable(const QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString name = QString::fromLatin1(kUPowerService);
    // A service that is not running but can be activated counts too, because a call to it makes
    // the bus start it.
    return bus.interface()->isServiceRegistered(name).value()
        || bus.interface()->activatableServiceNames().value().contains(name);
}

std::optional<PowerReading> UPowerPowerSource::read()
{
    const Result<std::optional<PowerReading>, QString> fresh = readNow();
    if (fresh) {
        // Ends a run of failures. Only the first failure of a run is logged, so the next run gets
        // its own line.
        m_readFailing = false;
        // A success that holds nothing also replaces the last reading: UPower being gone clears
        // the battery, while a failed read keeps it.
        m_last = fresh.value();
        return m_last;
    }
    // A read that failed says nothing about the supplies: the battery stays as last read.
    if (!std::exchange(m_readFailing, true))
        Log::failure(QStringLiteral("power: ") + fresh.error() + QStringLiteral("; the battery stays as last read"));
    // Still nothing when no read has succeeded yet.
    return m_last;
}

// Asks for the daemon's properties, then the device list, then each device in turn until one fits.
// The timeout bounds each call, not the whole read, so several slow answers add up.
Result<std::optional<PowerReading>, QString> UPowerPowerSource::readNow()
{
    using Read = Result<std::optional<PowerReading>, QString>;
    const auto daemon = allProperties(m_bus, m_timeoutMs, QString::fromLatin1(kUPowerPath), kUPowerInterface);
    if (!daemon)
        return Read::failure(daemon.error());
    if (!daemon.value())
        return Read::success(std::nullopt);
    const Reply listed
        = callUPower(m_bus, m_timeoutMs, QString::fromLatin1(kUPowerPath), kUPowerInterface, "EnumerateDevices", {});
    if (!listed)
        return Read::failure(listed.error());
    QList<QDBusObjectPath> paths;
    if (listed.value())
        listed.value()->arguments().constFirst().value<QDBusArgument>() >> paths;
    for (const QDBusObjectPath &path : paths) {
        // A device removed since the list was read is simply gone.
        const auto device = allProperties(m_bus, m_timeoutMs, path.path(), kUPowerDevice);
        if (!device)
            return Read::failure(device.error());
        if (!device.value())
            continue;
        // The first battery that fits ends the read; charges of several batteries are not added
        // up.
        if (const auto reading = batteryReading(*daemon.value(), *device.value()))
            return Read::success(reading);
    }
    // UPower answered but lists no battery of the machine: a reading with hasBattery false, which
    // callers can tell from nothing at all.
    return Read::success(PowerReading {});
}

std::optional<PowerReading> UPowerPowerSource::batteryReading(const QVariantMap &daemon, const QVariantMap &device)
{
    // A battery that does not power the machine belongs to a mouse, a phone, a UPS.
    if (device.value(QStringLiteral("Type")).toUInt() != kUPowerTypeBattery
        || !device.value(QStringLiteral("PowerSupply")).toBool())
        return std::nullopt;
    PowerReading reading;
    reading.hasBattery = true;
    reading.current = device.value(QStringLiteral("Percentage")).toDouble();
    reading.max = 100;
    // A full battery on mains is not in this state, so it gives charging false with onMains true.
    reading.charging = device.value(QStringLiteral("State")).toUInt() == kUPowerStateCharging;
    // OnBattery is the daemon's property, not the device's, which is why both maps are needed. A
    // missing value converts to false and so counts as mains.
    reading.onMains = !daemon.value(QStringLiteral("OnBattery")).toBool();
    return reading;
}

void UPowerPowerSource::setChangeHandler(std::function<void()> handler)
{
    // Worked out before the move below empties `handler`. Replacing one handler by another keeps
    // the existing subscriptions, so a signal is not delivered twice for it.
    const bool connect = handler && !m_handler;
    m_handler = std::move(handler);
    if (!connect)
        return;
    // Any path: the daemon's own properties and every device's.
    const QString service = QString::fromLatin1(kUPowerService);
    m_bus.connect(service, QString(), QString::fromLatin1(kProperties), QStringLiteral("PropertiesChanged"), this,
        SLOT(onSignal()));
    for (const char *name : {"DeviceAdded", "DeviceRemoved"})
        m_bus.connect(service, QString::fromLatin1(kUPowerPath), QString::fromLatin1(kUPowerInterface),
            QString::fromLatin1(name), this, SLOT(onSignal()));
    // UPower leaving the bus (or coming back) changes what can be read at once, not at the
    // next backstop read.
    auto *watcher = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &UPowerPowerSource::onSignal);
}

// One slot serves signals with different arguments because it takes none. They are dropped, so
// what changed is learnt only from a new read(). Signals go on arriving after the handler was
// cleared, hence the test.
void UPowerPowerSource::onSignal()
{
    if (m_handler)
        m_handler();
}

// --- sysfs ---

namespace {

// A missing or unreadable file gives an empty string, which equals none of the values compared
// with below. The trim matters: sysfs ends values with a newline, and "1\n" would not equal "1".
QString attribute(const QDir &supply, const char *name)
{
    QFile file(supply.filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

// An empty string does not parse as a number, so a missing file gives nothing and read() can move
// on to the next attribute.
std::optional<double> number(const QDir &supply, const char *name)
{
    bool ok = false;
    const double value = attribute(supply, name).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

bool isMainsType(const QString &type)
{
    // USB-C chargers appear as USB supplies on many laptops.
    return type == QLatin1String("Mains") || type.startsWith(QLatin1String("USB"));
}

} // namespace

SysfsPowerSource::SysfsPowerSource(QString root, Scheduler &scheduler)
    : m_root(std::move(root))
    , m_poll(scheduler)
{
}

// Goes through the supplies once, keeping the first battery and whether any mains supply is
// online. onMains is settled after the loop, since a mains folder may sort after the battery's.
std::optional<PowerReading> SysfsPowerSource::read()
{
    const QDir root(m_root);
    // Nothing only when the folder itself is missing; an empty one gives a reading without a
    // battery.
    if (!root.exists())
        return std::nullopt;
    PowerReading reading;
    bool sawMains = false;
    bool mainsOnline = false;
    // Needed after the loop: with no mains folder, a battery with status "Full" counts as on mains
    // and one "Discharging" does not.
    QString batteryStatus;
    // Sorted by name, so "the first battery" is the same on every read (BAT0 before BAT1).
    const QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QDir supply(root.filePath(name));
        // Peripherals (mice, headsets) report scope "Device"; the machine's own supplies don't.
        if (attribute(supply, "scope") == QLatin1String("Device"))
            continue;
        const QString type = attribute(supply, "type");
        if (isMainsType(type)) {
            sawMains = true;
            // One online supply is enough: an adapter at 0 and a USB supply at 1 give true.
            mainsOnline = mainsOnline || attribute(supply, "online") == QLatin1String("1");
            continue;
        }
        if (type != QLatin1String("Battery") || reading.hasBattery
            || attribute(supply, "present") == QLatin1String("0"))
            continue;
        // Set before the charge is read, so later batteries are skipped even when this one gives
        // no number; its charge then stays 0 of 100.
        reading.hasBattery = true;
        // A percentage is preferred. Otherwise a counter is paired with its own full value so that
        // the units cancel: energy_now 30000000 of energy_full 50000000 is 60 percent.
        if (const auto capacity = number(supply, "capacity")) {
            reading.current = *capacity;
            reading.max = 100;
        } else if (const auto energy = number(supply, "energy_now")) {
            reading.current = *energy;
            reading.max = number(supply, "energy_full").value_or(100);
        } else if (const auto charge = number(supply, "charge_now")) {
            reading.current = *charge;
            reading.max = number(supply, "charge_full").value_or(100);
        }
        batteryStatus = attribute(supply, "status");
        reading.charging = batteryStatus == QLatin1String("Charging");
    }
    // Without a mains supply folder, the battery's own status tells whether it is being fed.
    reading.onMains = sawMains ? mainsOnline : (reading.hasBattery && batteryStatus != QLatin1String("Discharging"));
    return reading;
}

void SysfsPowerSource::setChangeHandler(std::function<void()> handler)
{
    m_handler = std::move(handler);
    if (!m_handler) {
        m_poll.cancel();
        return;
    }
    // The baseline for the polls: the handler is called only for a change after this point, not
    // for the state found now.
    m_last = read();
    m_noBattery.reset();
    readLater();
}

// Plans a single read, which plans the next one itself, so each wait is chosen from the newest
// reading.
void SysfsPowerSource::readLater()
{
    const bool battery = m_last && m_last->hasBattery;
    // next() is asked only without a battery, so the growing wait does not advance while there is
    // one.
    m_poll.schedule(battery ? kPollIntervalMs : m_noBattery.next(), [this] {
        auto reading = read();
        // Any differing field counts, and so does a change between nothing and a reading.
        if (reading != m_last) {
            m_last = std::move(reading);
            m_noBattery.reset();
            if (m_handler)
                m_handler();
        }
        // The handler may have called setChangeHandler. If it was cleared, polling must not
        // revive; if it was set again, a poll is already waiting and must not be planned twice.
        if (m_handler && !m_poll.isPending())
            readLater();
    });
}
