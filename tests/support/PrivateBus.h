// A D-Bus daemon of the test's own. Tests run side by side on one session bus, so a test
// that claims a well-known name (a fake desktop service) does it on a bus of its own. Like
// scripts/test's bus, it starts only the services a test puts in $XDG_DATA_HOME/dbus-1/services,
// never one the machine has installed.
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class PrivateBus
{
    Q_DISABLE_COPY_MOVE(PrivateBus)

public:
    PrivateBus();
    ~PrivateBus();

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    // The connection the code under test uses.
    QDBusConnection connection() const { return QDBusConnection(m_names.value(0)); }
    // A further connection of this process: another peer on the bus.
    QDBusConnection newConnection();

private:
    QTemporaryDir m_configFolder;
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};
