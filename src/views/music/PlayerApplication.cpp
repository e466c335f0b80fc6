/*
 * Passes a track's bundle identifier to the launcher; without one it returns false.
 */
#include "views/music/PlayerApplication.h"

#include "platform/AppLauncher.h"

bool PlayerApplication::open(AppLauncher &launcher, const std::optional<Track> &track)
{
    if (!track || track->source.bundleID.isEmpty())
        return false;
    return launcher.open(track->source.bundleID);
}
