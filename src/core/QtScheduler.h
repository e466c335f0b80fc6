// Scheduler over Qt single-shot timers on the thread that owns it.
#pragma once

#include "core/Scheduler.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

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
    QElapsedTimer m_clock;
    QHash<TaskId, QTimer *> m_timers;
    TaskId m_nextId = 1;
};
