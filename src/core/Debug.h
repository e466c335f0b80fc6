// The process-wide debug flag: on exactly when QUILLBEAM_DEBUG is "1" at start.
#pragma once

namespace Debug {

bool isEnabled();
// Tests switch the flag without touching the environment.
void setEnabledForTesting(bool enabled);

} // namespace Debug
