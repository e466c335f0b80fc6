#include "helper/ProgramWatch.h"

#include "core/DisplayName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <climits>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The kernel writes this after the path of an executable replaced since it started.
const QString kDeletedSuffix = QStringLiteral(" (deleted)");

// The process's environment block (the one it started with); nothing when unreadable.
std::optional<QList<QByteArray>> environmentOf(const QString &folder)
{
    QFile file(folder + QStringLiteral("/environ"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll().split('\0');
}

// A variable of an environment block; the first entry wins, as with getenv.
std::optional<QByteArray> valueOf(const QList<QByteArray> &environment, const QByteArray &name)
{
    const QByteArray prefix = name + '=';
    for (const QByteArray &entry : environment) {
        if (entry.startsWith(prefix))
            return entry.mid(prefix.size());
    }
    return std::nullopt;
}

std::optional<QByteArray> runtimeDirOf(const QString &folder)
{
    const auto environment = environmentOf(folder);
    return environment ? valueOf(*environment, "XDG_RUNTIME_DIR") : std::nullopt;
}

// The authority file holds the display's credentials: only a plain file of this user's.
bool isOwnAuthorityFile(const QByteArray &path)
{
    if (!path.startsWith('/') || path.size() >= PATH_MAX)
        return false;
    struct stat info
    {
    };
    return ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid();
}

std::optional<ProgramSession> sessionOf(const QString &folder)
{
    const auto environment = environmentOf(folder);
    if (!environment)
        return std::nullopt;
    ProgramSession session;
    if (const auto display = valueOf(*environment, "DISPLAY"); display && DisplayName::isValid(*display))
        session.display = QString::fromLatin1(*display);
    if (const auto authority = valueOf(*environment, "XAUTHORITY"); authority && isOwnAuthorityFile(*authority))
        session.authority = QFile::decodeName(*authority);
    session.wayland = !valueOf(*environment, "WAYLAND_DISPLAY").value_or(QByteArray()).isEmpty()
        || valueOf(*environment, "XDG_SESSION_TYPE") == "wayland";
    if (session.display.isEmpty() && !session.wayland)
        return std::nullopt;
    return session;
}

} // namespace

ProgramWatch::ProgramWatch(QString procRoot, QObject *parent)
    : QObject(parent)
    , m_procRoot(std::move(procRoot))
{
}

ProgramWatch::~ProgramWatch()
{
    unwatch();
}

bool ProgramWatch::isProgramRunning()
{
    if (m_pidfd >= 0)
        return true;
    const std::optional<pid_t> pid = findProgram();
    if (!pid)
        return false;
    // Read once per program found: the block a process started with never changes.
    m_session = sessionOf(m_procRoot + QLatin1Char('/') + QString::number(*pid));
    watch(*pid);
    return true;
}

std::optional<pid_t> ProgramWatch::findProgram() const
{
    const pid_t self = ::getpid();
    const uid_t user = ::getuid();
    // A program of another login session of this user (or another test's) is not ours.
    const std::optional<QByteArray> ownRuntimeDir = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")
        ? std::optional<QByteArray>(qgetenv("XDG_RUNTIME_DIR"))
        : std::nullopt;
    const QByteArray ownDisplay = qgetenv("DISPLAY");
    const QStringList entries = QDir(m_procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        if (!numeric || pid == self)
            continue;
        const QString folder = m_procRoot + QLatin1Char('/') + entry;
        // Only this user's program: another user's "quillbeam" is not ours to follow.
        struct stat info
        {
        };
        if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || info.st_uid != user)
            continue;
        QString executable = QFile::symLinkTarget(folder + QStringLiteral("/exe"));
        if (executable.isEmpty())
            continue;
        if (executable.endsWith(kDeletedSuffix))
            executable.chop(kDeletedSuffix.size());
        if (QFileInfo(executable).fileName() != QLatin1String(kProgramName))
            continue;
        if (ownRuntimeDir && runtimeDirOf(folder) != ownRuntimeDir)
            continue;
        // Two graphical logins of one user share the runtime folder: a helper started with a
        // display follows only the program on that display.
        if (!ownDisplay.isEmpty()) {
            const auto environment = environmentOf(folder);
            if (!environment || valueOf(*environment, "DISPLAY") != ownDisplay)
                continue;
        }
        return pid;
    }
    return std::nullopt;
}

void ProgramWatch::watch(pid_t pid)
{
    unwatch();
    // Without pidfds (kernels before 5.3) the next look finds the end instead.
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return;
    m_pidfd = fd;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        unwatch();
        emit programEnded();
    });
}

void ProgramWatch::unwatch()
{
    // Also called from the notifier's own signal: it goes once that has returned.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier.release()->deleteLater();
    }
    if (m_pidfd >= 0)
        ::close(m_pidfd);
    m_pidfd = -1;
}
