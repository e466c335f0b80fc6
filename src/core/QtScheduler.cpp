#include "core/QtScheduler.h"

#include <QTimerEvent>
#include <algorithm>
#include <limits>

// Each task is one bare object timer, without a QTimer and its signal: a frame clock that
// schedules its next tick 15 times a second then touches as little as a timer can.
// Every wake-up takes along the coarse tasks due near it (a poll each second or two), so while
// a frame clock runs they ride on its ticks instead of waking the thread once more: each
// wake-up costs about what a frame's small drawing does. At rest the polls themselves share a
// beat, so one wake-up serves them all.

QtScheduler::QtScheduler(std::function<qint64()> clock)
    : m_clockHook(std::move(clock))
{
    m_clock.start();
}

QtScheduler::~QtScheduler() = default; // killing the object kills its timers

qint64 QtScheduler::nowMs() const
{
    return m_clockHook ? m_clockHook() : m_clock.elapsed();
}

Scheduler::TaskId QtScheduler::schedule(qint64 delayMs, std::function<void()> task)
{
    const bool onBeat = delayMs >= kPollBeatMs / 2 && (nowMs() + delayMs) % kPollBeatMs == 0;
    const bool coarse = onBeat || delayMs >= kCoarseFromMs;
    return add(delayMs, std::move(task), coarse && !onBeat ? Qt::CoarseTimer : Qt::PreciseTimer, coarse);
}

qint64 QtScheduler::delayToBeat(qint64 delayMs) const
{
    const qint64 now = nowMs();
    return (now + delayMs + kPollBeatMs / 2) / kPollBeatMs * kPollBeatMs - now;
}

Scheduler::TaskId QtScheduler::add(qint64 delayMs, std::function<void()> task, Qt::TimerType type, bool coarse)
{
    const TaskId id = m_nextId++;
    const int timerId = startTimer(int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())), type);
    Pending pending {timerId, std::move(task)};
    if (coarse) {
        pending.dueMs = nowMs() + delayMs;
        pending.earliestMs = pending.dueMs - qMax<qint64>(delayMs, kCoarseFromMs) / 20;
        m_coarse.append(id);
    }
    m_pending.insert(id, std::move(pending));
    m_taskOf.insert(timerId, id);
    return id;
}

void QtScheduler::cancel(TaskId id)
{
    const auto pending = m_pending.constFind(id);
    if (pending == m_pending.cend())
        return;
    killTimer(pending->timerId);
    m_taskOf.remove(pending->timerId);
    if (pending->dueMs)
        m_coarse.removeOne(id);
    m_pending.erase(pending);
}

void QtScheduler::timerEvent(QTimerEvent *event)
{
    const auto id = m_taskOf.constFind(event->timerId());
    if (id == m_taskOf.cend()) {
        killTimer(event->timerId());
        return;
    }
    // A wake-up takes along the coarse tasks due near it.
    run(*id);
    if (!m_coarse.isEmpty())
        runCoarseWithin(nowMs());
}

void QtScheduler::run(TaskId id)
{
    const auto pending = m_pending.find(id);
    if (pending == m_pending.end())
        return;
    const bool coarse = pending->dueMs != 0;
    // Object timers repeat: each runs once, so it is killed before its task, which may
    // schedule again (and be given the same timer id).
    killTimer(pending->timerId);
    m_taskOf.remove(pending->timerId);
    if (coarse)
        m_coarse.removeOne(id);
    const std::function<void()> task = std::move(pending->task);
    m_pending.erase(pending);
    task();
}

void QtScheduler::runCoarseWithin(qint64 nowMs)
{
    // In the order they are due; a task may schedule or cancel others meanwhile.
    for (;;) {
        TaskId next = 0;
        qint64 nextDue = std::numeric_limits<qint64>::max();
        for (const TaskId id : std::as_const(m_coarse)) {
            const auto pending = m_pending.constFind(id);
            if (pending->earliestMs <= nowMs && pending->dueMs < nextDue) {
                next = id;
                nextDue = pending->dueMs;
            }
        }
        if (!next)
            return;
        run(next);
    }
}
