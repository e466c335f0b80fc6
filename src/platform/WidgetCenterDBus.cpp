#include "platform/WidgetCenterDBus.h"

#include <QDBusMessage>

std::unique_ptr<WidgetCenter> WidgetCenter::createSystem()
{
    return std::make_unique<DBusWidgetCenter>(QDBusConnection::sessionBus());
}

DBusWidgetCenter::DBusWidgetCenter(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

void DBusWidgetCenter::reloadTimelines(const QString &kind)
{
    // Without a session bus there is nobody to tell; the widgets then watch the folder.
    if (!m_bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QString::fromLatin1(kSignal));
    signal << kind;
    m_bus.send(signal);
}
