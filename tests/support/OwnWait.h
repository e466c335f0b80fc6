// A stopwatch for the part of a wait that is a process's own: the time passed, less the time its
// main thread stood ready to run meanwhile while other work held every core. A busy machine
// lengthens the one, not the other; work, or a wait on something, lengthens both.
#pragma once

#include "support/RunningProgram.h"

#include <QElapsedTimer>
#include <algorithm>

class OwnWait
{
public:
    // Starts now, for the main thread of process `pid`.
    explicit OwnWait(qint64 pid)
        : m_pid(pid)
        , m_queuedNs(RunningProgram::mainThreadQueuedNs(pid))
    {
        m_clock.start();
    }

    // Milliseconds passed since the start.
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    // The same less the main thread's time ready without a core; all of it when that cannot be
    // read (the process has ended). The scheduler counts a stretch ready without a core when it
    // ends, so one begun before the start can count more than has passed since: never below 0.
    qint64 ownMs() const
    {
        const qint64 elapsed = m_clock.elapsed();
        const std::optional<qint64> queuedNs = RunningProgram::mainThreadQueuedNs(m_pid);
        if (!m_queuedNs || !queuedNs || *queuedNs < *m_queuedNs)
            return elapsed;
        return std::max<qint64>(0, elapsed - (*queuedNs - *m_queuedNs) / 1000000);
    }

private:
    qint64 m_pid;
    std::optional<qint64> m_queuedNs;
    QElapsedTimer m_clock;
};
