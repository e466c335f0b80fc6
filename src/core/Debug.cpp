/*
 * Keeps one atomic flag, read from the environment during static initialisation; relaxed access
 * keeps the flag itself consistent but orders no other memory.
 */
#include "core/Debug.h"

#include <QByteArray>
#include <QtGlobal>
#include <atomic>

namespace Debug {
namespace {

bool readEnvironment()
{
    return qgetenv("QUILLBEAM_DEBUG") == "1";
}

std::atomic<bool> s_enabled { readEnvironment() };

} // namespace

bool isEnabled()
{
    return s_enabled.load(std::memory_order_relaxed);
}

void setEnabledForTesting(bool enabled)
{
    s_enabled.store(enabled, std::memory_order_relaxed);
}

} // namespace Debug
