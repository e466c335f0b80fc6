#include "helper/HelperStatus.h"

#include "core/Defaults.h"
#include "core/Log.h"
#include "core/Polling.h"
#include "helper/ProgramWatch.h"
#include "helper/VolumeKeyTap.h"
#include "platform/VolumeKeyGrab.h"

#include <QCoreApplication>
#include <QDateTime>

double HelperStatus::systemTime()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

HelperStatus::HelperStatus(Defaults &defaults, VolumeKeyTap &tap, VolumeKeyGrab &keys, ProgramWatch &program,
    Scheduler &scheduler, WallClock clock, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_tap(tap)
    , m_keys(keys)
    , m_program(program)
    , m_scheduler(scheduler)
    , m_timer(scheduler)
    , m_clock(std::move(clock))
{
}

void HelperStatus::start()
{
    Log::info(QStringLiteral("started (pid %1)").arg(QCoreApplication::applicationPid()));
    reportStatus();
    Polling::every(m_timer, m_scheduler, kTickIntervalMs, [this] { tick(); });
    // The program's end is seen at once; its start at the next tick.
    connect(&m_program, &ProgramWatch::programEnded, this, &HelperStatus::tick);
    tick();
}

// Only a Boolean or a number counts; the program stores a Boolean.
bool HelperStatus::isWanted() const
{
    const QJsonValue value = m_defaults.value(QString::fromLatin1(kHideSystemHUDKey));
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    return false;
}

void HelperStatus::tick()
{
    // Looked for on every tick, also while the tap is not wanted: the program's display
    // decides the trust reported, when the helper started before the desktop exported one.
    const bool programRunning = m_program.isProgramRunning();
    if (programRunning) {
        if (const auto session = m_program.session()) {
            m_keys.setProgramSession(*session);
            // Reported where the program on that display reads, as a helper with its own does.
            if (qEnvironmentVariableIsEmpty("DISPLAY") && !session->display.isEmpty())
                m_defaults.setStatusDisplay(session->display.toLatin1());
        }
    }
    if (isWanted() && programRunning && m_keys.isTrusted())
        m_tap.start();
    else
        m_tap.stop();
    reportStatus();
}

void HelperStatus::reportStatus()
{
    // One write of our own three keys (the store keeps them in the small status file, not in the
    // shared domain file); a failed write is logged by the store and the next report tries again.
    (void)m_defaults.apply({
        {QString::fromLatin1(kTapActiveKey), QJsonValue(m_tap.isInstalled())},
        {QString::fromLatin1(kTrustedKey), QJsonValue(m_keys.isTrusted())},
        {QString::fromLatin1(kHeartbeatKey), QJsonValue(m_clock())},
    });
}
