#include "support/BluezMock.h"

#include "support/Wait.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

const QString kService = QStringLiteral("org.bluez");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kBluezMock = QStringLiteral("org.bluez.Mock");
const QString kAdapterPath = QStringLiteral("/org/bluez/hci0");

} // namespace

BluezMock::BluezMock(PrivateBus &bus)
    : m_control(bus.newConnection())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's interpreter, where python3-dbusmock is installed.
    m_process.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"), QStringLiteral("--template"),
            QStringLiteral("bluez5")});
    m_serving = m_process.waitForStarted()
        && waitUntil([this] { return m_control.interface()->isServiceRegistered(kService).value(); }, 10000);
}

BluezMock::~BluezMock()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }
}

QDBusMessage BluezMock::call(
    const QString &path, const QString &interface, const QString &method, const QVariantList &args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(args);
    return m_control.call(message, QDBus::Block, 5000);
}

QString BluezMock::addPairedDevice(const QString &address, const QString &name, quint32 classOfDevice)
{
    if (!m_hasAdapter) {
        call(QStringLiteral("/"), kBluezMock, QStringLiteral("AddAdapter"),
            {QStringLiteral("hci0"), QStringLiteral("host")});
        m_hasAdapter = true;
    }
    const QDBusMessage added
        = call(QStringLiteral("/"), kBluezMock, QStringLiteral("AddDevice"), {QStringLiteral("hci0"), address, name});
    const QString path = added.arguments().value(0).toString();
    call(QStringLiteral("/"), kBluezMock, QStringLiteral("PairDevice"), {QStringLiteral("hci0"), address, 0});
    updateProperties(
        path, QStringLiteral("org.bluez.Device1"), {{QStringLiteral("Class"), QVariant::fromValue(classOfDevice)}});
    return path;
}

void BluezMock::updateProperties(const QString &path, const QString &interface, const QVariantMap &properties)
{
    call(path, kMock, QStringLiteral("UpdateProperties"), {interface, properties});
}

void BluezMock::setConnected(const QString &path, bool connected)
{
    updateProperties(path, QStringLiteral("org.bluez.Device1"), {{QStringLiteral("Connected"), connected}});
}

void BluezMock::setBattery(const QString &path, int percentage)
{
    call(path, kMock, QStringLiteral("AddProperties"),
        {QStringLiteral("org.bluez.Battery1"),
            QVariantMap {{QStringLiteral("Percentage"), QVariant::fromValue(uchar(percentage))}}});
}

void BluezMock::setPowered(bool powered)
{
    updateProperties(kAdapterPath, QStringLiteral("org.bluez.Adapter1"), {{QStringLiteral("Powered"), powered}});
}

void BluezMock::failMethod(const QString &path, const QString &name, const QString &errorName)
{
    call(path, kMock, QStringLiteral("AddMethod"),
        {QStringLiteral("org.bluez.Device1"), name, QString(), QString(),
            QStringLiteral("raise dbus.exceptions.DBusException('failed', name='%1')").arg(errorName)});
}

int BluezMock::callCount(const QString &path, const QString &method)
{
    const QDBusMessage reply = call(path, kMock, QStringLiteral("GetMethodCalls"), {method});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return -1;
    const QDBusArgument calls = reply.arguments().constFirst().value<QDBusArgument>();
    int count = 0;
    calls.beginArray();
    while (!calls.atEnd()) {
        calls.beginStructure();
        quint64 time = 0;
        calls >> time;
        QVariantList args;
        calls >> args;
        calls.endStructure();
        ++count;
    }
    calls.endArray();
    return count;
}
