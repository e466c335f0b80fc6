// Serves fake services on a test's private bus from a thread and a connection of their
// own, so the code under test reaches them through the bus daemon like any other peer,
// blocking calls included.
#pragma once

#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QObject>
#include <QThread>
#include <memory>
#include <vector>

class FakeBusPeer
{
    Q_DISABLE_COPY_MOVE(FakeBusPeer)

public:
    explicit FakeBusPeer(PrivateBus &bus);
    ~FakeBusPeer();

    // Moves `object` to the peer's thread, exports its slots at `path` and claims `service`.
    [[nodiscard]] bool serve(const QString &service, const QString &path, std::unique_ptr<QObject> object);
    // The same without claiming a name, for further objects of one service; properties are
    // exported too (through org.freedesktop.DBus.Properties).
    [[nodiscard]] bool add(const QString &path, std::unique_ptr<QObject> object);
    // Sends a signal from the peer's connection.
    void send(const QDBusMessage &message);
    // The peer's own connection, for objects that answer calls themselves.
    QDBusConnection connection() const { return m_bus; }

private:
    QDBusConnection m_bus;
    QThread m_thread;
    std::vector<std::unique_ptr<QObject>> m_objects;
};
