/*
 * Starts a program marked with a run token, gathers its standard error and ends it together with
 * its helpers. Output is pulled, not pushed: whatever needs it goes through log(), which appends
 * the new bytes to two buffers. m_log is cleared by forgetLog() and serves the waits; m_wholeLog
 * keeps everything for painterWarnings() and the destructor. The CPU figures come from /proc, so
 * they need a live process.
 */
#include "support/RunningProgram.h"

#include "support/StartedHelpers.h"
#include "support/Wait.h"

#include <QFile>
#include <unistd.h>

RunningProgram::~RunningProgram()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished();
    }
    // Comes after the program has ended, so it can start no more helpers behind the sweep.
    StartedHelpers::stopHelpersOfRun(m_runToken);
    const QString logs = qEnvironmentVariable("QB_PROGRAM_LOGS");
    if (logs.isEmpty())
        return;
    log();
    QFile file(logs);
    if (file.open(QIODevice::Append))
        file.write(m_wholeLog);
}

void RunningProgram::setLogFile(const QString &path)
{
    m_logFile = path;
    m_process.setStandardErrorFile(path);
}

bool RunningProgram::start(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcessEnvironment marked = environment;
    m_runToken = StartedHelpers::markRun(marked);
    m_process.setProcessEnvironment(marked);
    m_process.start(program, arguments);
    return m_process.waitForStarted();
}

std::optional<double> RunningProgram::cpuSeconds() const
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
    if (m_process.state() != QProcess::Running || !stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Fields after the command name, which is in parentheses and may hold blanks.
    const QByteArray text = stat.readAll();
    // Index 0 is the state, field 3 of the line, so 11 and 12 are fields 14 and 15: user and
    // system time in clock ticks. At 100 ticks a second, 150 and 50 ticks give 2.0 s.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

std::optional<double> RunningProgram::mainThreadCpuSeconds() const
{
    if (m_process.state() != QProcess::Running)
        return std::nullopt;
    const std::optional<qint64> ns = mainThreadCpuNs(m_process.processId());
    return ns ? std::optional<double>(double(*ns) / 1e9) : std::nullopt;
}

namespace {

// One figure of the main thread's schedstat: nanoseconds on a processor, then nanoseconds
// waiting on a run queue, by the scheduler's own count rather than ticks.
std::optional<qint64> mainThreadSchedstat(qint64 pid, int field)
{
    QFile schedstat(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (pid <= 0 || !schedstat.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    // A missing field reads as an empty array, which fails the conversion and gives nothing rather
    // than 0.
    const qint64 ns = schedstat.readAll().trimmed().split(' ').value(field).toLongLong(&ok);
    return ok ? std::optional<qint64>(ns) : std::nullopt;
}

} // namespace

std::optional<qint64> RunningProgram::mainThreadCpuNs(qint64 pid)
{
    return mainThreadSchedstat(pid, 0);
}

std::optional<qint64> RunningProgram::mainThreadQueuedNs(qint64 pid)
{
    return mainThreadSchedstat(pid, 1);
}

bool RunningProgram::logged(const QByteArray &line, int timeoutMs)
{
    // Searches all the gathered text, so a line that arrives in two pieces is still found.
    return waitUntil([&] { return log().contains(line); }, timeoutMs);
}

const QByteArray &RunningProgram::log()
{
    QByteArray more;
    if (m_logFile.isEmpty()) {
        more = m_process.readAllStandardError();
    } else {
        QFile file(m_logFile);
        // Opened afresh and read on from the last offset; a file that does not exist yet adds
        // nothing.
        if (file.open(QIODevice::ReadOnly) && file.seek(m_logFileRead)) {
            more = file.readAll();
            m_logFileRead += more.size();
        }
    }
    m_log += more;
    m_wholeLog += more;
    return m_log;
}

QList<QByteArray> RunningProgram::painterWarnings()
{
    log();
    QList<QByteArray> found;
    for (const QByteArray &line : m_wholeLog.split('\n')) {
        if (line.contains("QPainter") || line.contains("paint device"))
            found << line;
    }
    return found;
}

void RunningProgram::forgetLog()
{
    // Moves what has arrived into m_wholeLog first, or the next wait could match it.
    log();
    m_log.clear();
}

bool RunningProgram::terminate(int timeoutMs)
{
    m_process.terminate();
    return m_process.waitForFinished(timeoutMs);
}

bool RunningProgram::kill(int timeoutMs)
{
    m_process.kill();
    return m_process.waitForFinished(timeoutMs);
}
