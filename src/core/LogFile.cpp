#include "core/LogFile.h"

#include "core/Paths.h"
#include "core/WallClock.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

namespace LogFile {

QString path(const QString &fileName)
{
    return Paths::logsDir() + QLatin1Char('/') + fileName;
}

void append(const QString &fileName, const QString &text)
{
    const QByteArray record
        = (WallClock::current().toUTC().toString(Qt::ISODate) + QStringLiteral("  ") + text + QLatin1Char('\n'))
              .toUtf8();
    if (!Paths::ensurePrivateDir(Paths::logsDir()))
        return;
    // Only ever appended to: a log that cannot be opened is left as it is, never replaced.
    const QByteArray file = QFile::encodeName(path(fileName));
    const int fd = ::open(file.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    // One write per record, so records of two processes never interleave.
    (void)!::write(fd, record.constData(), size_t(record.size()));
    ::close(fd);
}

} // namespace LogFile
