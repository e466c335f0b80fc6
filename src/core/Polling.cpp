#include "core/Polling.h"

#include "core/QtScheduler.h"

#include <memory>

namespace Polling {
namespace {

void next(TaskSlot &slot, QtScheduler &scheduler, qint64 intervalMs, const std::shared_ptr<std::function<void()>> &task)
{
    // Armed again before the task runs, which may cancel the slot or give it another task.
    slot.schedule(scheduler.delayToBeat(intervalMs), [&slot, &scheduler, intervalMs, task] {
        next(slot, scheduler, intervalMs, task);
        (*task)();
    });
}

} // namespace

void every(TaskSlot &slot, Scheduler &scheduler, qint64 intervalMs, std::function<void()> task)
{
    auto *real = dynamic_cast<QtScheduler *>(&scheduler);
    if (!real || intervalMs < QtScheduler::kCoarseFromMs)
        return slot.scheduleRepeating(intervalMs, std::move(task));
    next(slot, *real, intervalMs, std::make_shared<std::function<void()>>(std::move(task)));
}

} // namespace Polling
