// Whether the volume-key helper replaces the system volume panel, from the keys it writes
// into the shared preferences. Its answers count only while its heartbeat is fresh.
#pragma once

#include <functional>

class SystemHUD
{
public:
    SystemHUD() = delete;

    // A heartbeat this old or older is stale.
    static constexpr double kHeartbeatFreshSeconds = 10.0;

    // Heartbeat fresh and "helperTapActive" true.
    static bool isActive();
    // Heartbeat fresh and "helperTrusted" true.
    static bool isTrusted();
    // "helperHeartbeat" (seconds since 1970) is positive and less than 10 s old.
    static bool heartbeatIsFresh();

    // Wall-clock seconds since 1970; tests replace it with virtual time (empty restores it).
    using Clock = std::function<double()>;
    static double now();
    static void setClockForTesting(Clock clock);
};
