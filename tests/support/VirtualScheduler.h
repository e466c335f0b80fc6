// A scheduler on virtual time: nothing runs until the test advances the clock.
#pragma once

#include "core/Scheduler.h"

#include <map>
#include <utility>

class VirtualScheduler final : public Scheduler
{
public:
    qint64 nowMs() const override { return m_now; }
    TaskId schedule(qint64 delayMs, std::function<void()> task) override;
    void cancel(TaskId id) override;

    // Runs every task due up to now + ms, in due order, each at its own due time.
    void advance(qint64 ms);
    // The thread was busy for ms: the clock moves on and nothing runs; what fell due meanwhile
    // runs late, at the next advance.
    void stall(qint64 ms) { m_now += qMax<qint64>(0, ms); }
    // Runs what is due now (the zero-delay tasks).
    void runDue() { advance(0); }
    bool hasPending() const { return !m_tasks.empty(); }
    // Due time of the next task, or -1.
    qint64 nextDueMs() const;

private:
    // Ordered by (due time, id) so equal due times run in scheduling order.
    std::map<std::pair<qint64, TaskId>, std::function<void()>> m_tasks;
    qint64 m_now = 0;
    TaskId m_nextId = 1;
};

// Installs a VirtualScheduler as Scheduler::shared() for the scope.
class ScopedVirtualScheduler
{
public:
    ScopedVirtualScheduler() { Scheduler::setShared(&m_scheduler); }
    ~ScopedVirtualScheduler() { Scheduler::setShared(nullptr); }
    VirtualScheduler &operator*() { return m_scheduler; }
    VirtualScheduler *operator->() { return &m_scheduler; }

private:
    VirtualScheduler m_scheduler;
};
