/*
 * Prefixes each message and delivers it as one line, to an installed sink or else to stderr and
 * syslog. The public logging calls differ only in level, prefixing and the debug check, then meet
 * in write(). One mutex guards the prefix, the sink and the syslog flag, so threads may log and
 * reconfigure at the same time.
 */
#include "core/Log.h"

#include "core/Debug.h"

#include <QMutex>
#include <cstdio>
#include <syslog.h>

namespace Log {
namespace {

QMutex s_mutex;
QString s_prefix = QStringLiteral("Quillbeam: ");
Sink s_sink;
bool s_syslogOpen = false;

void write(Level level, const QString &message, bool prefixed = true)
{
    QMutexLocker lock(&s_mutex);
    const QString line = prefixed ? s_prefix + message : message;
    if (s_sink) {
        // Runs with s_mutex still held, and QMutex is not recursive by default: a sink that logs,
        // or calls setPrefix() or setSink(), would deadlock.
        s_sink(level, line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    if (!s_syslogOpen) {
        openlog(nullptr, LOG_PID, LOG_USER);
        s_syslogOpen = true;
    }
    const int priority = level == Level::Failure ? LOG_ERR : (level == Level::Trace ? LOG_DEBUG : LOG_INFO);
    // Passed through "%s" so that a percent sign in a message is not read as a format.
    syslog(priority, "%s", bytes.constData());
}

} // namespace

void setPrefix(const QString &prefix)
{
    QMutexLocker lock(&s_mutex);
    s_prefix = prefix;
}

QString prefix()
{
    QMutexLocker lock(&s_mutex);
    return s_prefix;
}

void trace(const QString &message)
{
    if (Debug::isEnabled())
        write(Level::Trace, message);
}

void info(const QString &message)
{
    write(Level::Info, message);
}

void failure(const QString &message)
{
    write(Level::Failure, message);
}

void detail(const QString &message)
{
    write(Level::Info, QStringLiteral("  ") + message);
}

void raw(const QString &line)
{
    write(Level::Info, line, false);
}

void setSink(Sink sink)
{
    QMutexLocker lock(&s_mutex);
    s_sink = std::move(sink);
}

} // namespace Log
