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
    static constexpr int kReadTimeoutMs = 500;
    // A connect can take long: pairing keys, a device that wakes slowly.
    static constexpr int kConnectTimeoutMs = 60000;

    using InterfaceMap = QMap<QString, QVariantMap>;
    using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

    explicit BluezBluetoothBackend(QDBusConnection bus,
        QString powerSupplyRoot = QStringLiteral("/sys/class/power_supply"), QObject *parent = nullptr);

    BluetoothSnapshot read() override;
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
    bool call(const QString &address, const QString &method, Completion done);

    QDBusConnection m_bus;
    QString m_powerSupplyRoot;
    QHash<QString, QString> m_devicePaths; // address → object path, from the last read
    std::function<void()> m_handler;
    bool m_subscribed = false;
};
