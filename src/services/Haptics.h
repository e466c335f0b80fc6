// The one haptic confirmation: two level-change taps 110 ms apart, each silent while
// haptic feedback is off.
#pragma once

#include <QtGlobal>

namespace Haptics {

inline constexpr qint64 kSecondTapDelayMs = 110;

// Plays the confirmation and returns at once. The second tap reads the setting afresh when
// it is due; it is never cancelled, so two calls in quick succession interleave.
void done();
// False where the system has no haptic hardware (every desktop Linux), so settings can say so.
bool isAvailable();

} // namespace Haptics
