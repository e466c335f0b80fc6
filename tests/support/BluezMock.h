// BlueZ on a test's private bus: python3-dbusmock's bluez5 template, driven through its mock
// interfaces (adapters, devices, properties, failing methods and the call log).
#pragma once

#include "support/DBusMock.h"

class BluezMock
{
    Q_DISABLE_COPY_MOVE(BluezMock)

public:
    explicit BluezMock(PrivateBus &bus);

    bool isServing() const { return m_mock.isServing(); }

    // A paired device on adapter hci0 (added on first use); returns its object path.
    QString addPairedDevice(const QString &address, const QString &name, quint32 classOfDevice = 0);
    // `count` more paired devices on hci0 in one call, named "<name> 00000"… with addresses
    // "<prefix>:00:00"…, each with only what the program reads of a device; true once made.
    bool addPairedDevices(int count, const QString &prefix, const QString &name);
    void setConnected(const QString &path, bool connected);
    void setBattery(const QString &path, int percentage);
    void setPowered(bool powered);
    // The device's method `name` of org.bluez.Device1 answers with the D-Bus error `errorName`.
    void failMethod(const QString &path, const QString &name, const QString &errorName);
    int callCount(const QString &path, const QString &method) { return m_mock.callCount(path, method); }

private:
    void addAdapter();

    DBusMock m_mock;
    bool m_hasAdapter = false;
};
