// Registers the music section of the Nook and the music dashboard with the notch's content
// registry.
#pragma once

namespace MusicContent {

void registerViews();

} // namespace MusicContent
