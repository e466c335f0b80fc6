/*
 * Keeps tasks in a map ordered by due time and moves a virtual clock through them, running each
 * one inside advance.
 */
#include "support/VirtualScheduler.h"

#include <QtGlobal>

Scheduler::TaskId VirtualScheduler::schedule(qint64 delayMs, std::function<void()> task)
{
    const TaskId id = m_nextId++;
    m_tasks.emplace(std::make_pair(m_now + qMax<qint64>(0, delayMs), id), std::move(task));
    return id;
}

void VirtualScheduler::cancel(TaskId id)
{
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if (it->first.second == id) {
            m_tasks.erase(it);
            return;
        }
    }
}

void VirtualScheduler::advance(qint64 ms)
{
    const qint64 end = m_now + qMax<qint64>(0, ms);
    while (!m_tasks.empty() && m_tasks.begin()->first.first <= end) {
        // Taken out before it runs, so the task may itself schedule or cancel.
        auto node = m_tasks.extract(m_tasks.begin());
        // After a stall to 50, a task due at 10 runs at 50.
        m_now = qMax(m_now, node.key().first);
        node.mapped()();
    }
    m_now = end;
}

qint64 VirtualScheduler::nextDueMs() const
{
    return m_tasks.empty() ? -1 : m_tasks.begin()->first.first;
}
