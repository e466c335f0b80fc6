// Registers the volume-key helper with the session, re-registers it when its executable
// changed, and makes sure it really runs by its heartbeat; a helper that stays silent
// after two re-registrations is switched off rather than retried for ever.
#pragma once

#include "platform/ServiceRegistrar.h"

#include <QString>
#include <functional>
#include <optional>

class HelperManager
{
public:
    HelperManager() = delete;

    static constexpr qint64 kHeartbeatCheckDelayMs = 12000;
    static constexpr int kHeartbeatRetries = 2;

    // At launch. It waits for the session's service manager, which may take seconds. Every
    // registrar call of this class, the heartbeat checks' too, runs on one background thread,
    // one at a time; this one waits for its own.
    static void registerIfNeeded();
    // The same pass for the main thread that must not wait: the registrar's calls run on a
    // background thread, one pass at a time; the log lines, the stored fingerprint, the
    // heartbeat check and then `done`, with the registration's status after the pass, follow
    // on the main thread once they answered. Called on the main thread.
    using Done = std::function<void(ServiceRegistrar::Status after)>;
    static void registerIfNeededInBackground(Done done);
    // Blocks until every background pass and heartbeat check answered, then finishes them on
    // this (main) thread.
    static void finishBackgroundPassesForTesting();
    // Unregister, then register, logging each outcome; waits for the registrar.
    static void reregister();
    // The user switched launch at login on or off: what starts the helper at the next login
    // follows now (written or removed), on the registrar's thread after any pass waiting there.
    // Called on the main thread.
    static void followLoginStartInBackground();
    // At quit: the same, waiting for it. The helper itself keeps running, as at any quit: it
    // notices the program is gone and only removes its tap.
    static void followLoginStartBeforeQuit();
    // Reads the registration's status on the registrar's thread (after any pass waiting there)
    // and gives it to `done` on the main thread. Called on the main thread.
    using StatusAnswer = std::function<void(ServiceRegistrar::Status status)>;
    static void readStatusInBackground(StatusAnswer done);
    // The helper's registration, also read by the permissions and the HUD settings.
    static ServiceRegistrar &service();

    // "<size in bytes>-<modification time in seconds since 1970>" of the helper executable;
    // nothing when its attributes cannot be read.
    static std::optional<QString> currentBinaryFingerprint();

private:
    struct Pass;
    static Pass startPass();
    static void runPass(ServiceRegistrar &registrar, const Pass &pass);
    static void runRegistrationPass(ServiceRegistrar &registrar, const Pass &pass);
    static void finishPass(const Pass &pass);
    static void reregisterWith(ServiceRegistrar &registrar);
    static void followLoginStartWith(ServiceRegistrar &registrar);
    static void confirmHeartbeat(int retriesLeft);
};
