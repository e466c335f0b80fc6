/*
 * Sorts the reply to a D-Bus call into answered, absent or failed by its type and error name, and
 * puts a failure into words. failureText does not consult outcomeOf, so the caller decides first
 * whether a reply is a failure.
 */
#include "platform/DBusRead.h"

#include <QStringList>

namespace DBusRead {

Outcome outcomeOf(const QDBusMessage &reply)
{
    static const QStringList kNotThere {QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty")};
    switch (reply.type()) {
    case QDBusMessage::ReplyMessage:
        return Outcome::answered;
    case QDBusMessage::ErrorMessage:
        // A missing method or property counts as absent, just like a missing service; an error
        // that is not listed, such as AccessDenied, is a failed read.
        return kNotThere.contains(reply.errorName()) ? Outcome::absent : Outcome::failed;
    default:
        // Never sent (no connection) or no answer of any kind.
        return Outcome::failed;
    }
}

QString failureText(const QString &service, const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    // Tested before the type, because a timeout can also arrive as an ErrorMessage and would then
    // be worded as an answer.
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || name == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return QStringLiteral("%1 did not answer in time").arg(service);
    if (reply.type() != QDBusMessage::ErrorMessage || name.isEmpty())
        return QStringLiteral("%1 could not be asked").arg(service);
    return QStringLiteral("%1 answered with an error (%2)").arg(service, name);
}

} // namespace DBusRead
