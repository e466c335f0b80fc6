/*
 * Reads BlueZ's adapter and paired devices over D-Bus, and connects or disconnects one device. A
 * read fetches the whole object tree, unpacks it on the background pool and returns to this
 * object's thread with the snapshot. It also leaves a map from address to object path, which
 * connecting depends on, so a read must have succeeded first. Bus signals merely call the change
 * handler; fresh state comes from another read. The kernel's battery levels are read separately,
 * straight from files.
 */
#include "platform/BluezBluetoothBackend.h"

#include "core/BackgroundJobs.h"
#include "core/Log.h"
#include "core/TextBounds.h"
#include "platform/DBusRead.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QMap>
#include <QPromise>
#include <memory>
#include <utility>

namespace {

const QString kService = QStringLiteral("org.bluez");
const QString kAdapterInterface = QStringLiteral("org.bluez.Adapter1");
const QString kDeviceInterface = QStringLiteral("org.bluez.Device1");
const QString kBatteryInterface = QStringLiteral("org.bluez.Battery1");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

std::unique_ptr<BluetoothBackend> BluetoothBackend::createSystem()
{
    return std::make_unique<BluezBluetoothBackend>(QDBusConnection::systemBus());
}

// Construction asks nothing of the bus: calls go out with read(), and signals are subscribed in
// setChangeHandler().
BluezBluetoothBackend::BluezBluetoothBackend(QDBusConnection bus, QString powerSupplyRoot, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_powerSupplyRoot(std::move(powerSupplyRoot))
{
    qDBusRegisterMetaType<InterfaceMap>();
    qDBusRegisterMetaType<ManagedObjects>();
}

void BluezBluetoothBackend::read(Reading done)
{
    // Asking the bus daemon is quick; only a running BlueZ gets the longer call.
    if (!m_bus.isConnected() || !m_bus.interface() || !m_bus.interface()->isServiceRegistered(kService).value()) {
        // Without the service the known object paths are stale, so connectDevice() must refuse
        // until a later read finds devices again.
        m_devicePaths.clear();
        done(Read::success({}));
        return;
    }
    QDBusMessage request = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/"), kObjectManager, QStringLiteral("GetManagedObjects"));
    // A D-Bus call may start its service on demand; looking at the devices must not start a BlueZ
    // that has stopped since the check above.
    request.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(request, kReadTimeoutMs), this);
    // This object is the watcher's parent and the connection's context: if it is destroyed first,
    // the answer is dropped and `done` does not run.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, done = std::move(done)] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        const DBusRead::Outcome outcome = DBusRead::outcomeOf(reply);
        if (outcome == DBusRead::Outcome::absent) {
            m_devicePaths.clear();
            done(Read::success({}));
            return;
        }
        // An answer without arguments counts as failed too, because the unpacking below takes the
        // first one unconditionally.
        if (outcome == DBusRead::Outcome::failed || reply.arguments().isEmpty()) {
            // The devices are as last read, their objects too: nothing is forgotten.
            const QString failure = outcome == DBusRead::Outcome::failed
                ? DBusRead::failureText(QStringLiteral("Bluetooth"), reply)
                : QStringLiteral("Bluetooth's answer could not be read");
            Log::failure(QStringLiteral("Bluetooth devices could not be read \u2014 ") + failure);
            done(Read::failure(failure));
            return;
        }
        // Thousands of devices take a while to unpack: not on the main thread.
        auto promise = std::make_shared<QPromise<Unpacked>>();
        auto *unpacked = new QFutureWatcher<Unpacked>(this);
        // Back on this object's thread, where m_devicePaths may be changed. The paths are replaced
        // before `done` runs, so `done` can connect a device from the new snapshot at once.
        connect(unpacked, &QFutureWatcherBase::finished, this, [this, unpacked, done] {
            unpacked->deleteLater();
            const Unpacked reading = unpacked->result();
            // The last read's thousands of paths are freed on the pool.
            BackgroundJobs::discard(std::exchange(m_devicePaths, reading.devicePaths));
            done(Read::success(reading.snapshot));
        });
        // The finished signal is connected before the future is set, so the end of a quick job is
        // not missed.
        unpacked->setFuture(promise->future());
        promise->start();
        // The job holds the promise and the reply by value and calls a static function, so it does
        // not touch this object, which may be gone before the job ends.
        BackgroundJobs::start([promise, reply] {
            Unpacked reading;
            const auto objects = qdbus_cast<ManagedObjects>(reply.arguments().constFirst().value<QDBusArgument>());
            reading.snapshot = snapshotOf(objects, &reading.devicePaths);
            promise->addResult(reading);
            promise->finish();
        });
    });
}

BluetoothSnapshot BluezBluetoothBackend::snapshotOf(const ManagedObjects &objects, QHash<QString, QString> *devicePaths)
{
    BluetoothSnapshot snapshot;
    // Object paths sort as BlueZ lists them: adapters, then their devices by address.
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const InterfaceMap &interfaces = it.value();
        // The first adapter in path order decides the power state: with hci0 off and hci1 on,
        // isPoweredOn is false.
        if (!snapshot.hasAdapter && interfaces.contains(kAdapterInterface)) {
            snapshot.hasAdapter = true;
            snapshot.isPoweredOn = interfaces.value(kAdapterInterface).value(QStringLiteral("Powered")).toBool();
        }
        const auto device = interfaces.constFind(kDeviceInterface);
        // BlueZ also has objects for devices it has merely discovered; without this check they
        // would be listed as paired.
        if (device == interfaces.cend() || !device->value(QStringLiteral("Paired")).toBool())
            continue;
        BluetoothPairedDevice paired;
        paired.address = device->value(QStringLiteral("Address")).toString();
        paired.name = TextBounds::cut(device->value(QStringLiteral("Name")).toString(), TextBounds::Kind::Name);
        paired.alias = TextBounds::cut(device->value(QStringLiteral("Alias")).toString(), TextBounds::Kind::Name);
        paired.isConnected = device->value(QStringLiteral("Connected")).toBool();
        paired.classOfDevice = device->value(QStringLiteral("Class")).toUInt();
        const auto battery = interfaces.constFind(kBatteryInterface);
        // A missing percentage stays unset, so that it is not mistaken for an empty battery at 0.
        if (battery != interfaces.cend() && battery->contains(QStringLiteral("Percentage")))
            paired.batteryPercentage = battery->value(QStringLiteral("Percentage")).toInt();
        if (devicePaths)
            devicePaths->insert(paired.address, it.key().path());
        snapshot.devices.append(paired);
    }
    return snapshot;
}

QHash<QString, int> BluezBluetoothBackend::kernelBatteryLevels()
{
    // The HID driver names each folder hid-<address>-battery.
    QHash<QString, int> levels;
    const QDir root(m_powerSupplyRoot);
    const QStringList entries = root.entryList({QStringLiteral("hid-*-battery")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile capacity(root.filePath(entry + QStringLiteral("/capacity")));
        if (!capacity.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        const int value = capacity.readAll().trimmed().toInt(&ok);
        // Drops the 4 characters of "hid-" and the 8 of "-battery": the 17 characters of
        // hid-00:11-battery leave 5, 00:11. A capacity that is not a whole number is skipped.
        if (ok)
            levels.insert(entry.mid(4, entry.size() - 4 - 8), value);
    }
    return levels;
}

void BluezBluetoothBackend::setChangeHandler(std::function<void()> handler)
{
    m_handler = std::move(handler);
    // A later call just swaps the handler. While the bus is down the flag stays false, so another
    // call can still subscribe.
    if (m_subscribed || !m_bus.isConnected())
        return;
    m_subscribed = true;
    m_bus.connect(kService, QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesAdded"), this,
        SLOT(onObjectsChanged()));
    m_bus.connect(kService, QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesRemoved"), this,
        SLOT(onObjectsChanged()));
    // Every object of the service: adapters, devices and their batteries.
    m_bus.connect(kService, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
        SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
}

void BluezBluetoothBackend::onObjectsChanged()
{
    if (m_handler)
        m_handler();
}

void BluezBluetoothBackend::onPropertiesChanged(
    const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
{
    // Devices announce other properties too, such as signal strength, which must not wake the
    // handler. A property newly shown by snapshotOf() belongs here as well, or its changes go
    // unnoticed.
    static const QStringList kWatched {QStringLiteral("Powered"), QStringLiteral("Paired"), QStringLiteral("Connected"),
        QStringLiteral("Name"), QStringLiteral("Alias"), QStringLiteral("Class"), QStringLiteral("Percentage")};
    if (interface != kAdapterInterface && interface != kDeviceInterface && interface != kBatteryInterface)
        return;
    // D-Bus may announce a change in `invalidated`, without the new value; the name is enough, as
    // no value is taken from the signal.
    const bool relevant = std::any_of(kWatched.cbegin(), kWatched.cend(),
        [&](const QString &name) { return changed.contains(name) || invalidated.contains(name); });
    if (relevant && m_handler)
        m_handler();
}

bool BluezBluetoothBackend::connectDevice(const QString &address, Completion done)
{
    return call(address, QStringLiteral("Connect"), std::move(done));
}

bool BluezBluetoothBackend::disconnectDevice(const QString &address, Completion done)
{
    return call(address, QStringLiteral("Disconnect"), std::move(done));
}

// False means that nothing was sent and `done` will not be called; after true the result comes
// through `done`.
bool BluezBluetoothBackend::call(const QString &address, const QString &method, Completion done)
{
    const QString path = m_devicePaths.value(address);
    if (path.isEmpty() || !m_bus.isConnected())
        return false;
    QDBusMessage request = QDBusMessage::createMethodCall(kService, path, kDeviceInterface, method);
    request.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(request, kConnectTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, method, done = std::move(done)] {
        // A timeout arrives as an error too, so an attempt still unanswered after 60 seconds ends
        // with done(false).
        const bool ok = !watcher->isError();
        if (!ok)
            Log::trace(QStringLiteral("Bluetooth %1 failed \u2014 %2").arg(method, watcher->error().name()));
        watcher->deleteLater();
        if (done)
            done(ok);
    });
    return true;
}
