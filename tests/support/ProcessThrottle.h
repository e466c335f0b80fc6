// Holds another process to a share of a core, as a starved or throttled program runs: it is
// stopped and let go again (SIGSTOP, SIGCONT) for as long as this lives, running `runMs` of
// every `periodMs`. The pacing is this throttle's own; no test waits on it.
#pragma once

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

class ProcessThrottle
{
    Q_DISABLE_COPY_MOVE(ProcessThrottle)

public:
    ProcessThrottle(qint64 pid, int runMs, int periodMs)
        : m_thread([this, pid, runMs, periodMs] {
            while (!m_stopping) {
                ::kill(pid_t(pid), SIGCONT);
                std::this_thread::sleep_for(std::chrono::milliseconds(runMs));
                ::kill(pid_t(pid), SIGSTOP);
                std::this_thread::sleep_for(std::chrono::milliseconds(periodMs - runMs));
            }
            ::kill(pid_t(pid), SIGCONT);
        })
    {
    }
    ~ProcessThrottle()
    {
        m_stopping = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stopping {false};
    std::thread m_thread;
};
