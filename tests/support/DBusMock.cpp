/*
 * Runs python3-dbusmock as a child process on a private bus and controls it over a separate
 * connection. The constructor starts the process and waits for its service name; the helpers then
 * go through call(), which blocks for the reply, to the mock interface of an object. stallUntil()
 * is the exception: it sends its call without waiting, so the test can go on while the mock is
 * busy. The destructor ends the process.
 */
#include "support/DBusMock.h"

#include "support/Wait.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>

namespace {

const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");

// dbusmock's AddObject takes its methods as a(ssss); only an empty list is ever sent.
struct MockMethod
{
    QString name, inSignature, outSignature, code;
};

// The four strings in one structure give the D-Bus type (ssss); reading below must keep the same
// order.
QDBusArgument &operator<<(QDBusArgument &argument, const MockMethod &method)
{
    argument.beginStructure();
    argument << method.name << method.inSignature << method.outSignature << method.code;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MockMethod &method)
{
    argument.beginStructure();
    argument >> method.name >> method.inSignature >> method.outSignature >> method.code;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(MockMethod)

QStringList DBusMock::templateArguments(const QString &name)
{
    return {QStringLiteral("--template"), name};
}

QStringList DBusMock::objectManagerArguments(const QString &service, const QString &path, const QString &interface)
{
    // dbusmock takes these three by position, so their order matters.
    return {QStringLiteral("--is-object-manager"), service, path, interface};
}

DBusMock::DBusMock(PrivateBus &bus, const QString &service, const QStringList &arguments, const QString &mainPath)
    : m_service(service)
    , m_mainPath(mainPath)
    , m_control(bus.newConnection())
{
    // Qt needs both types registered to send a list of them. Even an empty list carries its
    // element type, a(ssss), on the wire.
    qDBusRegisterMetaType<MockMethod>();
    qDBusRegisterMetaType<QList<MockMethod>>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The private bus plays the system bus for the mock.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
    // Together with --system below, this environment makes the mock join the private bus.
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's interpreter, where python3-dbusmock is installed.
    m_process.start(QStringLiteral("/usr/bin/python3"),
        QStringList {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system")} + arguments);
    // A started process is not enough: Python still has to load and claim the name, and calls sent
    // before that would find no service.
    m_serving = m_process.waitForStarted()
        && waitUntil([this] { return m_control.interface()->isServiceRegistered(m_service).value(); });
}

DBusMock::~DBusMock()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Asks the process to end and gives it 5 s before killing it. The last wait reaps it
        // either way.
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }
}

QDBusMessage DBusMock::call(
    const QString &path, const QString &interface, const QString &method, const QVariantList &args, int timeoutMs)
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_service, path, interface, method);
    message.setArguments(args);
    // Blocks without running the event loop. A failure or a timeout comes back as an error
    // message, which callers tell by its type.
    return m_control.call(message, QDBus::Block, timeoutMs);
}

void DBusMock::addObject(const QString &path, const QString &interface, const QVariantMap &properties)
{
    // Sent to the main object, which creates the new one; the helpers below address the object at
    // `path` itself, so that must exist by then.
    call(m_mainPath, kMock, QStringLiteral("AddObject"),
        {path, interface, properties, QVariant::fromValue(QList<MockMethod>())});
}

void DBusMock::addProperties(const QString &path, const QString &interface, const QVariantMap &properties)
{
    call(path, kMock, QStringLiteral("AddProperties"), {interface, properties});
}

void DBusMock::updateProperties(const QString &path, const QString &interface, const QVariantMap &properties)
{
    call(path, kMock, QStringLiteral("UpdateProperties"), {interface, properties});
}

void DBusMock::addMethod(const QString &path, const QString &interface, const QString &name, const QString &inSignature,
    const QString &outSignature, const QString &code)
{
    call(path, kMock, QStringLiteral("AddMethod"), {interface, name, inSignature, outSignature, code});
}

void DBusMock::emitSignal(const QString &path, const QString &interface, const QString &name, const QString &signature,
    const QVariantList &args)
{
    // The arguments travel as one array of variants, and `signature` gives the types the signal is
    // sent with.
    call(path, kMock, QStringLiteral("EmitSignal"), {interface, name, signature, QVariant::fromValue(args)});
}

int DBusMock::callCount(const QString &path, const QString &method)
{
    const QDBusMessage reply = call(path, kMock, QStringLiteral("GetMethodCalls"), {method});
    // -1 means the log could not be read, as opposed to 0 for a method that was not called.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return -1;
    const QDBusArgument calls = reply.arguments().constFirst().value<QDBusArgument>();
    int count = 0;
    calls.beginArray();
    while (!calls.atEnd()) {
        // Each entry is a time and the list of arguments. Both must be read, in this order, though
        // just the number of entries is wanted.
        calls.beginStructure();
        quint64 time = 0;
        QVariantList args;
        calls >> time >> args;
        calls.endStructure();
        ++count;
    }
    calls.endArray();
    return count;
}

void DBusMock::stallUntil(const QString &release, QDBusConnection from)
{
    const QString interface = QStringLiteral("com.quillbeam.test.Stall");
    // The added method sleeps inside the mock, which answers nothing else meanwhile. It looks
    // every 20 ms for the file named by `release` and gives up after 60 s, so a test that never
    // makes the file does not block the mock for good.
    addMethod(m_mainPath, interface, QStringLiteral("Stall"), QStringLiteral("s"), QString(),
        QStringLiteral("import os, time\n"
                       "deadline = time.time() + 60\n"
                       "while not os.path.exists(args[0]) and time.time() < deadline:\n"
                       "    time.sleep(0.02)\n"));
    // Sent on the caller's connection: the bus keeps one sender's messages in order, so later
    // calls on `from` reach the mock behind the stall. The 70 s limit outlasts the 60 s a stall
    // can take.
    QDBusMessage stall = QDBusMessage::createMethodCall(m_service, m_mainPath, interface, QStringLiteral("Stall"));
    stall.setArguments({release});
    // Not waited for: its answer comes once the stall ends.
    (void)from.asyncCall(stall, 70000);
}
