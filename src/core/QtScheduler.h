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
    // Tasks a second or more away are coarse: Qt may run them 5 % early or late, and they
    // also run early with another task that wakes the thread within that margin.
    static constexpr qint64 kCoarseFromMs = 1000;
    // Polls fall on whole multiples of this on the scheduler's clock: a resting program's
    // polls (the pointer each second, the media and the presence check every two) then wake
    // it once, together.
    static constexpr qint64 kPollBeatMs = 1000;

    // `clock` (a test hook) stands for the elapsed time in the margins' decisions.
    explicit QtScheduler(std::function<qint64()> clock = {});
    ~QtScheduler() override;

    qint64 nowMs() const override;
    TaskId schedule(qint64 delayMs, std::function<void()> task) override;
    // The delay from now to the beat nearest `delayMs` from now (Polling::every). A task due on
    // the beat keeps to it: a precise timer, where Qt would move each coarse one by a margin
    // of its own, and apart.
    qint64 delayToBeat(qint64 delayMs) const;
    void cancel(TaskId id) override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    struct Pending
    {
        int timerId;
        std::function<void()> task;
        // Coarse tasks only: when they are due, and from when they may run.
        qint64 dueMs = 0;
        qint64 earliestMs = 0;
    };

    TaskId add(qint64 delayMs, std::function<void()> task, Qt::TimerType type, bool coarse);
    // Runs the task once.
    void run(TaskId id);
    void runCoarseWithin(qint64 nowMs);

    QElapsedTimer m_clock;
    std::function<qint64()> m_clockHook;
    QHash<TaskId, Pending> m_pending;
    // Qt reuses a timer's id once it is killed, so tasks keep ids of their own.
    QHash<int, TaskId> m_taskOf;
    // The pending coarse tasks and polls, few (the pointer poll, the media poll, the presence
    // check).
    QList<TaskId> m_coarse;
    TaskId m_nextId = 1;
};
