// The real program started by a test: what it writes to standard error gathered as it comes,
// and the program ended with the test, with the volume-key helpers it started.
#pragma once

#include "support/Wait.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

class RunningProgram
{
    Q_DISABLE_COPY_MOVE(RunningProgram)

public:
    // Generous: the whole suite runs at once, and a loaded machine starts and ends programs slowly.
    static constexpr int kWaitMs = kFaultWaitMs;

    RunningProgram() = default;
    // Asks the program to end, and ends it when it does not within 3 s; then ends the helpers
    // this run of it started (not those of any other run). With QB_PROGRAM_LOGS
    // naming a file, everything the program logged is added to it, for a look over a whole run
    // (warnings no test waits for).
    ~RunningProgram();

    // Before start(): standard error goes to `path` instead of a pipe, so that a process the
    // program is replaced by, or starts in its place, logs on where the test reads.
    void setLogFile(const QString &path);
    // True once the program runs.
    bool start(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment);
    // True as soon as what the program logged (since the last forgetLog()) holds `line`.
    bool logged(const QByteArray &line, int timeoutMs = kWaitMs);
    // What the program logged so far, since the last forgetLog().
    const QByteArray &log();
    // Forgets what was logged so far, so the next wait sees only new lines.
    void forgetLog();
    // The lines of everything logged since start() in which Qt's painter complains (a device
    // painted by two painters at once, a painter not active): each one is a drawing fault.
    QList<QByteArray> painterWarnings();
    const QByteArray &wholeLog()
    {
        log();
        return m_wholeLog;
    }
    // Sends SIGTERM now; true when the program ended within `timeoutMs`.
    bool terminate(int timeoutMs = kWaitMs);
    // The CPU time (user and system) the program has used so far; nothing once it has ended.
    std::optional<double> cpuSeconds() const;
    // The CPU time the program's main thread has used so far; nothing once it has ended.
    std::optional<double> mainThreadCpuSeconds() const;
    // The processor time in nanoseconds the main thread of process `pid` has used so far, by the
    // scheduler's own count; nothing when there is no such process.
    static std::optional<qint64> mainThreadCpuNs(qint64 pid);
    // The time in nanoseconds the main thread of process `pid` has so far stood ready to run while
    // other work held every core, by the scheduler's own count; nothing when there is no such
    // process. What a busy machine adds to any wait of the program, and nothing of its own.
    static std::optional<qint64> mainThreadQueuedNs(qint64 pid);
    // The running program's process id; 0 when it does not run.
    qint64 processId() const { return m_process.processId(); }
    // Sends SIGKILL now, as a crash or a power cut would end it; true once it has ended.
    bool kill(int timeoutMs = kWaitMs);

private:
    QProcess m_process;
    QByteArray m_log;
    QByteArray m_wholeLog;
    QString m_logFile;
    QByteArray m_runToken;
    qint64 m_logFileRead = 0;
};
