/*
 * Both taps ask the setting before they look up the haptic engine, so with feedback off the engine
 * is not touched; isAvailable() skips the setting and reports on the engine alone.
 */
#include "services/Haptics.h"

#include "core/Scheduler.h"
#include "platform/HapticEngine.h"
#include "platform/Platform.h"
#include "services/Settings.h"

void Haptics::done()
{
    levelChange();
    Scheduler::shared().schedule(kSecondTapDelayMs, levelChange);
}

void Haptics::levelChange()
{
    if (Settings::shared().hapticFeedback())
        Platform::shared().get<HapticEngine>().performLevelChange();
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
