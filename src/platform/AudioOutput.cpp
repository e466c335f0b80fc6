/*
 * Decides which volume changes count: a mute flip, or a level move beyond the threshold.
 */
#include "platform/AudioOutput.h"

#include <cmath>

bool AudioOutput::isReportableChange(const OutputVolume &before, const OutputVolume &after)
{
    return before.muted != after.muted || std::abs(before.level - after.level) > kReportThreshold;
}
