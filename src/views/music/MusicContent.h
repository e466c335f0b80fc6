// Registers the music section of the Nook, the music dashboard and the closed notch's
// artwork with the notch's content registry.
#pragma once

#include <QtGlobal>

namespace MusicContent {

inline constexpr qreal kClosedArtworkCornerRadius = 6;

void registerViews();

} // namespace MusicContent
