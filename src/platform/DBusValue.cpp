/*
 * Turns a D-Bus value into ordinary Qt values by recursion: a QDBusVariant is opened and its
 * content looked at again, a QDBusArgument holding a map or an array is read entry by entry with
 * each entry going through plain too, and other values come back as they are.
 */
#include "platform/DBusValue.h"

#include <QDBusArgument>
#include <QDBusVariant>

QVariant DBusValue::plain(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant());
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value;
    const auto argument = value.value<QDBusArgument>();
    switch (argument.currentType()) {
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            QString key;
            QDBusVariant entry;
            argument >> key >> entry;
            argument.endMapEntry();
            map.insert(key, plain(entry.variant()));
        }
        argument.endMap();
        return map;
    }
    case QDBusArgument::ArrayType: {
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd()) {
            QVariant element;
            argument >> element;
            list << plain(element);
        }
        argument.endArray();
        return list;
    }
    // Other D-Bus types, a structure for instance, are handed back still wrapped in their
    // QDBusArgument.
    default:
        return value;
    }
}
