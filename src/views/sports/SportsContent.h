// Registers the sports card of the Nook, the sports dashboard and the closed notch's live
// score with the notch's content registry.
#pragma once

namespace SportsContent {

void registerViews();

} // namespace SportsContent
