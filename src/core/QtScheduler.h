// Scheduler over Qt timers on the thread that owns it.
#pragma once

#include "core/Scheduler.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

class QtScheduler final : public QObject, public Scheduler
{
    Q_OBJECT
    Q_DISABLE_COPY(QtScheduler)

public:
    QtScheduler();
    ~QtScheduler() override;

    qint64 nowMs() const override;
    TaskId schedule(qint64 delayMs, std::function<void()> task) override;
    void cancel(TaskId id) override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    struct Pending
    {
        int timerId;
        std::function<void()> task;
    };

    QElapsedTimer m_clock;
    QHash<TaskId, Pending> m_pending;
    // Qt reuses a timer's id once it is killed, so tasks keep ids of their own.
    QHash<int, TaskId> m_taskOf;
    TaskId m_nextId = 1;
};
