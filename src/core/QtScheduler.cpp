#include "core/QtScheduler.h"

#include <QTimerEvent>
#include <algorithm>
#include <limits>

// Each task is one bare object timer, without a QTimer and its signal: a frame clock that
// schedules its next tick 15 times a second then touches as little as a timer can.

QtScheduler::QtScheduler()
{
    m_clock.start();
}

QtScheduler::~QtScheduler() = default; // killing the object kills its timers

qint64 QtScheduler::nowMs() const
{
    return m_clock.elapsed();
}

Scheduler::TaskId QtScheduler::schedule(qint64 delayMs, std::function<void()> task)
{
    const TaskId id = m_nextId++;
    const int timerId = startTimer(int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())),
        delayMs < 1000 ? Qt::PreciseTimer : Qt::CoarseTimer);
    m_pending.insert(id, {timerId, std::move(task)});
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
    m_pending.erase(pending);
}

void QtScheduler::timerEvent(QTimerEvent *event)
{
    // Object timers repeat: each runs once, so it is killed before its task, which may
    // schedule again (and be given the same timer id).
    const int timerId = event->timerId();
    killTimer(timerId);
    const auto id = m_taskOf.constFind(timerId);
    if (id == m_taskOf.cend())
        return;
    const std::function<void()> task = m_pending.take(*id).task;
    m_taskOf.erase(id);
    task();
}
