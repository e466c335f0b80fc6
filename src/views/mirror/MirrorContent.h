// Registers the mirror tab of the Nook with the notch's content registry.
#pragma once

namespace MirrorContent {

void registerViews();

} // namespace MirrorContent
