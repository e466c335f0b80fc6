// Registers the clipboard tab with the notch's content.
#pragma once

namespace ClipboardContent {

void registerViews();

} // namespace ClipboardContent
