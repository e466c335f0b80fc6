// What one press of a volume key does to the output device: the rule the key tap
// follows, apart from the device itself.
#pragma once

#include "platform/AudioOutput.h"
#include "platform/VolumeKeyGrab.h"

#include <optional>

struct VolumeStep
{
    static constexpr double kStep = 1.0 / 16;
    // With Shift and Alt held together.
    static constexpr double kFineStep = 1.0 / 64;

    // Written in this order: unmute before raising, so one press does both.
    std::optional<bool> muted;
    std::optional<double> level;

    bool operator==(const VolumeStep &) const = default;

    static VolumeStep forPress(const OutputVolume &now, const VolumeKeyPress &press);
};
