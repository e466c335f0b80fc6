// SIGTERM, SIGINT and SIGHUP end the program through the event loop, so quitting runs the
// same steps as the menu's quit entry.
#pragma once

#include <optional>
#include <sys/types.h>

namespace QuitSignals {

// Call once, after the application object exists.
void install();

// The process whose signal asked the program to quit; nothing while none has.
std::optional<pid_t> sender();

} // namespace QuitSignals
