/*
 * Plays BlueZ by sending calls to a dbusmock process that runs the bluez5 template. Adapter and
 * devices are made through the template's own mock interface or, in bulk, through a Python method
 * added to it; later changes go to a device's or the adapter's object path. Calls block until the
 * mock replies, so a change is made before the next step of the test.
 */
#include "support/BluezMock.h"

namespace {

const QString kBluezMock = QStringLiteral("org.bluez.Mock");
const QString kDevice = QStringLiteral("org.bluez.Device1");
// Must name the same adapter as the "hci0" that addAdapter() passes, as setPowered() addresses it
// by this path.
const QString kAdapterPath = QStringLiteral("/org/bluez/hci0");

} // namespace

BluezMock::BluezMock(PrivateBus &bus)
    : m_mock(bus, QStringLiteral("org.bluez"), DBusMock::templateArguments(QStringLiteral("bluez5")))
{
}

void BluezMock::addAdapter()
{
    // Both ways of adding devices come through here, so the adapter is asked for once, however
    // many devices follow.
    if (m_hasAdapter)
        return;
    m_mock.call(
        QStringLiteral("/"), kBluezMock, QStringLiteral("AddAdapter"), {QStringLiteral("hci0"), QStringLiteral("host")});
    m_hasAdapter = true;
}

QString BluezMock::addPairedDevice(const QString &address, const QString &name, quint32 classOfDevice)
{
    addAdapter();
    const QDBusMessage added = m_mock.call(
        QStringLiteral("/"), kBluezMock, QStringLiteral("AddDevice"), {QStringLiteral("hci0"), address, name});
    // The template answers with the new device's object path, which the caller passes on to
    // setConnected(), setBattery() or failMethod().
    const QString path = added.arguments().value(0).toString();
    m_mock.call(QStringLiteral("/"), kBluezMock, QStringLiteral("PairDevice"), {QStringLiteral("hci0"), address, 0});
    // The template sets no class of its own on an existing device.
    m_mock.updateProperties(path, kDevice, {{QStringLiteral("Class"), QVariant::fromValue(classOfDevice)}});
    return path;
}

bool BluezMock::addPairedDevices(int count, const QString &prefix, const QString &name)
{
    addAdapter();
    // The template's own AddDevice and PairDevice take 2.5 ms and 1 KB a device: thousands are
    // made here in Python, in one call, as bare objects.
    static const QString kMany = QStringLiteral("AddPairedDevices");
    // The signature "iss" fills args[0] to args[2] with count, prefix and name. Device 300 gets
    // the address "<prefix>:01:2C" (300 >> 8 is 1, 300 & 255 is 44) and the name "<name> 00300".
    // Two hex pairs hold 65,536 devices; numbering starts at 0 in each call, so another batch
    // needs another prefix.
    m_mock.addMethod(QStringLiteral("/"), kBluezMock, kMany, QStringLiteral("iss"), QString(),
        QStringLiteral("for i in range(args[0]):\n"
                       "    a = '%s:%02X:%02X' % (args[1], i >> 8, i & 255)\n"
                       "    self.AddObject('/org/bluez/hci0/dev_' + a.replace(':', '_'), 'org.bluez.Device1', {\n"
                       "        'Address': dbus.String(a, variant_level=1),\n"
                       "        'Name': dbus.String('%s %05d' % (args[2], i), variant_level=1),\n"
                       "        'Paired': dbus.Boolean(True, variant_level=1),\n"
                       "        'Connected': dbus.Boolean(False, variant_level=1),\n"
                       "        'Adapter': dbus.ObjectPath('/org/bluez/hci0', variant_level=1)}, [])\n"));
    // One call makes the whole batch and blocks until it is done, hence a limit of ten minutes.
    const QDBusMessage made = m_mock.call(QStringLiteral("/"), kBluezMock, kMany, {count, prefix, name}, 600000);
    return made.type() == QDBusMessage::ReplyMessage;
}

void BluezMock::setConnected(const QString &path, bool connected)
{
    m_mock.updateProperties(path, kDevice, {{QStringLiteral("Connected"), connected}});
}

void BluezMock::setBattery(const QString &path, int percentage)
{
    // The percentage goes out as a D-Bus byte, the type BlueZ gives it; an int would arrive as
    // another type.
    m_mock.addProperties(path, QStringLiteral("org.bluez.Battery1"),
        {{QStringLiteral("Percentage"), QVariant::fromValue(uchar(percentage))}});
}

void BluezMock::setPowered(bool powered)
{
    // Does not add the adapter itself: a device must have been added first.
    m_mock.updateProperties(kAdapterPath, QStringLiteral("org.bluez.Adapter1"), {{QStringLiteral("Powered"), powered}});
}

void BluezMock::failMethod(const QString &path, const QString &name, const QString &errorName)
{
    // The error name is pasted between single quotes in Python code, so it must not contain one.
    m_mock.addMethod(path, kDevice, name, QString(), QString(),
        QStringLiteral("raise dbus.exceptions.DBusException('failed', name='%1')").arg(errorName));
}
