// The one animation the program ships: the handwritten greeting of the first onboarding
// screen, which plays its first 2.6 seconds once.
#pragma once

#include <QString>
#include <optional>

namespace HelloAnimation {

inline constexpr double kGreetingSeconds = 2.6;

// The animation file among the program's resources, nothing when it is missing.
std::optional<QString> path();

} // namespace HelloAnimation
