// Posts an action to the program's debug channel.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

// `sender` must stay on the bus: the program asks the bus who sent each post, and a sender
// that has already left cannot be vouched for. The round trip after the post returns once
// the bus has passed it on.
inline bool postDebugAction(QDBusConnection &sender, const QString &action)
{
    QDBusMessage post = QDBusMessage::createSignal(
        QStringLiteral("/com/quillbeam/debug"), QStringLiteral("com.quillbeam.debug"), QStringLiteral("Post"));
    post << QVariantMap {{QStringLiteral("action"), action}};
    if (!sender.send(post))
        return false;
    sender.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    return true;
}
