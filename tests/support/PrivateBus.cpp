/*
 * Runs a dbus-daemon as a child process with a configuration written for this test. The
 * constructor fills in the service folder, starts the daemon, reads the address it prints and
 * opens the first connection; if a step fails the address stays empty, which is how isRunning()
 * reports it. The destructor closes the connections before it stops the daemon.
 */
#include "support/PrivateBus.h"

#include "core/Paths.h"

#include <QAtomicInt>
#include <QFile>

namespace {

constexpr int kStartTimeoutMs = 10000;

// The tests' bus configuration at `path`, starting services from `serviceDir` alone; the path,
// or empty when it cannot be written.
QString writeConfig(const QString &path, const QString &serviceDir)
{
    QFile source(QStringLiteral(QB_SOURCE_DIR "/tests/support/session-bus.conf"));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = source.readAll();
    // The path goes into XML, where a bare & or < would break the configuration.
    text.replace("@SERVICE_DIR@", serviceDir.toHtmlEscaped().toUtf8());
    QFile config(path);
    if (!config.open(QIODevice::WriteOnly) || config.write(text) != text.size())
        return {};
    return path;
}

} // namespace

PrivateBus::PrivateBus()
{
    const QString config = m_configFolder.isValid()
        ? writeConfig(m_configFolder.filePath(QStringLiteral("session-bus.conf")),
            Paths::dataHome() + QStringLiteral("/dbus-1/services"))
        : QString();
    if (config.isEmpty())
        return;
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    m_daemon.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start();
    if (!m_daemon.waitForStarted(kStartTimeoutMs))
        return;
    // Output can arrive in pieces, so this waits for a whole line; it gives up on a timeout or
    // when the daemon exits.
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
    // Qt keeps connection names per process, so the counter is shared by all instances: a reused
    // name would return the earlier connection.
    static QAtomicInt counter;
    const QString name = QStringLiteral("quillbeam-private-bus-%1").arg(counter.fetchAndAddRelaxed(1));
    m_names << name;
    return QDBusConnection::connectToBus(m_address, name);
}
