#include "support/PrivateBus.h"

#include <QAtomicInt>

namespace {

constexpr int kStartTimeoutMs = 10000;

} // namespace

PrivateBus::PrivateBus()
{
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
        QStringLiteral("--print-address=1")});
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start();
    if (!m_daemon.waitForStarted(kStartTimeoutMs))
        return;
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(kStartTimeoutMs)) { }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (!m_address.isEmpty())
        newConnection();
}

PrivateBus::~PrivateBus()
{
    for (const QString &name : std::as_const(m_names))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(kStartTimeoutMs))
            m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

QDBusConnection PrivateBus::newConnection()
{
    static QAtomicInt counter;
    const QString name = QStringLiteral("quillbeam-private-bus-%1").arg(counter.fetchAndAddRelaxed(1));
    m_names << name;
    return QDBusConnection::connectToBus(m_address, name);
}
