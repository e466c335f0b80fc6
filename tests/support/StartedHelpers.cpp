/*
 * Finds leftover helper processes by a token in their environment and ends them. markRun() puts
 * the token in before the program starts; stopHelpersOfRun() later walks /proc for processes of
 * this user with the helper's executable name and that exact entry. A match is signalled through a
 * pidfd, which stays tied to one process even when its pid is reused.
 */
#include "support/StartedHelpers.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr auto kVariable = "QB_TEST_RUN";

bool holdsToken(const QString &pid, const QByteArray &entry)
{
    struct stat info;
    if (::stat(QFile::encodeName(QStringLiteral("/proc/") + pid).constData(), &info) != 0 || info.st_uid != ::getuid())
        return false;
    QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // The kernel adds this suffix when the binary was removed or replaced while running, as a
    // rebuild can do.
    if (exe.endsWith(QLatin1String(" (deleted)")))
        exe.chop(10);
    if (QFileInfo(exe).fileName() != QLatin1String("quillbeam-helper"))
        return false;
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    return environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(entry);
}

// True once the held process has ended.
bool signalAndWait(int pidfd, int signal, int timeoutMs)
{
    if (::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) != 0)
        return true;
    // A pidfd becomes readable when its process ends; 0 from poll means the time ran out.
    pollfd ended {pidfd, POLLIN, 0};
    return ::poll(&ended, 1, timeoutMs) > 0;
}

} // namespace

QByteArray StartedHelpers::markRun(QProcessEnvironment &environment)
{
    static QAtomicInt runs;
    // An empty environment means the inherited one to QProcess; marked, it must stay that.
    if (environment.isEmpty())
        environment = QProcessEnvironment::systemEnvironment();
    // Process id and counter, such as 4242-0 then 4242-1, keep the runs of parallel test
    // executables apart.
    const QByteArray token = QByteArray::number(::getpid()) + '-' + QByteArray::number(runs.fetchAndAddRelaxed(1));
    environment.insert(QString::fromLatin1(kVariable), QString::fromLatin1(token));
    return token;
}

void StartedHelpers::stopHelpersOfRun(const QByteArray &token)
{
    // RunningProgram passes an empty token when start() was never called.
    if (token.isEmpty())
        return;
    const QByteArray entry = QByteArray(kVariable) + '=' + token;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!pid.front().isDigit() || !holdsToken(pid, entry))
            continue;
        // Held, then looked at again, so a pid reused in between is never signalled.
        const int held = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid.toInt()), 0));
        if (held < 0)
            continue;
        if (holdsToken(pid, entry) && !signalAndWait(held, SIGTERM, 5000))
            (void)signalAndWait(held, SIGKILL, 5000);
        ::close(held);
    }
}
