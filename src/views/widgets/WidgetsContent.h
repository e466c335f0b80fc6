// Registers the Nook's to-do, notes and timer tabs with the notch's content registry.
#pragma once

namespace WidgetsContent {

void registerViews();

} // namespace WidgetsContent
