// "--probe-meeting": what a meeting transcription needs on this computer (audio capture, the
// speech recogniser and its model) and a self-test of the downmix to the recogniser's format.
#pragma once

#include "app/ProbeOutput.h"

#include <QString>
#include <functional>
#include <optional>

namespace MeetingProbe {

inline constexpr int kLabelWidth = 18;
inline constexpr int kToneRate = 48000;
inline constexpr int kToneFrames = 48000;
// 2π × 440: a 440 Hz tone.
inline constexpr float kToneStep = 2764.6013f;
inline constexpr float kSilentPeak = 0.1f;

// Prints the report, then calls `done`; the capture it tries answers later, on the event loop.
void run(const ProbeOutput::Print &print, const std::function<void()> &done);
// The readiness lines, given why a capture could not start (nothing when it started).
void reportReadiness(const ProbeOutput::Print &print, const std::optional<QString> &captureFailure);
// The downmix self-test's lines.
void reportDownmix(const ProbeOutput::Print &print);

} // namespace MeetingProbe
