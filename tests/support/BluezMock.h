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
    void setConnected(const QString &path, bool connected);
    void setBattery(const QString &path, int percentage);
    void setPowered(bool powered);
    // The device's method `name` of org.bluez.Device1 answers with the D-Bus error `errorName`.
    void failMethod(const QString &path, const QString &name, const QString &errorName);
    int callCount(const QString &path, const QString &method) { return m_mock.callCount(path, method); }

private:
    DBusMock m_mock;
    bool m_hasAdapter = false;
};
