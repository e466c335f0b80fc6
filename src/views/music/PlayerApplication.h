// The application behind the playing track, brought up from the music views.
#pragma once

#include "services/Track.h"

#include <optional>

class AppLauncher;

namespace PlayerApplication {

// Starts (or brings forward) the track source's application through `launcher`; false with no
// track, or when no application has its identifier.
bool open(AppLauncher &launcher, const std::optional<Track> &track);

} // namespace PlayerApplication
