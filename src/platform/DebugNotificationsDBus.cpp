#include "platform/DebugNotificationsDBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QMap>
#include <unistd.h>

std::unique_ptr<DebugNotifications> DebugNotifications::createSystem()
{
    // Session bus only: the system bus reaches other users' processes.
    return std::make_unique<DBusDebugNotifications>(QDBusConnection::sessionBus());
}

DBusDebugNotifications::DBusDebugNotifications(QDBusConnection bus, UidOf uidOf, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_uidOf(std::move(uidOf))
{
    if (!m_uidOf) {
        QDBusConnection connection = m_bus;
        m_uidOf = [connection](const QString &sender) -> std::optional<uint> {
            QDBusConnectionInterface *daemon = connection.interface();
            if (!daemon || sender.isEmpty())
                return std::nullopt;
            const QDBusReply<uint> reply = daemon->serviceUid(sender);
            if (!reply.isValid())
                return std::nullopt;
            return reply.value();
        };
    }
}

bool DBusDebugNotifications::listen(Handler handler)
{
    m_handler = std::move(handler);
    if (m_listening)
        return true;
    if (!m_bus.isConnected())
        return false;
    // A slot that takes only the message receives every signature; actionOf sorts them out.
    m_listening = m_bus.connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QString::fromLatin1(kMember), this, SLOT(onPost(QDBusMessage)));
    return m_listening;
}

QString DBusDebugNotifications::actionOf(const QDBusMessage &message)
{
    const QString signature = message.signature();
    if (signature != QLatin1String("a{sv}") && signature != QLatin1String("a{ss}"))
        return {};
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 1)
        return {};
    const QString key = QString::fromLatin1(kActionKey);
    QVariant value;
    const QVariant &argument = arguments.first();
    if (argument.canConvert<QDBusArgument>()) {
        const QDBusArgument container = argument.value<QDBusArgument>();
        if (signature == QLatin1String("a{ss}")) {
            QMap<QString, QString> map;
            container >> map;
            if (map.contains(key))
                value = map.value(key);
        } else {
            QVariantMap map;
            container >> map;
            value = map.value(key);
        }
    } else if (argument.metaType() == QMetaType::fromType<QVariantMap>()) {
        value = argument.toMap().value(key);
    }
    if (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    // Only a string is a command; a number that would convert is not one.
    if (value.metaType() != QMetaType::fromType<QString>())
        return {};
    return value.toString();
}

void DBusDebugNotifications::onPost(const QDBusMessage &message)
{
    if (!m_handler)
        return;
    // Anyone on the bus may emit; only this user drives the program. A failed look-up drops it.
    const std::optional<uint> uid = m_uidOf(message.service());
    if (!uid || *uid != uint(::getuid()))
        return;
    m_handler(actionOf(message));
}
