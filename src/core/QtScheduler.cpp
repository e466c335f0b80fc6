#include "core/QtScheduler.h"

#include <QTimer>
#include <algorithm>
#include <limits>

namespace {

// Idle timers kept beyond this are given back.
constexpr std::size_t kIdleKept = 4;

} // namespace

QtScheduler::QtScheduler()
{
    m_clock.start();
}

QtScheduler::~QtScheduler() = default; // the timers are children

qint64 QtScheduler::nowMs() const
{
    return m_clock.elapsed();
}

Scheduler::TaskId QtScheduler::schedule(qint64 delayMs, std::function<void()> task)
{
    const TaskId id = m_nextId++;
    QTimer *timer = takeTimer();
    timer->setTimerType(delayMs < 1000 ? Qt::PreciseTimer : Qt::CoarseTimer);
    m_pending.insert(id, {timer, std::move(task)});
    m_taskOf.insert(timer, id);
    timer->start(int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
    return id;
}

void QtScheduler::cancel(TaskId id)
{
    const auto pending = m_pending.constFind(id);
    if (pending == m_pending.cend())
        return;
    QTimer *timer = pending->timer;
    m_pending.erase(pending);
    timer->stop();
    release(timer);
}

QTimer *QtScheduler::takeTimer()
{
    if (!m_idle.empty()) {
        QTimer *timer = m_idle.back();
        m_idle.pop_back();
        return timer;
    }
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] { fired(timer); });
    return timer;
}

void QtScheduler::fired(QTimer *timer)
{
    const auto id = m_taskOf.constFind(timer);
    if (id == m_taskOf.cend())
        return;
    const std::function<void()> task = m_pending.take(*id).task;
    release(timer); // before the task, which may schedule again
    task();
}

void QtScheduler::release(QTimer *timer)
{
    m_taskOf.remove(timer);
    if (m_idle.size() < kIdleKept)
        m_idle.push_back(timer);
    else
        timer->deleteLater(); // it may be the one whose timeout is being delivered
}
