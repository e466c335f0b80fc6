/*
 * Runs a systemd user manager as a child process and talks to it over D-Bus. The constructor
 * checks for the tools, starts the manager through unshare and waits until its name is on the bus;
 * on failure it leaves a reason in m_unavailable, which is to be looked at before ask or
 * activeState is used. Those two go through the connection that Qt keeps under the name in
 * m_connection. The destructor drops that connection, takes hold of the manager's descendants,
 * kills the manager and then kills them.
 */
#include "support/UserSystemd.h"

#include "support/Wait.h"

#include "platform/ServiceRegistrarLinux.h"

#include <QAtomicInt>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr auto kSystemd = "/lib/systemd/systemd";
constexpr int kStartTimeoutMs = 20000;

// The processes below `root`, by their parent links in /proc, held by pidfds so that the ones
// signalled are exactly these.
QList<int> holdDescendants(qint64 root)
{
    // One pass over /proc maps each parent to its children, then the walk goes down from `root`,
    // which is itself not in the result. The caller owns the returned descriptors and has to close
    // them.
    QMultiMap<qint64, qint64> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!entry.front().isDigit() || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The command name may hold blanks and brackets, so the fields are counted from the last
        // ')'. For "42 (my prog) S 7 ..." the rest is "S 7 ...", and fields[1] is the parent, 7.
        // Empty text gives a single empty field and is passed over.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.insert(fields[1].toLongLong(), entry.toLongLong());
    }
    QList<int> held;
    QList<qint64> pending = children.values(root);
    while (!pending.isEmpty()) {
        const qint64 pid = pending.takeLast();
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
        if (fd >= 0)
            held << fd;
        // The map is a snapshot, so children are followed even when their parent has ended since
        // and gave no pidfd.
        pending << children.values(pid);
    }
    return held;
}

} // namespace

UserSystemd::UserSystemd(const QProcessEnvironment &environment)
{
    static QAtomicInt connections;
    // Qt keeps bus connections by name for the whole process, so each manager needs a name of its
    // own.
    m_connection = QStringLiteral("quillbeam-user-systemd-%1").arg(connections.fetchAndAddRelaxed(1));
    m_busAddress = QStringLiteral("unix:path=") + environment.value(QStringLiteral("XDG_RUNTIME_DIR"))
        + QStringLiteral("/bus");
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty()
        || !QFileInfo(QString::fromLatin1(kSystemd)).isExecutable()) {
        m_unavailable = QStringLiteral("no systemd or unshare here");
        return;
    }
    QProcessEnvironment managerEnvironment = environment;
    managerEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    m_manager.setProcessEnvironment(managerEnvironment);
    m_manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_manager.setStandardOutputFile(QProcess::nullDevice());
    // Only sockets.target: the manager's bus and nothing of the desktop. The machine's session
    // services are hidden from that bus, as from every test bus: an installed keyring must not
    // start on it and answer for the Secret Service.
    m_manager.start(QStringLiteral("unshare"),
        {QStringLiteral("--mount"), QStringLiteral("--kill-child"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("mount -t tmpfs tmpfs /run/systemd && mkdir /run/systemd/system && "
                           "for d in /usr/share/dbus-1/services /usr/local/share/dbus-1/services; do "
                           "if [ -d \"$d\" ]; then mount -t tmpfs tmpfs \"$d\" || exit 1; fi; done && "
                           "exec %1 --user --unit=sockets.target")
                .arg(QString::fromLatin1(kSystemd))});
    if (!m_manager.waitForStarted()) {
        m_unavailable = QStringLiteral("unshare cannot start");
        return;
    }
    const bool answered = waitUntil(
        [this] {
            // A manager that has ended will not answer any more. Returning true stops the wait
            // early, and the state check after the wait tells this case from a real answer.
            if (m_manager.state() != QProcess::Running)
                return true;
            // connectToBus hands back the connection already stored under a name, even a failed
            // one, so each try has to drop the one before.
            QDBusConnection::disconnectFromBus(m_connection);
            const QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, m_connection);
            return bus.isConnected() && bus.interface()
                && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.systemd1")).value();
        },
        kStartTimeoutMs);
    if (!answered || m_manager.state() != QProcess::Running)
        m_unavailable = QStringLiteral("a systemd user manager cannot run here (no mount namespace for this user?)");
}

UserSystemd::~UserSystemd()
{
    QDBusConnection::disconnectFromBus(m_connection);
    if (m_manager.state() == QProcess::NotRunning)
        return;
    // Its services outlive it where it cannot kill by cgroup: held first, ended after it.
    const QList<int> started = holdDescendants(m_manager.processId());
    m_manager.kill();
    m_manager.waitForFinished();
    // A pidfd goes on meaning the same process after its number is reused, so a service that has
    // already ended cannot draw the signal onto a stranger.
    for (const int fd : started) {
        (void)::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
        ::close(fd);
    }
}

QDBusMessage UserSystemd::ask(const char *method, const QVariantList &arguments) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.systemd1"),
        QStringLiteral("/org/freedesktop/systemd1"), QStringLiteral("org.freedesktop.systemd1.Manager"),
        QString::fromLatin1(method));
    call.setArguments(arguments);
    // The call blocks, and a failure comes back as a message of error type instead of a reply.
    return connection().call(call);
}

QString UserSystemd::activeState(const QString &unit) const
{
    // The method takes an array of strings, so the one unit goes in as a list inside the argument
    // list.
    return SystemdUserRegistrar::activeStateIn(ask("ListUnitsByNames", {QStringList {unit}}), unit);
}
