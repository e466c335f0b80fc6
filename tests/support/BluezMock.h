// BlueZ on a test's private bus: python3-dbusmock's bluez5 template, driven through its mock
// interfaces (adapters, devices, properties, failing methods and the call log).
#pragma once

#include "support/PrivateBus.h"

#include <QProcess>
#include <QVariantMap>

class BluezMock
{
    Q_DISABLE_COPY_MOVE(BluezMock)

public:
    explicit BluezMock(PrivateBus &bus);
    ~BluezMock();

    bool isServing() const { return m_serving; }

    // A paired device on adapter hci0 (added on first use); returns its object path.
    QString addPairedDevice(const QString &address, const QString &name, quint32 classOfDevice = 0);
    void setConnected(const QString &path, bool connected);
    void setBattery(const QString &path, int percentage);
    void setPowered(bool powered);
    // The device's method `name` of org.bluez.Device1 answers with the D-Bus error `errorName`.
    void failMethod(const QString &path, const QString &name, const QString &errorName);
    int callCount(const QString &path, const QString &method);

private:
    QDBusMessage call(const QString &path, const QString &interface, const QString &method, const QVariantList &args);
    void updateProperties(const QString &path, const QString &interface, const QVariantMap &properties);

    QDBusConnection m_control;
    QProcess m_process;
    bool m_serving = false;
    bool m_hasAdapter = false;
};
