#include "core/TaskSlot.h"

TaskSlot::TaskSlot(Scheduler &scheduler)
    : m_scheduler(scheduler)
{
}

TaskSlot::~TaskSlot()
{
    cancel();
}

void TaskSlot::schedule(qint64 delayMs, std::function<void()> task)
{
    cancel();
    m_intervalMs = -1;
    m_task = std::make_shared<std::function<void()>>(std::move(task));
    arm(delayMs);
}

void TaskSlot::scheduleRepeating(qint64 intervalMs, std::function<void()> task)
{
    cancel();
    m_intervalMs = qMax<qint64>(1, intervalMs);
    m_task = std::make_shared<std::function<void()>>(std::move(task));
    arm(m_intervalMs);
}

void TaskSlot::cancel()
{
    if (m_pending)
        m_scheduler.cancel(m_pending);
    m_pending = 0;
}

void TaskSlot::arm(qint64 delayMs)
{
    m_dueMs = m_scheduler.nowMs() + qMax<qint64>(0, delayMs);
    // The task holds its own copy so it may re-schedule or destroy this slot while running.
    std::shared_ptr<std::function<void()>> task = m_task;
    m_pending = m_scheduler.schedule(delayMs, [this, task] {
        m_pending = 0;
        if (m_intervalMs > 0)
            arm(m_intervalMs);
        (*task)();
    });
}
