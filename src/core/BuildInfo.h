// What this build calls itself: the installed short version and the build number chosen at
// configure time, as the About page and the updates card show them.
#pragma once

#include <QString>
#include <optional>

namespace BuildInfo {

// The installed VERSION file's; without one the newest release note's, else "1.0".
QString shortVersion();
// The CMake cache value QB_BUILD_NUMBER; nothing when it was left empty.
std::optional<QString> buildNumber();
// "Version <short> (<build>)", the build reading "1" when there is none.
QString versionLine();

// Replaces the configured build number (tests); an empty optional restores it.
void setBuildNumberForTesting(const std::optional<std::optional<QString>> &number);

} // namespace BuildInfo
