/*
 * Picks variables out of an environment block and joins two of them into a session key.
 */
#include "platform/ProcessEnvironment.h"

#include <QList>

namespace ProcessEnvironment {

QByteArray variableOf(const QByteArray &environment, const QByteArray &name)
{
    // The '=' keeps DISPLAY from matching an entry such as DISPLAYS=1.
    const QByteArray prefix = name + '=';
    for (const QByteArray &entry : environment.split('\0')) {
        if (entry.startsWith(prefix))
            return entry.mid(prefix.size());
    }
    return {};
}

QByteArray sessionOf(const QByteArray &environment)
{
    return variableOf(environment, "DISPLAY") + '\n' + variableOf(environment, "DBUS_SESSION_BUS_ADDRESS");
}

} // namespace ProcessEnvironment
