// The paired Bluetooth devices and the adapter's power, with connect and disconnect:
// BlueZ over the system bus, battery levels from BlueZ or the kernel's HID batteries.
#pragma once

#include "core/Result.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// One paired device as BlueZ describes it.
struct BluetoothPairedDevice
{
    QString address;
    QString name; // empty when the device has none
    QString alias;
    bool isConnected = false;
    quint32 classOfDevice = 0; // 0 for Low Energy devices, which have none
    std::optional<int> batteryPercentage; // BlueZ's Battery1, as reported

    bool operator==(const BluetoothPairedDevice &) const = default;
};

struct BluetoothSnapshot
{
    bool hasAdapter = false;
    bool isPoweredOn = false;
    QList<BluetoothPairedDevice> devices; // in the service's order

    bool operator==(const BluetoothSnapshot &) const = default;
};

class BluetoothBackend
{
public:
    virtual ~BluetoothBackend() = default;

    static std::unique_ptr<BluetoothBackend> createSystem();

    // The adapter and the paired devices, read in full, handed to `done` on the main thread,
    // which does not wait for the service meanwhile. No service: no adapter and no devices. A
    // read that failed (no answer in time, an error) says so in words instead, and nothing
    // about the adapter or the devices.
    using Read = Result<BluetoothSnapshot, QString>;
    using Reading = std::function<void(const Read &)>;
    virtual void read(Reading done) = 0;
    // The kernel's HID battery levels, keyed by the address as its folder names it.
    virtual QHash<QString, int> kernelBatteryLevels() = 0;
    // Called on the main thread when the adapter or a device may have changed; the first call
    // subscribes.
    virtual void setChangeHandler(std::function<void()> handler) = 0;

    // `done(ok)` runs on the main thread when the attempt ends. False, and nothing started,
    // when no device has that address.
    using Completion = std::function<void(bool ok)>;
    virtual bool connectDevice(const QString &address, Completion done) = 0;
    virtual bool disconnectDevice(const QString &address, Completion done) = 0;
};
