// Where timed steps run: Qt timers in the program, virtual time in tests.
#pragma once

#include <QtGlobal>
#include <functional>

class Scheduler
{
public:
    using TaskId = quint64;

    virtual ~Scheduler() = default;

    // Monotonic milliseconds; only differences mean anything.
    virtual qint64 nowMs() const = 0;
    // Runs `task` once on the main thread after `delayMs` (0 = on the next turn of the loop).
    virtual TaskId schedule(qint64 delayMs, std::function<void()> task) = 0;
    // Cancelling a task that already ran or was cancelled does nothing.
    virtual void cancel(TaskId id) = 0;

    // The process's scheduler: a QtScheduler unless a test installed another.
    static Scheduler &shared();
    // Test hook; nullptr restores the default.
    static void setShared(Scheduler *scheduler);
};
