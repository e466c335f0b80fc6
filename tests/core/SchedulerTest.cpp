/*
 * Drives a task slot, the scheduler beneath it and the fake wall clock with virtual time, so
 * delays are checked to the millisecond without waiting. Nothing runs until a test calls advance,
 * which runs what has fallen due. A slot holds one task at a time: scheduling again, cancelling or
 * destroying it drops the pending one.
 */
#include "core/TaskSlot.h"
#include "support/FakeWallClock.h"
#include "support/VirtualScheduler.h"

#include <gtest/gtest.h>

TEST(TaskSlot, FiresAtExactlyItsDelayInVirtualTime)
{
    VirtualScheduler scheduler;
    TaskSlot slot(scheduler);
    qint64 firedAt = -1;
    slot.schedule(300, [&] { firedAt = scheduler.nowMs(); });
    scheduler.advance(299);
    EXPECT_EQ(firedAt, -1);
    EXPECT_TRUE(slot.isPending());
    scheduler.advance(1);
    EXPECT_EQ(firedAt, 300);
    EXPECT_FALSE(slot.isPending());
}

TEST(TaskSlot, ReschedulingCancelsThePendingTask)
{
    VirtualScheduler scheduler;
    TaskSlot slot(scheduler);
    QStringList ran;
    slot.schedule(300, [&] { ran << "first"; });
    scheduler.advance(200);
    slot.schedule(300, [&] { ran << "second"; });
    scheduler.advance(200); // 400: the first would have fired at 300
    EXPECT_TRUE(ran.isEmpty());
    // Reaches 500, the 200 at which the second task was scheduled plus its 300.
    scheduler.advance(100);
    EXPECT_EQ(ran, QStringList { "second" });
    EXPECT_FALSE(scheduler.hasPending());
}

TEST(TaskSlot, CancelAndDestructionStopThePendingTask)
{
    VirtualScheduler scheduler;
    int runs = 0;
    {
        TaskSlot slot(scheduler);
        slot.schedule(10, [&] { ++runs; });
        slot.cancel();
        // Left pending on purpose, so that the end of the block has to stop it.
        slot.schedule(10, [&] { ++runs; });
    }
    scheduler.advance(100);
    EXPECT_EQ(runs, 0);
}

TEST(TaskSlot, RepeatsUntilCancelledAndMayRescheduleItself)
{
    VirtualScheduler scheduler;
    TaskSlot slot(scheduler);
    QList<qint64> ticks;
    slot.scheduleRepeating(33, [&] {
        ticks << scheduler.nowMs();
        // Replaces the repeating task from inside its own third run at 99. The single task then
        // fires at 99+100 = 199, stored negative to tell it from a repeat.
        if (ticks.size() == 3)
            slot.schedule(100, [&] { ticks << -scheduler.nowMs(); });
    });
    scheduler.advance(1000);
    EXPECT_EQ(ticks, (QList<qint64> { 33, 66, 99, -199 }));
}

TEST(VirtualScheduler, EqualDueTimesRunInSchedulingOrder)
{
    VirtualScheduler scheduler;
    QString order;
    scheduler.schedule(5, [&] { order += 'a'; });
    scheduler.schedule(5, [&] { order += 'b'; });
    // Scheduled last but due first, so due time outranks scheduling order.
    scheduler.schedule(0, [&] { order += 'z'; });
    scheduler.advance(5);
    EXPECT_EQ(order, "zab");
}

TEST(WallClock, AFakeClockMovesWithVirtualTimeAndIsTheSharedOneForItsScope)
{
    VirtualScheduler scheduler;
    scheduler.advance(500);
    const QDateTime start(QDate(2026, 3, 29), QTime(1, 59, 59), Qt::UTC);
    {
        ScopedWallClock clock(start, &scheduler);
        EXPECT_EQ(WallClock::current(), start);
        // Only time after the clock was made counts: 1500 from the scheduler and 1000 by hand give
        // 2500, without the 500 that had passed before.
        scheduler.advance(1500);
        clock->advance(1000);
        EXPECT_EQ(WallClock::current(), start.addMSecs(2500));
    }
    // Outside the block the real time is back; the five seconds leave room for a slow run.
    EXPECT_LT(qAbs(WallClock::current().secsTo(QDateTime::currentDateTime())), 5);
}
