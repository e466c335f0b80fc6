// UPower over the system bus, and the kernel's power_supply folders when UPower is absent.
#include "platform/PowerSourceLinux.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>

namespace {

constexpr auto kUPowerService = "org.freedesktop.UPower";
constexpr auto kUPowerPath = "/org/freedesktop/UPower";
constexpr auto kUPowerInterface = "org.freedesktop.UPower";
constexpr auto kUPowerDevice = "org.freedesktop.UPower.Device";
constexpr auto kProperties = "org.freedesktop.DBus.Properties";
constexpr int kUPowerCallTimeoutMs = 5000;
// UPower's Device.Type for a battery, and Device.State for charging.
constexpr uint kUPowerTypeBattery = 2;
constexpr uint kUPowerStateCharging = 1;

std::optional<QDBusMessage> callUPower(const QDBusConnection &bus, const QString &path, const char *interface,
    const char *method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(kUPowerService), path, QString::fromLatin1(interface), QString::fromLatin1(method));
    message.setArguments(arguments);
    QDBusMessage reply = bus.call(message, QDBus::Block, kUPowerCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply;
}

std::optional<QVariantMap> allProperties(const QDBusConnection &bus, const QString &path, const char *interface)
{
    const auto reply = callUPower(bus, path, kProperties, "GetAll", {QString::fromLatin1(interface)});
    if (!reply)
        return std::nullopt;
    QVariantMap properties;
    reply->arguments().constFirst().value<QDBusArgument>() >> properties;
    return properties;
}

QList<QDBusObjectPath> devicePaths(const QDBusConnection &bus)
{
    QList<QDBusObjectPath> paths;
    const auto reply = callUPower(bus, QString::fromLatin1(kUPowerPath), kUPowerInterface, "EnumerateDevices", {});
    if (reply)
        reply->arguments().constFirst().value<QDBusArgument>() >> paths;
    return paths;
}

} // namespace

std::unique_ptr<PowerSource> PowerSource::createSystem()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (UPowerPowerSource::isAvailable(bus))
        return std::make_unique<UPowerPowerSource>(bus);
    return std::make_unique<SysfsPowerSource>();
}

// --- UPower ---

UPowerPowerSource::UPowerPowerSource(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

bool UPowerPowerSource::isAvailable(const QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString name = QString::fromLatin1(kUPowerService);
    return bus.interface()->isServiceRegistered(name).value()
        || bus.interface()->activatableServiceNames().value().contains(name);
}

std::optional<PowerReading> UPowerPowerSource::read()
{
    const auto daemon = allProperties(m_bus, QString::fromLatin1(kUPowerPath), kUPowerInterface);
    if (!daemon)
        return std::nullopt;
    for (const QDBusObjectPath &path : devicePaths(m_bus)) {
        const auto device = allProperties(m_bus, path.path(), kUPowerDevice);
        if (!device)
            continue;
        if (const auto reading = batteryReading(*daemon, *device))
            return reading;
    }
    return PowerReading {};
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
    reading.charging = device.value(QStringLiteral("State")).toUInt() == kUPowerStateCharging;
    reading.onMains = !daemon.value(QStringLiteral("OnBattery")).toBool();
    return reading;
}

void UPowerPowerSource::setChangeHandler(std::function<void()> handler)
{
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

void UPowerPowerSource::onSignal()
{
    if (m_handler)
        m_handler();
}

// --- sysfs ---

namespace {

QString attribute(const QDir &supply, const char *name)
{
    QFile file(supply.filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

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

std::optional<PowerReading> SysfsPowerSource::read()
{
    const QDir root(m_root);
    if (!root.exists())
        return std::nullopt;
    PowerReading reading;
    bool sawMains = false;
    bool mainsOnline = false;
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
            mainsOnline = mainsOnline || attribute(supply, "online") == QLatin1String("1");
            continue;
        }
        if (type != QLatin1String("Battery") || reading.hasBattery
            || attribute(supply, "present") == QLatin1String("0"))
            continue;
        reading.hasBattery = true;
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
    m_last = read();
    m_noBattery.reset();
    readLater();
}

void SysfsPowerSource::readLater()
{
    const bool battery = m_last && m_last->hasBattery;
    m_poll.schedule(battery ? kPollIntervalMs : m_noBattery.next(), [this] {
        auto reading = read();
        if (reading != m_last) {
            m_last = std::move(reading);
            m_noBattery.reset();
            if (m_handler)
                m_handler();
        }
        if (m_handler && !m_poll.isPending())
            readLater();
    });
}
