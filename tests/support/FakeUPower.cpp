/*
 * Publishes a daemon object and one object per device, whose properties are read from a State
 * shared with the test's FakeUPower. Property reads arrive on the peer's thread, so each access to
 * the State after construction takes its mutex. A setter first stores the new value and then sends
 * PropertiesChanged, so a client that reads back on the signal finds the value already there.
 */
#include "support/FakeUPower.h"

#include <QDBusMessage>
#include <QDBusObjectPath>

namespace {

const QString kDaemonPath = QStringLiteral("/org/freedesktop/UPower");

QString devicePath(const QString &name)
{
    return kDaemonPath + QStringLiteral("/devices/") + name;
}

class FakeUPowerDaemon : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower")
    Q_PROPERTY(bool OnBattery READ onBattery)

public:
    explicit FakeUPowerDaemon(std::shared_ptr<FakeUPower::State> state)
        : m_state(std::move(state))
    {
    }

    bool onBattery() const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->onBattery;
    }

public Q_SLOTS:
    QList<QDBusObjectPath> EnumerateDevices()
    {
        QMutexLocker lock(&m_state->mutex);
        QList<QDBusObjectPath> paths;
        // The map sorts devices by name, so the order the test gave is kept in a list of its own.
        for (const QString &name : std::as_const(m_state->order))
            paths << QDBusObjectPath(devicePath(name));
        return paths;
    }

private:
    std::shared_ptr<FakeUPower::State> m_state;
};

class FakeUPowerDevice : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower.Device")
    Q_PROPERTY(uint Type READ type)
    Q_PROPERTY(bool PowerSupply READ powerSupply)
    Q_PROPERTY(double Percentage READ percentage)
    Q_PROPERTY(uint State READ deviceState)

public:
    FakeUPowerDevice(std::shared_ptr<FakeUPower::State> state, QString name)
        : m_state(std::move(state))
        , m_name(std::move(name))
    {
    }

    uint type() const { return device().type; }
    bool powerSupply() const { return device().powerSupply; }
    double percentage() const { return device().percentage; }
    uint deviceState() const { return device().state; }

private:
    // Copies the whole device under the lock, afresh for each property read. at() would throw for
    // an unknown name; the constructor stores each device before making its object, and none is
    // removed later.
    FakeUPower::Device device() const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->devices.at(m_name);
    }

    std::shared_ptr<FakeUPower::State> m_state;
    QString m_name;
};

// The signal is sent on the standard Properties interface, so the interface whose values changed
// travels as the first argument. The empty list says that no property was invalidated without its
// new value.
QDBusMessage propertiesChanged(const QString &path, const QString &interface, const QVariantMap &changed)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal.setArguments({interface, changed, QStringList()});
    return signal;
}

} // namespace

FakeUPower::FakeUPower(PrivateBus &bus, bool onBattery, const std::vector<std::pair<QString, Device>> &devices)
    : m_peer(bus)
{
    m_state->onBattery = onBattery;
    for (const auto &[name, device] : devices) {
        m_state->devices[name] = device;
        m_state->order << name;
    }
    m_serving = true;
    // Devices are added before the daemon whose EnumerateDevices hands out their paths. add()
    // stands left of && so that it runs for each device even after one failed, while a single
    // failure keeps m_serving false.
    for (const auto &[name, device] : devices)
        m_serving = m_peer.add(devicePath(name), std::make_unique<FakeUPowerDevice>(m_state, name)) && m_serving;
    m_serving = m_peer.serve(
                    QStringLiteral("org.freedesktop.UPower"), kDaemonPath, std::make_unique<FakeUPowerDaemon>(m_state))
        && m_serving;
}

void FakeUPower::setOnBattery(bool onBattery)
{
    {
        // The inner scope releases the mutex before the signal goes out, so sending never holds up
        // a property read on the peer's thread.
        QMutexLocker lock(&m_state->mutex);
        m_state->onBattery = onBattery;
    }
    m_peer.send(propertiesChanged(kDaemonPath, QStringLiteral("org.freedesktop.UPower"), {{"OnBattery", onBattery}}));
}

void FakeUPower::setDevice(const QString &name, const Device &device)
{
    {
        QMutexLocker lock(&m_state->mutex);
        // The name should be one given to the constructor, since only those have an object on the
        // bus.
        m_state->devices[name] = device;
    }
    // Only percentage and state are announced; a changed type or powerSupply shows when the
    // property is next read.
    m_peer.send(propertiesChanged(devicePath(name), QStringLiteral("org.freedesktop.UPower.Device"),
        {{"Percentage", device.percentage}, {"State", device.state}}));
}

#include "FakeUPower.moc"
