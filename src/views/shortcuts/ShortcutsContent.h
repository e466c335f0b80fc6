// Registers the shortcuts tab with the notch's content.
#pragma once

namespace ShortcutsContent {

void registerViews();

} // namespace ShortcutsContent
