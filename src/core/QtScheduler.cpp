#include "core/QtScheduler.h"

#include <QTimer>
#include <algorithm>
#include <limits>

QtScheduler::QtScheduler()
{
    m_clock.start();
}

QtScheduler::~QtScheduler()
{
    qDeleteAll(m_timers);
}

qint64 QtScheduler::nowMs() const
{
    return m_clock.elapsed();
}

Scheduler::TaskId QtScheduler::schedule(qint64 delayMs, std::function<void()> task)
{
    const TaskId id = m_nextId++;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(delayMs < 1000 ? Qt::PreciseTimer : Qt::CoarseTimer);
    connect(timer, &QTimer::timeout, this, [this, id, task = std::move(task)] {
        if (QTimer *done = m_timers.take(id))
            done->deleteLater();
        task();
    });
    m_timers.insert(id, timer);
    timer->start(int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
    return id;
}

void QtScheduler::cancel(TaskId id)
{
    if (QTimer *timer = m_timers.take(id)) {
        timer->stop();
        timer->deleteLater();
    }
}
