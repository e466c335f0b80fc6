// What a test that showed settings pages releases afterwards: the shared controllers the pages
// made on its virtual time, the hot key they registered and the settings they read.
#pragma once

#include "services/BatteryMonitor.h"
#include "services/CaffeinateController.h"
#include "services/CalendarController.h"
#include "services/CallController.h"
#include "services/FaceRecogniser.h"
#include "services/GlobalHotkey.h"
#include "services/HelperManager.h"
#include "services/MediaController.h"
#include "services/PermissionCenter.h"
#include "services/PresenceMonitor.h"
#include "services/Settings.h"
#include "services/TrayController.h"
#include "views/settings/SettingsActions.h"

// Call once the fake service registrar answers again (a status read under way still needs it).
inline void releaseSettingsPages()
{
    HelperManager::finishBackgroundPassesForTesting();
    GlobalHotkey::windowSnap().unregister();
    CallController::resetSharedForTesting();
    BatteryMonitor::resetSharedForTesting();
    CalendarController::resetSharedForTesting();
    MediaController::resetSharedForTesting();
    TrayController::resetSharedForTesting();
    PresenceMonitor::resetSharedForTesting();
    FaceRecogniser::resetSharedForTesting();
    CaffeinateController::resetSharedForTesting();
    PermissionCenter::resetSharedForTesting();
    SettingsActions::resetForTesting();
    Settings::resetSharedForTesting();
}
