/*
 * Runs face unlock from the moment the screen locks until it opens or this lock period is given
 * up. Session events start and stop a repeating poll, and a poll may begin one attempt, which
 * passes asynchronously through camera reading, judgement, password validation, typing and a check
 * that the lock opened. The steps of an attempt carry the lock period they began in and drop out
 * once it has passed. m_running admits one attempt at a time, so a step that finishes an attempt
 * must call endAttempt(). Nothing happens until start() has connected the events.
 */
#include "services/UnlockCoordinator.h"

#include "core/DecimalText.h"
#include "core/Publish.h"
#include "platform/Platform.h"
#include "platform/SessionLock.h"
#include "services/DiagLog.h"
#include "services/FaceMatcher.h"
#include "services/FaceVault.h"
#include "services/LocalStore.h"
#include "services/PasswordVault.h"
#include "services/PermissionCenter.h"
#include "services/ScreenTypist.h"
#include "services/Settings.h"

#include <QPointer>
#include <QStringDecoder>

namespace {

constexpr auto kPasswordItem = "login-password";

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

SessionLock &sessionLock()
{
    return Platform::shared().get<SessionLock>();
}

} // namespace

// The steps of an attempt share the password through a shared_ptr, so one that ends early drops
// the last reference and the destructor overwrites the characters.
struct UnlockCoordinator::Secret
{
    QString text;
    ~Secret() { wipe(); }
    void wipe()
    {
        // fill() reaches the original characters only while this QString is unshared; with a copy
        // alive it detaches first. clear() alone would release the buffer without overwriting it.
        text.fill(QChar(0));
        text.clear();
    }
};

QString toString(UnlockCoordinator::Phase phase)
{
    using Phase = UnlockCoordinator::Phase;
    switch (phase) {
    case Phase::idle:
        return QStringLiteral("idle");
    case Phase::scanning:
        return QStringLiteral("scanning");
    case Phase::recognised:
        return QStringLiteral("recognised");
    case Phase::unlocking:
        return QStringLiteral("unlocking");
    case Phase::success:
        return QStringLiteral("success");
    case Phase::failed:
        return QStringLiteral("failed");
    case Phase::spoofed:
        break;
    }
    return QStringLiteral("spoofed");
}

UnlockCoordinator::UnlockCoordinator() = default;

// Asks the platform now, whereas m_screenLocked holds what the last event or check reported.
// checkTyping() relies on this to see an unlock whose event has not come yet.
bool UnlockCoordinator::screenIsLocked()
{
    return sessionLock().isLocked();
}

void UnlockCoordinator::setPhase(Phase phase)
{
    publish(*this, m_phase, phase, &UnlockCoordinator::phaseChanged);
}

void UnlockCoordinator::setSuccessBeat(SuccessBeat beat)
{
    publish(*this, m_successBeat, beat, &UnlockCoordinator::successBeatChanged);
}

void UnlockCoordinator::start()
{
    if (m_started)
        return;
    m_started = true;
    SessionLock &lock = sessionLock();
    const QPointer<UnlockCoordinator> self(this);
    lock.setEventHandler([self](SessionLock::Event event) {
        if (!self)
            return;
        switch (event) {
        case SessionLock::Event::locked:
            self->screenDidLock();
            break;
        case SessionLock::Event::unlocked:
            self->screenDidUnlock();
            break;
        case SessionLock::Event::woke:
            self->didWake();
            break;
        }
    });
    // The vaults load in the background at launch: a lock that came first looks again then.
    const auto vaultLoaded = [self] {
        if (self)
            self->vaultsLoaded();
    };
    connect(&FaceVault::shared(), &FaceVault::isLoadedChanged, this, vaultLoaded);
    connect(&PasswordVault::shared(), &PasswordVault::isLoadedChanged, this, vaultLoaded);
    m_screenLocked = lock.isLocked();
    DiagLog::write(QStringLiteral("coordinator started (faceUnlock=%1, lockedAtLaunch=%2)")
                       .arg(yesNo(Settings::shared().faceUnlockEnabled()), yesNo(m_screenLocked)));
    if (!lock.isAvailable())
        DiagLog::write(QStringLiteral("face unlock: %1").arg(QLatin1String(SessionLock::kNotAvailable)));
}

// Read again at each poll rather than remembered, so turning the setting off or removing the face
// or password during a lock ends the polling at the next tick.
bool UnlockCoordinator::isConfigured() const
{
    return Settings::shared().faceUnlockEnabled() && !FaceVault::shared().signatures().empty()
        && PasswordVault::shared().hasPassword();
}

void UnlockCoordinator::screenDidLock()
{
    // Makes callbacks of the previous lock stale: they hold the old number and isCurrent() turns
    // them away.
    ++m_lockPeriod;
    m_earlierMatch.clear();
    m_screenLocked = true;
    // The cap belongs to one lock period: only a real unlocked → locked change resets it.
    m_attemptsThisSession = 0;
    m_refusedLooks = 0;
    m_unjudgedSinceMs.reset();
    m_stoodDown = nullptr;
    m_nextAttemptAllowedMs = std::numeric_limits<qint64>::min();
    DiagLog::write(QStringLiteral("screen LOCKED  (faceUnlock=%1 enrolled=%2 hasPassword=%3)")
                       .arg(yesNo(Settings::shared().faceUnlockEnabled()),
                           yesNo(!FaceVault::shared().signatures().empty()),
                           yesNo(PasswordVault::shared().hasPassword())));
    if (isConfigured()) {
        if (FaceVault::shared().hasOutdatedAppearance())
            DiagLog::write(QStringLiteral("  the face was enrolled with an older appearance measure — set it up again"));
        setPhase(Phase::scanning);
        beginPolling();
    } else {
        DiagLog::write(QStringLiteral("  not configured — standing down"));
        // isConfigured() may have failed only because a vault is still loading; vaultsLoaded()
        // then takes the decision again.
        m_waitingForVaults = !FaceVault::shared().isLoaded() || !PasswordVault::shared().isLoaded();
        setPhase(Phase::idle);
    }
}

// Runs for either vault's signal and acts only once both are loaded. An unlock drops the wait
// flag, so a late load does not start looking at an open screen.
void UnlockCoordinator::vaultsLoaded()
{
    if (!m_waitingForVaults || !FaceVault::shared().isLoaded() || !PasswordVault::shared().isLoaded())
        return;
    m_waitingForVaults = false;
    if (m_screenLocked && isConfigured()) {
        setPhase(Phase::scanning);
        beginPolling();
    }
}

void UnlockCoordinator::screenDidUnlock()
{
    DiagLog::write(QStringLiteral("screen UNLOCKED"));
    m_screenLocked = false;
    m_waitingForVaults = false;
    // Cleared here because a callback from a past lock period returns without calling
    // endAttempt(). If it stayed set, attemptUnlock() would turn away every poll of the next lock.
    m_running = false;
    stopPolling();
    if (m_faceUnlockInProgress) {
        m_faceUnlockInProgress = false;
        DiagLog::write(QStringLiteral("  showing success animation"));
        // The lock-screen notch never shows on this system, so the animation starts at scanning.
        playSuccess(SuccessBeat::scanning);
    } else {
        setPhase(Phase::idle);
    }
}

// After the cap or a stand-down, the attempt made here finds that state again, reports failed and
// stops the timer, so waking grants no extra tries.
void UnlockCoordinator::didWake()
{
    DiagLog::write(QStringLiteral("screens woke (locked=%1)").arg(yesNo(m_screenLocked)));
    if (m_screenLocked && isConfigured())
        beginPolling();
}

void UnlockCoordinator::beginPolling()
{
    if (m_poll.isPending())
        return;
    const QPointer<UnlockCoordinator> self(this);
    m_poll.scheduleRepeating(kPollIntervalMs, [self] {
        if (self)
            self->attemptUnlock(QStringLiteral("poll"));
    });
    // Comes after the timer is set, so that if attemptUnlock() decides to stop, its stopPolling()
    // finds the timer to cancel. In the other order the timer would outlive that decision.
    attemptUnlock(QStringLiteral("start"));
}

void UnlockCoordinator::stopPolling()
{
    m_poll.cancel();
}

// The order of the checks matters. A running attempt is left alone before the cap is looked at, so
// the last permitted submission can finish; the pause comes last, so a spent cap or a stand-down
// is reported without waiting for it.
void UnlockCoordinator::attemptUnlock(const QString &reason)
{
    if (!isConfigured() || !m_screenLocked) {
        stopPolling();
        return;
    }
    if (m_running)
        return;
    if (m_attemptsThisSession >= kMaxAttemptsPerSession) {
        DiagLog::write(QStringLiteral("attempt cap reached — stopping"));
        setPhase(Phase::failed);
        stopPolling();
        return;
    }
    if (m_stoodDown) {
        DiagLog::write(QLatin1String(m_stoodDown));
        setPhase(Phase::failed);
        stopPolling();
        return;
    }
    if (Scheduler::shared().nowMs() < m_nextAttemptAllowedMs)
        return;
    m_running = true;
    m_attemptStartedMs = Scheduler::shared().nowMs();
    setPhase(Phase::scanning);
    DiagLog::write(QStringLiteral("attempt (%1): scanning").arg(reason));
    const quint64 period = m_lockPeriod;
    const QPointer<UnlockCoordinator> self(this);
    FaceCheck::camera().readSequence(FaceCheck::kSequenceSeconds, [self, period](const FaceCheck::Readings &readings) {
        if (self)
            self->examine(period, readings);
    });
}

void UnlockCoordinator::endAttempt(quint64 period)
{
    if (isCurrent(period))
        m_running = false;
}

void UnlockCoordinator::pace()
{
    m_nextAttemptAllowedMs = Scheduler::shared().nowMs() + kRefusedFacePauseMs;
    setPhase(Phase::scanning);
}

void UnlockCoordinator::endLook(quint64 period, LookEnd how)
{
    // Must come before the switch: it sets the scanning phase, which would otherwise overwrite the
    // failed phase of a stand-down in refusedLook() or unjudgedLook().
    pace();
    switch (how) {
    case LookEnd::noFace:
        break;
    case LookEnd::refused:
        refusedLook();
        break;
    case LookEnd::unjudged:
        unjudgedLook();
        break;
    }
    endAttempt(period);
}

// Refusals add up over the whole lock period; a look with no face neither adds to them nor clears
// them. With a limit of 5, the fifth refusal itself stands down.
void UnlockCoordinator::refusedLook()
{
    m_unjudgedSinceMs.reset();
    if (++m_refusedLooks >= kMostRefusedLooks)
        standDown(kStandsDown);
}

// Limits time, not count: the clock starts with the first unjudged look and runs on through looks
// without a face. With a limit of, say, 60000 ms and a first look begun at 1000, an unjudged look
// ending at 61000 or later stands down.
void UnlockCoordinator::unjudgedLook()
{
    DiagLog::write(QStringLiteral("  not judged, so no try (%1 of %2 spent)").arg(m_refusedLooks).arg(kMostRefusedLooks));
    if (!m_unjudgedSinceMs)
        m_unjudgedSinceMs = m_attemptStartedMs;
    if (Scheduler::shared().nowMs() - *m_unjudgedSinceMs >= kMostUnjudgedMs)
        standDown(kStandsDownUnjudged);
}

// Keeps the pointer, not a copy, so the text must outlive the lock period, as a string constant
// does.
void UnlockCoordinator::standDown(const char *why)
{
    m_stoodDown = why;
    DiagLog::write(QStringLiteral("  ") + QLatin1String(why));
    setPhase(Phase::failed);
    stopPolling();
}

void UnlockCoordinator::examine(quint64 period, const FaceCheck::Readings &readings)
{
    // Returns without endAttempt(), because m_running may by now belong to an attempt of a later
    // lock period.
    if (!isCurrent(period))
        return;
    if (!m_screenLocked) {
        endAttempt(period);
        return;
    }
    DiagLog::write(QStringLiteral("  frames=%1 faces=%2 embeddings=%3 camera=%4")
                       .arg(readings.size())
                       .arg(FaceCheck::withSignature(readings))
                       .arg(FaceCheck::withEmbedding(readings))
                       .arg(FaceCheck::camera().access()));
    if (FaceCheck::withSignature(readings) == 0) {
        DiagLog::write(QStringLiteral("  no face seen"));
        endLook(period, LookEnd::noFace);
        return;
    }
    const Settings &settings = Settings::shared();
    // Judged with the previous matching look, and only afterwards is m_earlierMatch replaced; the
    // other order would hand this look over as its own predecessor.
    const FaceCheck::UnlockJudgement judgement = FaceCheck::judgeUnlock(readings, m_earlierMatch,
        FaceMatcher::enrolled(),
        {FaceMatcher::shapeThreshold(settings.presenceThreshold()), settings.spoofDetection(), settings.requireDepth()});
    const FaceMatcher::Result &result = judgement.match;
    DiagLog::write(QStringLiteral("  match=%1 [%2]").arg(yesNo(result.matches), result.summary()));
    // A look judged a spoof (pictures swapped, a flat face) lends the next look no blink.
    m_earlierMatch = result.matches && judgement.kind != FaceCheck::UnlockJudgement::Kind::spoof
        ? readings
        : FaceCheck::Readings();
    if (!result.matches) {
        endLook(period, LookEnd::refused);
        return;
    }
    if (const std::optional<FaceLiveness::Verdict> &verdict = judgement.liveness) {
        DiagLog::write(
            QStringLiteral("  liveness %1 · 3D %2 solidity %3 (depth %4 / floor %5) parallax %6 motion %7 · step %8 "
                           "(jumps %9, gaps %10, glitches left out %11, eyes closed %12 times)")
                .arg(FaceCheck::callText(verdict->call),
                    verdict->depthMeasured ? QStringLiteral("measured") : QStringLiteral("NOT measured"),
                    DecimalText::fixed(verdict->solidity, 2), DecimalText::fixed(verdict->depth, 5),
                    DecimalText::fixed(verdict->noiseFloor, 5), DecimalText::fixed(verdict->parallax, 4),
                    DecimalText::fixed(verdict->motion, 5), DecimalText::fixed(verdict->largestStep, 2))
                .arg(verdict->jumps)
                .arg(verdict->gaps)
                .arg(verdict->glitches)
                .arg(verdict->closings));
    }
    if (judgement.kind == FaceCheck::UnlockJudgement::Kind::spoof) {
        setPhase(Phase::spoofed);
        endLook(period, LookEnd::refused);
        return;
    }
    // The judged flag separates a look that failed from one that could not be decided: the first
    // spends one of the refused looks, the second only runs the unjudged clock.
    if (judgement.kind != FaceCheck::UnlockJudgement::Kind::unlock) {
        DiagLog::write(judgement.why);
        endLook(period, judgement.judged ? LookEnd::refused : LookEnd::unjudged);
        return;
    }
    setPhase(Phase::recognised);
    DiagLog::write(QStringLiteral("  recognised — validating password"));

    auto password = std::make_shared<Secret>();
    std::optional<QByteArray> stored = LocalStore::readSecret(QLatin1String(kPasswordItem));
    bool readable = stored.has_value();
    if (stored) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        // decode() returns a lazy proxy and the conversion happens in this assignment, so
        // hasError() must be read after it. Invalid UTF-8 counts as no password, since replacement
        // characters would be typed wrongly.
        password->text = decoder.decode(*stored);
        readable = !decoder.hasError();
        stored->fill('\0');
    }
    if (!readable) {
        DiagLog::write(QStringLiteral("  no stored password — aborting"));
        setPhase(Phase::failed);
        endAttempt(period);
        return;
    }
    const QPointer<UnlockCoordinator> self(this);
    // Checks the stored password before anything is typed, so an outdated one costs no failed try
    // at the lock screen.
    PasswordVault::validate(password->text, LocalStore::userName(), this,
        [self, period, password](const PasswordVault::ValidationResult &result) {
            if (!self || !self->isCurrent(period))
                return;
            if (!self->m_screenLocked) {
                self->endAttempt(period);
                return;
            }
            if (result.kind != PasswordVault::ValidationResult::Kind::accepted) {
                DiagLog::write(QStringLiteral("  stored password no longer valid — aborting, not injecting"));
                self->setPhase(Phase::failed);
                // Spends the whole cap, so a wake during this lock cannot start another attempt
                // with the password just turned down.
                self->m_attemptsThisSession = kMaxAttemptsPerSession;
                self->stopPolling();
                self->endAttempt(period);
                return;
            }
            self->submit(period, password);
        });
}

// Gives up for the rest of this lock period by spending the cap. It leaves m_running set, so
// callers follow it with endAttempt().
void UnlockCoordinator::refuseTyping(const char *why)
{
    DiagLog::write(QString::fromUtf8(why));
    setPhase(Phase::failed);
    m_attemptsThisSession = kMaxAttemptsPerSession;
    stopPolling();
}

void UnlockCoordinator::submit(quint64 period, SecretPtr password)
{
    setPhase(Phase::unlocking);
    ++m_attemptsThisSession;
    m_nextAttemptAllowedMs = Scheduler::shared().nowMs() + kSubmissionPauseMs;
    const bool trusted = PermissionCenter::checkNow(Permission::Accessibility).isGranted();
    DiagLog::write(QStringLiteral("  submitting password (attempt %1/%2) accessibilityTrusted=%3")
                       .arg(m_attemptsThisSession)
                       .arg(kMaxAttemptsPerSession)
                       .arg(yesNo(trusted)));
    if (ScreenTypist::wake() == ScreenTypist::Outcome::noLocker) {
        refuseTyping("  no lock screen holds the keyboard — not typing");
        endAttempt(period);
        return;
    }
    const QPointer<UnlockCoordinator> self(this);
    m_attemptStep.schedule(kWakeWaitMs, [self, period, password] {
        if (self)
            self->typePassword(period, password);
    });
}

void UnlockCoordinator::typePassword(quint64 period, SecretPtr password)
{
    if (!isCurrent(period))
        return;
    if (!m_screenLocked) {
        DiagLog::write(QStringLiteral("  unlocked before typing"));
        endAttempt(period);
        return;
    }
    // Set before typing, because the unlock event can arrive ahead of checkTyping() and
    // screenDidUnlock() needs the flag to tell this unlock from one by hand.
    m_faceUnlockInProgress = true;
    const ScreenTypist::Outcome outcome = ScreenTypist::typeAndSubmit(password->text);
    password->wipe();
    if (outcome == ScreenTypist::Outcome::noLocker || outcome == ScreenTypist::Outcome::layout) {
        m_faceUnlockInProgress = false;
        refuseTyping(outcome == ScreenTypist::Outcome::noLocker
                ? "  no lock screen holds the keyboard — not typing"
                : "  password cannot be typed with this keyboard layout — not typing");
        endAttempt(period);
        return;
    }
    const QPointer<UnlockCoordinator> self(this);
    const qint64 typedAtMs = Scheduler::shared().nowMs();
    m_attemptStep.schedule(kTypingSettleMs, [self, period, typedAtMs] {
        if (self)
            self->checkTyping(period, typedAtMs);
    });
}

// Looks again after each kTypingSettleMs until the lock opens or kLockerAnswerMs has passed since
// typing. With, say, 500 and 2000 ms, the checks at 500, 1000 and 1500 wait on and the one at 2000
// gives up.
void UnlockCoordinator::checkTyping(quint64 period, qint64 typedAtMs)
{
    if (!isCurrent(period))
        return;
    if (screenIsLocked()) {
        const qint64 waitedMs = Scheduler::shared().nowMs() - typedAtMs;
        if (waitedMs < kLockerAnswerMs) {
            if (waitedMs <= kTypingSettleMs)
                DiagLog::write(QStringLiteral("  still locked %1 s after typing — waiting for the lock screen's answer")
                                   .arg(DecimalText::fixed(double(waitedMs) / 1000, 1)));
            const QPointer<UnlockCoordinator> self(this);
            m_attemptStep.schedule(kTypingSettleMs, [self, period, typedAtMs] {
                if (self)
                    self->checkTyping(period, typedAtMs);
            });
            return;
        }
        DiagLog::write(QStringLiteral("  STILL LOCKED after typing — injection did not take"));
        // Otherwise a later unlock by hand would be shown as a success of this attempt.
        m_faceUnlockInProgress = false;
        setPhase(m_attemptsThisSession < kMaxAttemptsPerSession ? Phase::scanning : Phase::failed);
        endAttempt(period);
        return;
    }
    DiagLog::write(QStringLiteral("  UNLOCKED — success"));
    m_screenLocked = false;
    stopPolling();
    endAttempt(period);
    // Already clear when screenDidUnlock() came first, which keeps the animation from being
    // started twice.
    if (m_faceUnlockInProgress) {
        m_faceUnlockInProgress = false;
        DiagLog::write(QStringLiteral("  showing success animation"));
        playSuccess(SuccessBeat::scanning);
    }
}

// Each delayed step looks at the phase first: a lock during the animation can move it to scanning,
// and the steps then leave it alone instead of forcing idle.
void UnlockCoordinator::playSuccess(SuccessBeat from)
{
    setSuccessBeat(from);
    setPhase(Phase::success);
    const QPointer<UnlockCoordinator> self(this);
    auto finish = [self] {
        if (self && self->m_phase == Phase::success)
            self->setPhase(Phase::idle);
    };
    if (from == SuccessBeat::recognised) {
        m_successStep.schedule(kRecognisedBeatMs, finish);
        return;
    }
    m_successStep.schedule(kScanningBeatMs, [self, finish] {
        if (!self || self->m_phase != Phase::success)
            return;
        self->setSuccessBeat(SuccessBeat::recognised);
        self->m_successStep.schedule(kRecognisedBeatMs, finish);
    });
}

// Limited to idle so that a preview cannot replace the phase of a real attempt.
void UnlockCoordinator::previewSuccess()
{
    if (m_phase == Phase::idle)
        playSuccess(SuccessBeat::scanning);
}
