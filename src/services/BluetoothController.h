// The paired Bluetooth devices for the Nook's Bluetooth tab: names, connection state, kind of
// device and battery, the adapter's power, and connecting or disconnecting one on request.
// Lazy: nothing is read until the tab first starts it.
#pragma once

#include "core/SharedInstance.h"

#include <QCollator>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class BluetoothBackend;
struct BluetoothSnapshot;

struct BluetoothDeviceInfo
{
    QString address; // also the identity
    QString name;
    bool isConnected = false;
    quint32 majorClass = 0;
    quint32 minorClass = 0;
    std::optional<int> battery; // 1…100, connected devices only

    // The symbol picturing the kind of device: from its name, else from its class.
    QString symbol() const;
    static QString symbol(const QString &name, quint32 majorClass, quint32 minorClass);

    bool operator==(const BluetoothDeviceInfo &) const = default;
};

class BluetoothController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BluetoothController)

public:
    static BluetoothController &shared() { return SharedInstance<BluetoothController>::get(); }
    static void resetSharedForTesting() { SharedInstance<BluetoothController>::resetForTesting(); }

    // Refreshes; the first call also subscribes to the service's change notices.
    void start();
    // Reads the adapter and the paired devices again, in full, and publishes them when the
    // service answers; asked during a read, reads once more after it.
    void refresh();
    void connect(const BluetoothDeviceInfo &device);
    void disconnect(const BluetoothDeviceInfo &device);

    const QList<BluetoothDeviceInfo> &devices() const { return m_devices; }
    bool isPoweredOn() const { return m_isPoweredOn; }
    // False when no adapter (or no Bluetooth service) was found at the last refresh.
    bool hasAdapter() const { return m_hasAdapter; }
    bool isRefreshing() const { return m_isRefreshing; }
    // False until the service's first answer: nothing is known yet, not even that it is off.
    bool hasRead() const { return m_hasRead; }
    // The device of the latest attempt still under way.
    const std::optional<QString> &connectingAddress() const { return m_connectingAddress; }
    // Each attempt blocks only its own device, however many run at once.
    bool isBusy(const QString &address) const { return m_busy.contains(address); }
    // Why the last connect failed, or why the last read failed (the devices shown are then
    // those last read).
    const std::optional<QString> &lastError() const { return m_lastError; }
    int connectedCount() const;

    // Lower case, hexadecimal digits only: how a BlueZ address meets the kernel's folder name.
    static QString normalise(const QString &address);
    // Each name's collation key, kept from one read to the next.
    using SortKeys = QHash<QString, QCollatorSortKey>;
    // Connected first, then by name (localised, case-insensitive); stable. `keys` holds the
    // keys of the names sorted before and is left with those of `devices`.
    static void sort(QList<BluetoothDeviceInfo> &devices, SortKeys &keys);
    static void sort(QList<BluetoothDeviceInfo> &devices);
    // A reported level kept only from 1, capped at 100.
    static std::optional<int> batteryLevel(std::optional<int> reported);

    // The render fixture: three connected devices (one without a battery level) and one not.
    static QList<BluetoothDeviceInfo> fixtureDevices();
    // For the render harness and view tests.
    void setStateForRendering(bool poweredOn, const QList<BluetoothDeviceInfo> &devices, const QStringList &busy = {},
        const std::optional<QString> &lastError = std::nullopt);

Q_SIGNALS:
    void willChange();
    void devicesChanged();
    void isPoweredOnChanged();
    void isRefreshingChanged();
    void connectingAddressChanged();
    void lastErrorChanged();

private:
    friend class SharedInstance<BluetoothController>;
    BluetoothController() = default;

    BluetoothBackend &backend() const;
    void attempt(const BluetoothDeviceInfo &device, bool connecting);
    void finishAttempt(const QString &address);
    // A read's devices as the list shows them, with the adapter's state that goes with them.
    struct Listed;
    // Lists a read's devices: thousands of them off the main thread. The read ends once shown.
    void take(const BluetoothSnapshot &snapshot);
    void show(Listed listed);
    void keep(const QString &failure);

    QList<BluetoothDeviceInfo> m_devices;
    SortKeys m_sortKeys;
    bool m_isPoweredOn = true;
    bool m_hasAdapter = true;
    bool m_isRefreshing = false;
    std::optional<QString> m_connectingAddress;
    std::optional<QString> m_lastError;
    // The last error is a failed read's, which the next read that succeeds clears.
    bool m_lastErrorIsRead = false;
    QStringList m_busy; // oldest attempt first
    bool m_started = false;
    bool m_hasRead = false;
    bool m_reading = false;
    bool m_readAgain = false;
};
