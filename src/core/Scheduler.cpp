/*
 * Hands out one process-wide scheduler, made on first need, unless an override is installed.
 */
#include "core/Scheduler.h"

#include "core/QtScheduler.h"

namespace {
// Not owned: whoever installs it keeps it alive until it is replaced.
Scheduler *s_override = nullptr;
}

Scheduler &Scheduler::shared()
{
    if (s_override)
        return *s_override;
    static QtScheduler scheduler;
    return scheduler;
}

void Scheduler::setShared(Scheduler *scheduler)
{
    s_override = scheduler;
}
