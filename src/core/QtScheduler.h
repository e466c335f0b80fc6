// Scheduler over Qt single-shot timers on the thread that owns it.
#pragma once

#include "core/Scheduler.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <vector>

class QTimer;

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

private:
    struct Pending
    {
        QTimer *timer;
        std::function<void()> task;
    };

    QTimer *takeTimer();
    void fired(QTimer *timer);
    void release(QTimer *timer);

    QElapsedTimer m_clock;
    QHash<TaskId, Pending> m_pending;
    QHash<QTimer *, TaskId> m_taskOf;
    // Timers whose task ran or was cancelled, kept for the next tasks: a frame clock that
    // schedules its next tick 15 times a second then makes no timer object each time.
    std::vector<QTimer *> m_idle;
    TaskId m_nextId = 1;
};
