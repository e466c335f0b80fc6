// The real-time scheduler: tasks run once, in due order; a cancelled one never runs, also
// when the timer it held is handed to a later task; a task may schedule the next one.
#include "core/QtScheduler.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>

TEST(QtScheduler, ACancelledTaskNeverRunsAndItsTimerIdMayServeTheNextTask)
{
    QtScheduler scheduler;
    QStringList ran;
    scheduler.schedule(0, [&] { ran << "a"; });
    const Scheduler::TaskId b = scheduler.schedule(0, [&] { ran << "b"; });
    scheduler.cancel(b);
    scheduler.schedule(1, [&] { ran << "c"; }); // may be given the timer id b gave back
    scheduler.cancel(b); // twice: nothing more happens
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (QStringList {"a", "c"}));
}

TEST(QtScheduler, ManyTasksAtOnceEachRunOnceAndATaskMayScheduleTheNext)
{
    QtScheduler scheduler;
    QList<int> ran;
    for (int i = 0; i < 10; ++i) // many timers pending at once
        scheduler.schedule(i, [&ran, i] { ran << i; });
    int frames = 0;
    std::function<void()> frame = [&] {
        if (++frames < 30)
            scheduler.schedule(0, frame);
    };
    scheduler.schedule(0, frame);
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 10 && frames == 30; }));
    EXPECT_EQ(ran, (QList<int> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.size(), 10);
    EXPECT_EQ(frames, 30);
}

TEST(QtScheduler, ATaskASecondOrMoreAwayRunsWithAnEarlierWakeUpWithinItsMargin)
{
    // Coarse tasks may run 5 % early: one due then rides along with another task's wake-up
    // rather than waking the thread again; outside that margin it waits for its own time.
    struct Case
    {
        const char *name;
        qint64 wakeUpAtMs; // when the earlier task runs, by the scheduler's clock
        bool ridesAlong;
    };
    const Case cases[] = {
        {"within 5 % of a second", 960, true},
        {"at the margin's edge", 950, true},
        {"before the margin", 940, false},
    };
    for (const Case &c : cases) {
        qint64 now = 0;
        QtScheduler scheduler([&now] { return now; });
        QStringList ran;
        const Scheduler::TaskId poll = scheduler.schedule(1000, [&] { ran << "poll"; });
        now = c.wakeUpAtMs;
        scheduler.schedule(0, [&] {
            ran << "frame";
            scheduler.schedule(0, [&] { ran << "next turn"; });
        });
        ASSERT_TRUE(waitUntil([&] { return ran.contains("next turn"); })) << c.name;
        EXPECT_EQ(ran, c.ridesAlong ? QStringList({"frame", "poll", "next turn"}) : QStringList({"frame", "next turn"}))
            << c.name;
        scheduler.cancel(poll); // nothing more runs
        QCoreApplication::processEvents();
        EXPECT_EQ(ran.count("poll"), c.ridesAlong ? 1 : 0) << c.name;
    }
}
