// Registers the music, volume, battery and file-drop peeks with the notch's content registry.
#pragma once

namespace PeekContent {

void registerPeeks();

} // namespace PeekContent
