// Notify without waiting for the answer: the notification server may be slow or absent, and
// neither its id nor its errors change anything for us.
#include "platform/UserNotificationsDBus.h"

#include "core/AppIdentity.h"
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>

namespace {

constexpr auto kService = "org.freedesktop.Notifications";
constexpr auto kPath = "/org/freedesktop/Notifications";
constexpr auto kInterface = "org.freedesktop.Notifications";
// The server's own default display time.
constexpr int kServerDefaultTimeout = -1;

} // namespace

std::unique_ptr<UserNotifications> UserNotifications::createSystem()
{
    return std::make_unique<DBusUserNotifications>(QDBusConnection::sessionBus());
}

DBusUserNotifications::DBusUserNotifications(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

void DBusUserNotifications::post(const Content &content)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
        QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    // The menu entry lets the server group, name and draw our notifications as the desktop does.
    QVariantMap hints {{QStringLiteral("desktop-entry"), QString::fromLatin1(AppIdentity::kDesktopId)}};
    if (!content.sound)
        hints.insert(QStringLiteral("suppress-sound"), true);
    message.setArguments({QString::fromLatin1(AppIdentity::kName), 0u, QString::fromLatin1(AppIdentity::kIconName),
        content.title, content.body, QStringList(), hints, kServerDefaultTimeout});
    // The pending reply is dropped: an answer or an error arrives to nobody.
    (void)m_bus.asyncCall(message);
}
