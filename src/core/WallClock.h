// The program's one "now" for calendar time (due dates, timers' deadlines, event days):
// the system clock, or one a test installs. Timed steps use Scheduler instead.
#pragma once

#include <QDateTime>

class WallClock
{
public:
    virtual ~WallClock() = default;

    virtual QDateTime now() const = 0;

    // The process's clock: the system clock unless a test installed another.
    static WallClock &shared();
    // Test hook; nullptr restores the system clock.
    static void setShared(WallClock *clock);

    // Shorthand for shared().now().
    static QDateTime current() { return shared().now(); }
};
