/*
 * Runs dbus-daemon as a child process for as long as the object lives. If it does not start, the
 * address stays empty, and isRunning() reports that.
 */
#include "PrivateSessionBus.h"

#include "support/Wait.h"

PrivateSessionBus::PrivateSessionBus()
{
    m_daemon.setStandardErrorFile(QProcess::nullDevice());
    m_daemon.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
            QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted())
        return;
    QByteArray output;
    // The daemon prints its address once it accepts connections.
    waitUntil([&] {
        output += m_daemon.readAllStandardOutput();
        // The state check ends the wait when the daemon exits without printing a line.
        return output.contains('\n') || m_daemon.state() != QProcess::Running;
    });
    m_address = QString::fromUtf8(output.trimmed());
}

PrivateSessionBus::~PrivateSessionBus()
{
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000)) {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
}
