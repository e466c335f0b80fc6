#include "support/FakeBusPeer.h"

#include <QAtomicInt>

namespace {

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("quillbeam-test-peer-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

FakeBusPeer::FakeBusPeer()
    : m_name(nextConnectionName())
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
{
    m_thread.start();
}

FakeBusPeer::~FakeBusPeer()
{
    QDBusConnection::disconnectFromBus(m_name);
    m_thread.quit();
    m_thread.wait();
}

bool FakeBusPeer::serve(const QString &service, const QString &path, std::unique_ptr<QObject> object)
{
    if (!m_bus.isConnected())
        return false;
    object->moveToThread(&m_thread);
    const bool served
        = m_bus.registerObject(path, object.get(), QDBusConnection::ExportAllSlots) && m_bus.registerService(service);
    m_objects.push_back(std::move(object));
    return served;
}

void FakeBusPeer::withdraw(const QString &service)
{
    m_bus.unregisterService(service);
}
