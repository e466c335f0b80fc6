// The helper's rule: hold the volume keys while the user wants the desktop's volume
// panel replaced and the main program runs, and report the helper's state into the
// preferences domain it shares with the program, every 2 s.
#pragma once

#include "core/TaskSlot.h"

#include <QObject>
#include <functional>

class Defaults;
class ProgramWatch;
class VolumeKeyGrab;
class VolumeKeyTap;

class HelperStatus : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(HelperStatus)

public:
    static constexpr qint64 kTickIntervalMs = 2000;
    // Written by the program's settings, read here.
    static constexpr auto kHideSystemHUDKey = "hideSystemHUD";
    // Written here, read by the program, which believes the two flags only while the
    // heartbeat is fresh.
    static constexpr auto kTapActiveKey = "helperTapActive";
    static constexpr auto kTrustedKey = "helperTrusted";
    static constexpr auto kHeartbeatKey = "helperHeartbeat";

    // Seconds since 1970-01-01 00:00 UTC.
    using WallClock = std::function<double()>;
    static double systemTime();

    HelperStatus(Defaults &defaults, VolumeKeyTap &tap, VolumeKeyGrab &keys, ProgramWatch &program,
        Scheduler &scheduler = Scheduler::shared(), WallClock clock = systemTime, QObject *parent = nullptr);

    // Reports, starts the 2 s tick and the program watch, then ticks once.
    void start();
    // Installs or removes the tap as the rule says, then reports.
    void tick();
    void reportStatus();

private:
    bool isWanted() const;

    Defaults &m_defaults;
    VolumeKeyTap &m_tap;
    VolumeKeyGrab &m_keys;
    ProgramWatch &m_program;
    Scheduler &m_scheduler;
    TaskSlot m_timer;
    WallClock m_clock;
};
