// One slot per purpose: scheduling a new task cancels the pending one.
#pragma once

#include "core/Scheduler.h"

#include <QtGlobal>
#include <functional>
#include <memory>

class TaskSlot
{
    Q_DISABLE_COPY_MOVE(TaskSlot)

public:
    explicit TaskSlot(Scheduler &scheduler = Scheduler::shared());
    ~TaskSlot();

    void schedule(qint64 delayMs, std::function<void()> task);
    // Runs `task` every `intervalMs` until cancelled or re-scheduled.
    void scheduleRepeating(qint64 intervalMs, std::function<void()> task);
    void cancel();
    bool isPending() const { return m_pending != 0; }
    // Virtual or real time at which the pending task is due.
    qint64 dueMs() const { return m_dueMs; }

private:
    void arm(qint64 delayMs);

    Scheduler &m_scheduler;
    Scheduler::TaskId m_pending = 0;
    qint64 m_dueMs = 0;
    qint64 m_intervalMs = -1;
    std::shared_ptr<std::function<void()>> m_task;
};
