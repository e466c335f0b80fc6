#include "services/Haptics.h"

#include "core/Scheduler.h"
#include "platform/HapticEngine.h"
#include "platform/Platform.h"
#include "services/Settings.h"

namespace {

void tapIfWanted()
{
    if (Settings::shared().hapticFeedback())
        Platform::shared().get<HapticEngine>().performLevelChange();
}

} // namespace

void Haptics::done()
{
    tapIfWanted();
    Scheduler::shared().schedule(kSecondTapDelayMs, tapIfWanted);
}

void Haptics::alignment()
{
    if (Settings::shared().hapticFeedback())
        Platform::shared().get<HapticEngine>().performAlignment();
}

bool Haptics::isAvailable()
{
    return Platform::shared().get<HapticEngine>().isAvailable();
}
