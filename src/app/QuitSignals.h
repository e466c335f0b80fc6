// SIGTERM, SIGINT and SIGHUP end the program through the event loop, so quitting runs the
// same steps as the menu's quit entry.
#pragma once

namespace QuitSignals {

// Call once, after the application object exists.
void install();

} // namespace QuitSignals
