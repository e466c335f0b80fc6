#include "helper/VolumeStep.h"

#include <algorithm>

VolumeStep VolumeStep::forPress(const OutputVolume &now, const VolumeKeyPress &press)
{
    const double step = press.shift && press.alt ? kFineStep : kStep;
    VolumeStep change;
    switch (press.key) {
    case VolumeKey::Up:
        if (now.muted)
            change.muted = false;
        // An over-amplified device (above 1) is left where it is rather than pulled down to 1.
        change.level = std::max(std::clamp(now.level + step, 0.0, 1.0), now.level);
        break;
    case VolumeKey::Down:
        change.level = std::clamp(now.level - step, 0.0, 1.0);
        break;
    case VolumeKey::Mute:
        change.muted = !now.muted;
        break;
    }
    return change;
}
