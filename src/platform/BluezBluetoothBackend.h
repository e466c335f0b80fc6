// BlueZ on a D-Bus connection (the system bus in the program, a test's bus in tests), and the
// kernel's HID battery folders under a power_supply root tests can point elsewhere.
#pragma once

#include "platform/BluetoothBackend.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

class BluezBluetoothBackend final : public QObject, public BluetoothBackend
{
    Q_OBJECT

public:
    // Nobody waits for the answer: thousands of devices may take a while to list.
    static constexpr int kReadTimeoutMs = 10000;
    // A connect can take long: pairing keys, a device that wakes slowly.
    static constexpr int kConnectTimeoutMs = 60000;

    using InterfaceMap = QMap<QString, QVariantMap>;
    using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

    explicit BluezBluetoothBackend(QDBusConnection bus,
        QString powerSupplyRoot = QStringLiteral("/sys/class/power_supply"), QObject *parent = nullptr);

    void read(Reading done) override;
    QHash<QString, int> kernelBatteryLevels() override;
    void setChangeHandler(std::function<void()> handler) override;
    bool connectDevice(const QString &address, Completion done) override;
    bool disconnectDevice(const QString &address, Completion done) override;

    // The adapter and paired devices in BlueZ's objects; each device's object path by its
    // address into `devicePaths` when given.
    static BluetoothSnapshot snapshotOf(const ManagedObjects &objects, QHash<QString, QString> *devicePaths = nullptr);

private Q_SLOTS:
    void onObjectsChanged();
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    // What a read hands on, and where each device's object is.
    struct Unpacked
    {
        BluetoothSnapshot snapshot;
        QHash<QString, QString> devicePaths;
    };

    bool call(const QString &address, const QString &method, Completion done);

    QDBusConnection m_bus;
    QString m_powerSupplyRoot;
    QHash<QString, QString> m_devicePaths; // address → object path, from the last read
    std::function<void()> m_handler;
    bool m_subscribed = false;
};
