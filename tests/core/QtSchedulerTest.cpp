// The real-time scheduler: tasks run once, in due order; a cancelled one never runs, also
// when the timer it held is handed to a later task; a task may schedule the next one; polls
// meet on a shared beat.
#include "core/QtScheduler.h"
#include "core/Polling.h"
#include "core/TaskSlot.h"
#include "support/VirtualScheduler.h"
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

TEST(QtScheduler, APollFallsOnTheNearestWholeSecondAndRidesWithAWakeUpThere)
{
    // Polls of any phase meet on the scheduler's whole seconds, so one wake-up there serves
    // them all; before the beat's margin (5 % of the wait) a wake-up leaves a poll alone.
    struct Case
    {
        const char *name;
        qint64 scheduledAtMs;
        qint64 intervalMs;
        qint64 beatMs;
        qint64 beforeMarginMs;
    };
    const Case cases[] = {
        {"a second, on the beat", 0, 1000, 1000, 60},
        {"a second, later in the second", 430, 1000, 1000, 60},
        {"two seconds, before the half", 1499, 2000, 3000, 90},
        {"two seconds, from the half", 1500, 2000, 4000, 130},
        {"a minute", 12'345, 60'000, 72'000, 3000},
    };
    for (const Case &c : cases) {
        qint64 now = c.scheduledAtMs;
        QtScheduler scheduler([&now] { return now; });
        int runs = 0;
        TaskSlot poll(scheduler);
        Polling::every(poll, scheduler, c.intervalMs, [&] { ++runs; });
        EXPECT_EQ(poll.dueMs(), c.beatMs) << c.name;
        const auto wakeUpAt = [&](qint64 ms) {
            now = ms;
            bool woke = false;
            scheduler.schedule(0, [&] { woke = true; });
            return waitUntil([&] { return woke; });
        };
        ASSERT_TRUE(wakeUpAt(c.beatMs - c.beforeMarginMs)) << c.name;
        EXPECT_EQ(runs, 0) << c.name;
        ASSERT_TRUE(wakeUpAt(c.beatMs)) << c.name;
        EXPECT_EQ(runs, 1) << c.name;
        EXPECT_EQ(poll.dueMs(), c.beatMs + c.intervalMs) << c.name;
    }
}

TEST(QtScheduler, ARepeatingPollKeepsToTheBeatWhenItRunsALittleEarlyOrLate)
{
    qint64 now = 700;
    QtScheduler scheduler([&now] { return now; });
    int runs = 0;
    TaskSlot poll(scheduler);
    Polling::every(poll, scheduler, 2000, [&] { ++runs; });
    const auto wakeUpAt = [&](qint64 ms) {
        now = ms;
        bool woke = false;
        scheduler.schedule(0, [&] { woke = true; });
        return waitUntil([&] { return woke; });
    };
    // Beats at 3000, 5000, 7000: run 40 ms early, then 30 ms late, the next stays on the beat.
    const std::pair<qint64, int> steps[] = {{2850, 0}, {2960, 1}, {4850, 1}, {5030, 2}, {6850, 2}, {7000, 3}};
    for (const auto &[at, expected] : steps) {
        ASSERT_TRUE(wakeUpAt(at)) << at;
        EXPECT_EQ(runs, expected) << "after a wake-up at " << at;
    }
}

TEST(QtScheduler, APollUnderASecondOrInVirtualTimeKeepsItsPlainInterval)
{
    VirtualScheduler virtualTime;
    virtualTime.advance(430);
    TaskSlot slow(virtualTime);
    int runs = 0;
    Polling::every(slow, virtualTime, 2000, [&] { ++runs; });
    EXPECT_EQ(slow.dueMs(), 2430);
    virtualTime.advance(2000);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(slow.dueMs(), 4430);

    qint64 now = 430;
    QtScheduler scheduler([&now] { return now; });
    TaskSlot fast(scheduler);
    Polling::every(fast, scheduler, 600, [] {});
    EXPECT_EQ(fast.dueMs(), 1030);
}
