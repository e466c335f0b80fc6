#include "support/BluezMock.h"

namespace {

const QString kBluezMock = QStringLiteral("org.bluez.Mock");
const QString kDevice = QStringLiteral("org.bluez.Device1");
const QString kAdapterPath = QStringLiteral("/org/bluez/hci0");

} // namespace

BluezMock::BluezMock(PrivateBus &bus)
    : m_mock(bus, QStringLiteral("org.bluez"), DBusMock::templateArguments(QStringLiteral("bluez5")))
{
}

QString BluezMock::addPairedDevice(const QString &address, const QString &name, quint32 classOfDevice)
{
    if (!m_hasAdapter) {
        m_mock.call(QStringLiteral("/"), kBluezMock, QStringLiteral("AddAdapter"),
            {QStringLiteral("hci0"), QStringLiteral("host")});
        m_hasAdapter = true;
    }
    const QDBusMessage added = m_mock.call(
        QStringLiteral("/"), kBluezMock, QStringLiteral("AddDevice"), {QStringLiteral("hci0"), address, name});
    const QString path = added.arguments().value(0).toString();
    m_mock.call(QStringLiteral("/"), kBluezMock, QStringLiteral("PairDevice"), {QStringLiteral("hci0"), address, 0});
    // The template sets no class of its own on an existing device.
    m_mock.updateProperties(path, kDevice, {{QStringLiteral("Class"), QVariant::fromValue(classOfDevice)}});
    return path;
}

void BluezMock::setConnected(const QString &path, bool connected)
{
    m_mock.updateProperties(path, kDevice, {{QStringLiteral("Connected"), connected}});
}

void BluezMock::setBattery(const QString &path, int percentage)
{
    m_mock.addProperties(path, QStringLiteral("org.bluez.Battery1"),
        {{QStringLiteral("Percentage"), QVariant::fromValue(uchar(percentage))}});
}

void BluezMock::setPowered(bool powered)
{
    m_mock.updateProperties(kAdapterPath, QStringLiteral("org.bluez.Adapter1"), {{QStringLiteral("Powered"), powered}});
}

void BluezMock::failMethod(const QString &path, const QString &name, const QString &errorName)
{
    m_mock.addMethod(path, kDevice, name, QString(), QString(),
        QStringLiteral("raise dbus.exceptions.DBusException('failed', name='%1')").arg(errorName));
}
