// Face unlock: while the screen is locked and face unlock is configured, it looks for the
// enrolled user at the camera every 3.5 s and, when the face matches and is alive, types the
// stored login password into the lock screen. Its phase drives the closed notch's glyphs and
// success animation; every step goes to the unlock log. Main thread only.
#pragma once

#include "core/SharedInstance.h"
#include "core/TaskSlot.h"
#include "services/FaceCheck.h"

#include <QObject>
#include <limits>
#include <memory>
#include <optional>

class UnlockCoordinator : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UnlockCoordinator)

public:
    enum class Phase { idle, scanning, recognised, unlocking, success, failed, spoofed };
    enum class SuccessBeat { scanning, recognised };

    static constexpr int kMaxAttemptsPerSession = 3;
    // Looks of one lock period that saw a face and did not unlock before face unlock stands
    // down until the password is typed: someone holding photos gets a few tries, not a poll
    // every 3.5 s for as long as the screen stays locked.
    static constexpr int kMostRefusedLooks = 5;
    static constexpr auto kStandsDown
        = "face unlock stands down until the password is typed: 5 looks saw a face and did not unlock";
    // Looks that saw the face but could not be judged (too short, read too slowly) are no tries;
    // a lock whose looks have been only such for this long stands down as well, so they cannot
    // keep the camera on for the whole lock.
    static constexpr qint64 kMostUnjudgedMs = 120000;
    static constexpr auto kStandsDownUnjudged = "face unlock stands down until the password is typed: for 2 minutes "
                                                "no look that saw a face could be judged";
    static constexpr qint64 kPollIntervalMs = 3500;
    static constexpr qint64 kRefusedFacePauseMs = 1000;
    static constexpr qint64 kSubmissionPauseMs = 4000;
    static constexpr qint64 kWakeWaitMs = 600;
    static constexpr qint64 kTypingSettleMs = 1400;
    // Typed means the lock screen answered: it is asked again every kTypingSettleMs until it
    // has let the session go or this long has passed (i3lock on a busy machine took more than
    // 2.4 s to check a password). A typing that never took counts against the submissions,
    // never as a refused look.
    static constexpr qint64 kLockerAnswerMs = 12000;
    static constexpr qint64 kScanningBeatMs = 1000;
    static constexpr qint64 kRecognisedBeatMs = 2200;
    // An X11 lock screen holds the display, and a window above it would be a way around it.
    static constexpr auto kLockScreenNotchUnavailable
        = "lock-screen notch: not available on this system (the lock screen holds the display)";

    static UnlockCoordinator &shared() { return SharedInstance<UnlockCoordinator>::get(); }
    static void resetSharedForTesting() { SharedInstance<UnlockCoordinator>::resetForTesting(); }

    // Whether the session is locked now, asked of the system.
    static bool screenIsLocked();

    // Once, at launch, after the vaults were created: listens to the session's lock events.
    void start();

    Phase phase() const { return m_phase; }
    // The render harness sets phases and beats directly.
    void setPhase(Phase phase);
    SuccessBeat successBeat() const { return m_successBeat; }
    void setSuccessBeat(SuccessBeat beat);

    // Plays the success animation from the scanning beat, only while idle (debug channel).
    void previewSuccess();

    int attemptsThisSession() const { return m_attemptsThisSession; }
    int refusedLooks() const { return m_refusedLooks; }
    bool isPolling() const { return m_poll.isPending(); }

Q_SIGNALS:
    void willChange();
    void phaseChanged();
    void successBeatChanged();

private:
    friend class SharedInstance<UnlockCoordinator>;
    UnlockCoordinator();

    // One password read out of the store, wiped when the attempt lets go of it.
    struct Secret;
    using SecretPtr = std::shared_ptr<Secret>;

    void screenDidLock();
    void vaultsLoaded();
    void screenDidUnlock();
    void didWake();
    bool isConfigured() const;
    void beginPolling();
    void stopPolling();
    void attemptUnlock(const QString &reason);
    void examine(quint64 period, const FaceCheck::Readings &readings);
    void submit(quint64 period, SecretPtr password);
    void typePassword(quint64 period, SecretPtr password);
    void checkTyping(quint64 period, qint64 typedAtMs);
    // Typing refused; no further attempt in this lock period.
    void refuseTyping(const char *why);
    void pace();
    // The one way a look that did not unlock ends: the next look waits, the look counts against
    // the budget as it was judged, and the attempt is over.
    enum class LookEnd {
        noFace, // nothing to judge: no try
        refused, // saw a face and did not unlock: a try
        unjudged, // saw the face and could not judge it: no try, but counted against the time
    };
    void endLook(quint64 period, LookEnd how);
    // A look that saw a face and did not unlock; the last of the budget stands face unlock down.
    void refusedLook();
    // A look that saw the face and could not be judged: no try, but counted against the time.
    void unjudgedLook();
    void standDown(const char *why);
    void playSuccess(SuccessBeat from);
    // An attempt belongs to the lock period it began in; a later one makes it stale.
    bool isCurrent(quint64 period) const { return period == m_lockPeriod; }
    void endAttempt(quint64 period);

    Phase m_phase = Phase::idle;
    SuccessBeat m_successBeat = SuccessBeat::scanning;
    bool m_started = false;
    bool m_screenLocked = false;
    bool m_running = false;
    // A lock stood down because the vaults had not loaded yet.
    bool m_waitingForVaults = false;
    int m_attemptsThisSession = 0;
    int m_refusedLooks = 0;
    // Since when this lock's looks that saw a face were all unjudged; none after a judged one.
    std::optional<qint64> m_unjudgedSinceMs;
    qint64 m_attemptStartedMs = 0;
    // Why face unlock stood down for this lock period; null while it has not.
    const char *m_stoodDown = nullptr;
    qint64 m_nextAttemptAllowedMs = std::numeric_limits<qint64>::min();
    bool m_faceUnlockInProgress = false;
    quint64 m_lockPeriod = 0;
    // The last look of this lock period when it matched: a blink there counts for the next.
    FaceCheck::Readings m_earlierMatch;
    TaskSlot m_poll;
    TaskSlot m_attemptStep;
    TaskSlot m_successStep;
};

QString toString(UnlockCoordinator::Phase phase);
