// A blink in a run of eye aspects (the signature's eyeAspect, in time order): eyes open, then
// closed for a few readings, then open again. A photograph, held still or tilted, cannot give
// one: its points jitter, but its eyes never read as closed. Thresholds are fixed rather than
// relative to the open eye, because a tilted picture's aspect moves as much as a real blink's
// relative drop, only never as low.
#pragma once

#include <vector>

namespace FaceBlink {

// Measured on the sample video: open eyes read 0.29–0.62, the closed ones of real blinks
// 0.14–0.22; tilted and still pictures of an open-eyed face never went below 0.27.
inline constexpr double kClosedAtOrBelow = 0.23;
inline constexpr double kOpenAbove = 0.28;
// Readings come every 60 ms or more: a blink closes for one to six of them; eyes closed for
// longer are not a blink (a picture of closed eyes, a hand).
inline constexpr int kShortest = 1;
inline constexpr int kLongest = 6;

bool seen(const std::vector<double> &eyeAspects);

} // namespace FaceBlink
