/*
 * Locks the session when the user has stepped away and the camera sees no one or someone else. A
 * repeating tick decides whether a look is due; it needs the setting on, an enrolled face, an
 * unlocked session and enough idle time. The look reads a short sequence of frames, and
 * finishCheck sorts the result into no frames, no face, a spoof, a match or a miss. Misses add up
 * in registerMiss until they lock the screen or the monitor stands down. Renewed activity clears
 * the count, the stand-down and the pause after a spoof.
 */
#include "services/PresenceMonitor.h"

#include "core/DecimalText.h"
#include "core/Log.h"
#include "core/Polling.h"
#include "core/Publish.h"
#include "platform/Platform.h"
#include "platform/SessionLock.h"
#include "services/DiagLog.h"
#include "services/FaceMatcher.h"
#include "services/FaceVault.h"
#include "services/Settings.h"

#include <QPointer>
#include <cmath>

namespace {

// With presenceMisses at 4, two looks at a stranger lock the screen (2 + 2), while an empty chair
// takes four.
constexpr int kNotYouWeight = 2;
constexpr int kNoOneWeight = 1;

qint64 secondsToMs(double seconds)
{
    // Infinity becomes half the largest value so that adding the present time to it does not
    // overflow; NaN and minus infinity become 0. A finite 1.5 gives 1500.
    if (!std::isfinite(seconds))
        return seconds > 0 ? std::numeric_limits<qint64>::max() / 2 : 0;
    return qint64(std::llround(std::clamp(seconds, -1e12, 1e12) * 1000.0));
}

// Whole seconds, the fraction dropped; a value with no whole-second form as it is.
QString wholeSeconds(double seconds)
{
    // The bound lies just under the largest qint64, about 9.22e18, so the cast stays in range.
    if (std::isfinite(seconds) && std::abs(seconds) < 9.2e18)
        return QString::number(qint64(seconds));
    return DecimalText::shortest(seconds);
}

} // namespace

QString toString(PresenceMonitor::State state)
{
    using State = PresenceMonitor::State;
    switch (state) {
    case State::idle:
        return QStringLiteral("idle");
    case State::watching:
        return QStringLiteral("watching");
    case State::recognised:
        return QStringLiteral("recognised");
    case State::stranger:
        return QStringLiteral("stranger");
    case State::away:
        return QStringLiteral("away");
    case State::spoofed:
        return QStringLiteral("spoofed");
    case State::givenUp:
        break;
    }
    return QStringLiteral("givenUp");
}

PresenceMonitor::PresenceMonitor()
{
    const QPointer<PresenceMonitor> self(this);
    Polling::every(m_timer, Scheduler::shared(), kTickIntervalMs, [self] {
        if (self)
            self->tick();
    });
}

void PresenceMonitor::setState(State state)
{
    publish(*this, m_state, state, &PresenceMonitor::stateChanged);
}

void PresenceMonitor::setLastDistance(std::optional<double> distance)
{
    publish(*this, m_lastDistance, distance, &PresenceMonitor::lastDistanceChanged);
}

void PresenceMonitor::setLastSummary(std::optional<QString> summary)
{
    publish(*this, m_lastSummary, summary, &PresenceMonitor::lastSummaryChanged);
}

// While this is set, tick treats the monitor as off and starts no look.
void PresenceMonitor::setPreviewing(bool previewing)
{
    publish(*this, m_previewing, previewing, &PresenceMonitor::previewingChanged);
}

void PresenceMonitor::lockScreen()
{
    Platform::shared().get<SessionLock>().lock();
}

void PresenceMonitor::noteFrames(bool any)
{
    const qint64 now = Scheduler::shared().nowMs();
    if (any) {
        m_framelessSinceMs.reset();
        if (m_noFrames)
            DiagLog::write(QStringLiteral("presence: camera frames again"));
        publish(*this, m_noFrames, false, &PresenceMonitor::noFramesChanged);
        return;
    }
    // Marks the start of a run of empty looks; a single look with frames clears it.
    if (!m_framelessSinceMs)
        m_framelessSinceMs = now;
    // Once told, the notice is not repeated until frames have come back.
    if (m_noFrames || now - *m_framelessSinceMs < kNoFramesNoticeMs)
        return;
    DiagLog::write(QStringLiteral("presence: no camera frames for %1 s — the presence lock cannot see anyone")
                       .arg((now - *m_framelessSinceMs) / 1000));
    publish(*this, m_noFrames, true, &PresenceMonitor::noFramesChanged);
}

void PresenceMonitor::tick()
{
    const Settings &settings = Settings::shared();
    SessionLock &session = Platform::shared().get<SessionLock>();
    const bool off = !settings.presenceLock() || FaceVault::shared().signatures().empty() || m_previewing;
    // Without the lock state the monitor would watch and lock at the lock screen itself.
    const bool unavailable = !off && !session.isAvailable();
    if (unavailable && !m_toldUnavailable) {
        m_toldUnavailable = true;
        Log::info(QStringLiteral("presence lock: %1").arg(QLatin1String(SessionLock::kNotAvailable)));
    }
    if (off || unavailable) {
        if (m_state != State::idle) {
            setState(State::idle);
            m_missCount = 0;
        }
        return;
    }
    // Nothing below runs while the session is locked, so the state and the counts stand as they
    // were.
    if (session.isLocked())
        return;
    // Idle time that cannot be read counts as a user at the keyboard: no camera, no lock.
    const std::optional<double> idle = session.idleSeconds();
    if (!idle || *idle < settings.presenceIdleSeconds()) {
        if (m_state != State::idle)
            setState(State::idle);
        // The user is back, so the misses, the time without a match and a spoof's pause all start
        // over; the idle state set above is also a way out of givenUp.
        m_missCount = 0;
        m_unrecognisedSinceMs.reset();
        m_suspendedUntilMs = std::numeric_limits<qint64>::min();
        return;
    }
    const qint64 now = Scheduler::shared().nowMs();
    if (now < m_suspendedUntilMs || m_state == State::givenUp)
        return;
    // The smallest value means no look has been made yet; it is tested first because subtracting
    // it from now would overflow.
    if (m_lastCheckMs != std::numeric_limits<qint64>::min()
        && now - m_lastCheckMs < secondsToMs(settings.presenceCheckInterval()))
        return;
    // A look may outlast the check interval, and a second one must not start on top of it.
    if (m_checking)
        return;
    m_checking = true;
    m_lastCheckMs = now;
    setState(State::watching);
    const QPointer<PresenceMonitor> self(this);
    FaceCheck::camera().readSequence(FaceCheck::kSequenceSeconds, [self](const FaceCheck::Readings &readings) {
        if (self)
            self->finishCheck(readings);
    });
}

void PresenceMonitor::finishCheck(const FaceCheck::Readings &readings)
{
    m_checking = false;
    noteFrames(!readings.isEmpty());
    // No frame at all is no evidence: the camera is busy with another program or absent.
    if (readings.isEmpty()) {
        // The misses so far and the no-match clock are kept, neither added to nor cleared.
        setState(State::idle);
        return;
    }
    if (FaceCheck::withSignature(readings) == 0) {
        setLastDistance(std::nullopt);
        setLastSummary(QStringLiteral("no face"));
        registerMiss(Reason::noOne);
        return;
    }
    const FaceMatcher::Result result = FaceMatcher::match(readings);
    setLastDistance(result.geometryDistance);
    setLastSummary(result.summary());
    const Settings &settings = Settings::shared();
    // Liveness is asked only of a face that matched, since any other face counts as a miss anyway.
    if (settings.spoofDetection() && result.matches) {
        const FaceLiveness::Verdict verdict = FaceCheck::liveness(readings);
        // Pictures swapped before the camera are not the user: the look counts as someone
        // else's, without the spoof's lock at once and pause of the camera.
        if (verdict.call == FaceLiveness::Call::spoof(QString::fromUtf8(FaceLiveness::kNotOneFace))) {
            Log::trace(QStringLiteral("presence: not one face (%1 jumps)").arg(verdict.jumps));
            registerMiss(Reason::notYou);
            return;
        }
        if (verdict.call.kind == FaceLiveness::Call::Kind::spoof) {
            Log::trace(QStringLiteral("presence: spoof rejected (%1)").arg(DecimalText::shortest(verdict.motion)));
            // With spoofLockSeconds at 30 the looks stop for 30000 ms, unless tick sees the user
            // active first.
            m_suspendedUntilMs = Scheduler::shared().nowMs() + secondsToMs(settings.spoofLockSeconds());
            setState(State::spoofed);
            m_missCount = 0;
            lockScreen();
            return;
        }
    }
    if (result.matches) {
        setState(State::recognised);
        m_missCount = 0;
        m_unrecognisedSinceMs.reset();
        return;
    }
    registerMiss(Reason::notYou);
}

void PresenceMonitor::registerMiss(Reason reason)
{
    const Settings &settings = Settings::shared();
    setState(reason == Reason::notYou ? State::stranger : State::away);
    m_missCount += reason == Reason::notYou ? kNotYouWeight : kNoOneWeight;
    const qint64 now = Scheduler::shared().nowMs();
    if (!m_unrecognisedSinceMs)
        m_unrecognisedSinceMs = now;
    const qint64 elapsedMs = now - *m_unrecognisedSinceMs;
    // Tested before the lock threshold, so the look that passes the timeout stands the monitor
    // down even when its weight would have reached the lock.
    if (elapsedMs > secondsToMs(settings.noMatchTimeout())) {
        Log::trace(
            QStringLiteral("presence: nobody recognised for %1s — standing down").arg(wholeSeconds(settings.noMatchTimeout())));
        setState(State::givenUp);
        m_missCount = 0;
        return;
    }
    // A setting of 0 or less acts as 1, so a single miss locks. At 3, one empty look and one
    // stranger make 1 + 2 and lock.
    if (m_missCount >= std::max<qint64>(1, settings.presenceMisses())) {
        m_missCount = 0;
        // The setting may have been turned off while the camera was read.
        if (settings.presenceLock()) {
            Log::trace(QStringLiteral("presence: locking (%1)")
                           .arg(reason == Reason::notYou ? QStringLiteral("not you") : QStringLiteral("no one there")));
            lockScreen();
            setState(State::idle);
        }
    }
}
