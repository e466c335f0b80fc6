// D-Bus style values built from fuzz bytes read as JSON, for the readers of system services'
// answers. A key may end in ":" and a D-Bus type code that its value takes ("Type:u",
// "Calls:ao", "Percentage:d"); other values keep their JSON kind. A numeric code reads a
// string as C-locale text, so "nan" and "inf" reach the readers as a service could send them.
#pragma once

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

namespace FuzzVariant {

// Qt warns and keeps nothing for a malformed path; the service's bus would not carry one.
inline QDBusObjectPath pathOf(const QString &text)
{
    const bool valid = text.startsWith(QLatin1Char('/')) && !text.contains(QLatin1String("//"))
        && (text.size() == 1 || !text.endsWith(QLatin1Char('/')))
        && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
                   || c == u'/';
           });
    return valid ? QDBusObjectPath(text) : QDBusObjectPath();
}

inline double numberOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().toDouble();
    return value.toDouble(value.toBool() ? 1 : 0);
}

// The number as the integer type, wrapped as the wire would carry any bit pattern.
template<class T> T integerOf(const QJsonValue &value)
{
    const double number = numberOf(value);
    if (!std::isfinite(number))
        return T(0);
    return T(qint64(std::clamp(number, -9.2e18, 9.2e18)));
}

inline QVariant typed(const QJsonValue &value, const QString &code)
{
    if (code == QLatin1String("b"))
        return QVariant(value.isBool() ? value.toBool() : numberOf(value) != 0);
    if (code == QLatin1String("y"))
        return QVariant::fromValue(integerOf<uchar>(value));
    if (code == QLatin1String("n"))
        return QVariant::fromValue(integerOf<short>(value));
    if (code == QLatin1String("q"))
        return QVariant::fromValue(integerOf<ushort>(value));
    if (code == QLatin1String("i"))
        return QVariant(integerOf<int>(value));
    if (code == QLatin1String("u"))
        return QVariant(integerOf<uint>(value));
    if (code == QLatin1String("x"))
        return QVariant(integerOf<qlonglong>(value));
    if (code == QLatin1String("t"))
        return QVariant(integerOf<qulonglong>(value));
    if (code == QLatin1String("d"))
        return QVariant(numberOf(value));
    if (code == QLatin1String("s"))
        return QVariant(value.isString() ? value.toString() : value.toVariant().toString());
    if (code == QLatin1String("o"))
        return QVariant::fromValue(pathOf(value.toString()));
    if (code == QLatin1String("ay"))
        return QVariant(value.toString().toUtf8());
    if (code == QLatin1String("as"))
        return QVariant(value.toVariant().toStringList());
    if (code == QLatin1String("ao")) {
        QList<QDBusObjectPath> paths;
        for (const QJsonValue &element : value.toArray())
            paths << pathOf(element.toString());
        return QVariant::fromValue(paths);
    }
    if (code == QLatin1String("v"))
        return QVariant::fromValue(QDBusVariant(value.toVariant()));
    return value.toVariant();
}

// A property map: each key without its type code, each value of that type.
inline QVariantMap properties(const QJsonValue &value)
{
    QVariantMap map;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        const qsizetype colon = key.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            map.insert(key, it.value().toVariant());
        else
            map.insert(key.left(colon), typed(it.value(), key.mid(colon + 1)));
    }
    return map;
}

// An object manager's answer: object path → interface → properties.
inline QMap<QDBusObjectPath, QMap<QString, QVariantMap>> managedObjects(const QJsonValue &value)
{
    QMap<QDBusObjectPath, QMap<QString, QVariantMap>> objects;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        QMap<QString, QVariantMap> interfaces;
        const QJsonObject named = it.value().toObject();
        for (auto face = named.constBegin(); face != named.constEnd(); ++face)
            interfaces.insert(face.key(), properties(face.value()));
        objects.insert(pathOf(it.key()), interfaces);
    }
    return objects;
}

} // namespace FuzzVariant
