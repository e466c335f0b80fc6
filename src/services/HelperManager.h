// Registers the volume-key helper with the session, re-registers it when its executable
// changed, and makes sure it really runs by its heartbeat; a helper that stays silent
// after two re-registrations is switched off rather than retried for ever.
#pragma once

#include "platform/ServiceRegistrar.h"

#include <QString>
#include <optional>

class HelperManager
{
public:
    HelperManager() = delete;

    static constexpr qint64 kHeartbeatCheckDelayMs = 12000;
    static constexpr int kHeartbeatRetries = 2;

    // At launch, and when the user asks for the helper's permission.
    static void registerIfNeeded();
    // Unregister, then register, logging each outcome.
    static void reregister();
    // The helper's registration, also read by the permissions and the HUD settings.
    static ServiceRegistrar &service();

    // "<size in bytes>-<modification time in seconds since 1970>" of the helper executable;
    // nothing when its attributes cannot be read.
    static std::optional<QString> currentBinaryFingerprint();

private:
    static void confirmHeartbeat(int retriesLeft);
};
