// Registers the closed notch's face-unlock glyphs (the padlock left of the camera housing,
// the face badge right of it) with the notch's content registry.
#pragma once

namespace FaceIDContent {

// Fractions of the notch height.
inline constexpr double kLockScale = 0.36;
inline constexpr double kBadgeScale = 0.42;

void registerViews();

} // namespace FaceIDContent
