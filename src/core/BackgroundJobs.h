// The program's own background work (keyring calls, file copies, text recognition, archive
// checks) runs on a pool of its own. Qt's global pool is left to Qt, whose raster engine
// splits large fills over it while painting waits; the program keeps that pool small (see
// main), which a long keyring prompt queued there would then hold up.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class QThreadPool;

namespace BackgroundJobs {

QThreadPool &pool();
void start(std::function<void()> job);

// Frees `value` on the pool: thousands of small blocks cost the thread that frees them about
// what building them cost.
template<class T> void discard(T &&value)
{
    start([held = std::make_shared<std::decay_t<T>>(std::forward<T>(value))]() mutable { held.reset(); });
}

} // namespace BackgroundJobs
