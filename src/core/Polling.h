// Polls: repeating looks at something that tells no change by itself (the pointer at rest,
// the players, the idle time). They keep to one beat, the whole seconds of the program's
// scheduler, so that a resting program wakes once for all of them rather than once each.
#pragma once

#include "core/TaskSlot.h"

namespace Polling {

// Runs `task` every `intervalMs` from `slot`, which runs on `scheduler`, until the slot is
// cancelled or given another task. Each run falls on the beat nearest its time (at most half
// a second away); a poll under a second, or one in virtual time, keeps its plain interval.
void every(TaskSlot &slot, Scheduler &scheduler, qint64 intervalMs, std::function<void()> task);

} // namespace Polling
