/*
 * Exports objects on a connection and thread of their own; serve() claims the name last, once the
 * object is there to answer.
 */
#include "support/FakeBusPeer.h"

#include <QDBusMessage>

FakeBusPeer::FakeBusPeer(PrivateBus &bus)
    : m_bus(bus.newConnection())
{
    m_thread.start();
}

FakeBusPeer::~FakeBusPeer()
{
    QDBusConnection::disconnectFromBus(m_bus.name());
    m_thread.quit();
    // The thread has ended before m_objects is destroyed, so no slot is running on an object being
    // deleted.
    m_thread.wait();
}

bool FakeBusPeer::serve(const QString &service, const QString &path, std::unique_ptr<QObject> object)
{
    return add(path, std::move(object)) && m_bus.registerService(service);
}

bool FakeBusPeer::add(const QString &path, std::unique_ptr<QObject> object)
{
    if (!m_bus.isConnected())
        return false;
    object->moveToThread(&m_thread);
    const bool added = m_bus.registerObject(
        path, object.get(), QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
    m_objects.push_back(std::move(object));
    return added;
}

void FakeBusPeer::send(const QDBusMessage &message)
{
    m_bus.send(message);
}
