#include "views/music/PlayerApplication.h"

#include "platform/AppLauncher.h"
#include "platform/Platform.h"

bool PlayerApplication::open(const std::optional<Track> &track)
{
    if (!track || track->source.bundleID.isEmpty())
        return false;
    return Platform::shared().get<AppLauncher>().open(track->source.bundleID);
}
