/*
 * Sends a message to the system log first, then to a file that is opened, appended to and closed
 * within the same call, so no descriptor outlives it and a folder or file that cannot be had costs
 * only the file's copy.
 */
#include "services/DiagLog.h"

#include "core/Log.h"
#include "core/Paths.h"
#include "core/WallClock.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace DiagLog {

namespace {

constexpr auto kFileName = "Quillbeam-unlock.log";
constexpr auto kSystemLogPrefix = "Quillbeam/unlock: ";

} // namespace

QString path()
{
    return Paths::logsDir() + QLatin1Char('/') + QLatin1String(kFileName);
}

void write(const QString &message)
{
    const QString time = WallClock::current().toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    Log::raw(QLatin1String(kSystemLogPrefix) + message);
    const QByteArray line = (time + QLatin1String("  ") + message + QLatin1Char('\n')).toUtf8();
    // The steps of an unlock say what the user did and when: for the user's eyes only.
    if (!Paths::ensurePrivateDir(Paths::logsDir()))
        return;
    // O_NOFOLLOW makes the open fail when the file name itself is a symbolic link; 0600 counts
    // only when this call creates the file.
    const int fd
        = ::open(QFile::encodeName(path()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    qsizetype written = 0;
    // A write may take only part of the line, so the loop goes on from the offset reached.
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    ::close(fd);
}

} // namespace DiagLog
