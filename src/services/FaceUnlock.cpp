#include "services/FaceUnlock.h"

#include "services/DiagLog.h"
#include "services/FaceVault.h"
#include "services/PasswordVault.h"
#include "services/PresenceMonitor.h"
#include "services/UnlockCoordinator.h"

namespace FaceUnlock {

void startAtLaunch()
{
    FaceVault::shared();
    PasswordVault::shared();
    PresenceMonitor::shared();
    UnlockCoordinator::shared().start();
    // The coordinator would show the lock-screen notch; on this system it never can.
    DiagLog::write(QLatin1String(UnlockCoordinator::kLockScreenNotchUnavailable));
}

} // namespace FaceUnlock
