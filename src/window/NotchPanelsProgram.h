// A stand-in start-up for development and the end-to-end tests (the developer flag
// "--notch-panels"): the notch windows, window snapping and the snap hot key, nothing else.
// The application's real start-up replaces it.
#pragma once

namespace NotchPanelsProgram {

inline constexpr const char *kFlag = "--notch-panels";

// Runs the event loop until the program quits; its exit code.
int run();

} // namespace NotchPanelsProgram
