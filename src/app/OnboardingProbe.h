// "--probe-onboarding": drives the first-run tour on a private panel through every rule it
// keeps (forward, back, suspend and resume, the peek's timer, the stand-alone checklist, the
// peek's size for each step) and prints one check line per rule and a summary. Synchronous:
// nothing the tour schedules runs during it.
#pragma once

#include "app/ProbeOutput.h"
#include "model/OnboardingFlow.h"

namespace OnboardingProbe {

// Every step of the tour and the checklist keeps this one peek width.
inline constexpr qreal kPeekWidthPt = 392;
inline constexpr int kMaxWalk = 12;

void run(const ProbeOutput::Print &print);

// "hello", "tutorial(0)", "widgets", "permissions", "done".
QString stepText(const OnboardingFlow::Step &step);

} // namespace OnboardingProbe
