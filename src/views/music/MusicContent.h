// Registers the music section of the Nook, the music dashboard and the closed notch's
// artwork with the notch's content registry.
#pragma once

#include <QtGlobal>

class AppLauncher;

namespace MusicContent {

inline constexpr qreal kClosedArtworkCornerRadius = 6;

// The music views open the player's application, and find its icon, through `launcher`.
void registerViews(AppLauncher &launcher);

} // namespace MusicContent
