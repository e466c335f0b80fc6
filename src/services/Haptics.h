// The haptic confirmations: two level-change taps 110 ms apart, and the single alignment
// and level-change taps; each silent while haptic feedback is off.
#pragma once

#include <QtGlobal>

namespace Haptics {

inline constexpr qint64 kSecondTapDelayMs = 110;

// Plays the confirmation and returns at once. The second tap reads the setting afresh when
// it is due; it is never cancelled, so two calls in quick succession interleave.
void done();
// One alignment tap while haptic feedback is on (a seek, a copy); otherwise nothing.
void alignment();
// One level-change tap, for weightier actions (a timer started, a task done); silent while
// haptic feedback is off.
void levelChange();
// False where the system has no haptic hardware (every desktop Linux), so settings can say so.
bool isAvailable();

} // namespace Haptics
