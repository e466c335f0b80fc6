// What the settings pages ask of the application shell (windows, the status item, the
// checklist, quitting). The shell registers each at start-up; until then each does nothing.
#pragma once

#include <functional>

class AutoUpdater;

namespace SettingsActions {

struct Handlers
{
    std::function<void()> rebuildWindows;
    std::function<void()> showPermissionsChecklist;
    std::function<void()> quit;
    // Re-applies the notch windows' screen-capture exclusion.
    std::function<void()> applyWindowSharing;
    // The program's one updater.
    std::function<AutoUpdater *()> autoUpdater;
};

void set(Handlers handlers);
const Handlers &handlers();
void resetForTesting();

} // namespace SettingsActions
