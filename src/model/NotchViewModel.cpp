/*
 * Decides what the notch shows and how large it is: closed, peeking with one live activity, or
 * opened. Controller events and pointer input lead to showActivity(), open() or close(), which
 * change the state through the setters, inside animate(), so that the matching animation is in
 * place while the change is made. Delayed steps wait in task slots, and a transition cancels those
 * that would undo it. The size and accessory methods at the end compute their answers from the
 * status, the activity, the settings and the controllers at each call.
 */
#include "model/NotchViewModel.h"

#include "core/Coordinates.h"
#include "core/Log.h"
#include "core/Publish.h"
#include "core/Scheduler.h"
#include "model/OnboardingFlow.h"
#include "platform/HapticEngine.h"
#include "platform/Platform.h"
#include "services/BatteryMonitor.h"
#include "services/CalendarController.h"
#include "services/CallController.h"
#include "services/CircleSearchController.h"
#include "services/MediaController.h"
#include "services/RemoteImageCache.h"
#include "services/Settings.h"
#include "services/SportsController.h"
#include "services/StocksController.h"
#include "services/TimerController.h"
#include "services/TrayController.h"
#include "services/UnlockCoordinator.h"
#include "services/WindowSnapController.h"

#include <QPointer>
#include <cmath>

namespace {

using Kind = LiveActivity::Kind;

// Animations of the state changes.
const NotchAnimation kPeekIn = NotchAnimation::springy(0.3, 0.86);
const NotchAnimation kClose = NotchAnimation::springy(0.28, 0.92);
const NotchAnimation kOpen = NotchAnimation::springy(0.32, 0.8);
const NotchAnimation kTakeover = NotchAnimation::easeInOut(0.2);

// How long a closed notch keeps its old activity, so that the content does not vanish while the
// shape still shrinks.
constexpr qint64 kCloseSettleMs = 250;
// The gap between the end of an artwork preview and the close of its peek; a preview that begins
// again within it keeps the peek.
constexpr qint64 kArtworkPreviewGraceMs = 150;
// How long after external power arrives the closed notch may show the charging battery pill.
constexpr qint64 kChargingGlimpseMs = 5000;

// Closed notch: the width each accessory adds.
constexpr qreal kUnlockGlyphsExtraPt = 84;
constexpr qreal kTimerPillExtraPt = 120;
constexpr qreal kSportsScoreExtraPt = 106;
constexpr qreal kCompactMediaExtraPt = 80;
constexpr qreal kBatteryPillExtraPt = 96;
constexpr qreal kStockTickerExtraPt = 232;

// Peeks.
constexpr qreal kWidePeekPt = 392;
constexpr qreal kSnapPickerWidthPt = 504;
constexpr qreal kSnapPickerExtraHeightPt = 92;
constexpr qreal kTourBodyPt = 176;
// Added on top of the widget picker grid's own height, while the other tour bodies are fixed
// heights.
constexpr qreal kTourWidgetsChromePt = 102;
constexpr qreal kTourPermissionsBodyPt = 309;
constexpr qreal kTourDoneBodyPt = 224;

// Opened panel.
constexpr qreal kOpenedMinimumWidthPt = 560;
constexpr qreal kCircleSearchExtraHeightPt = 412;
constexpr qreal kMusicTakeoverExtraHeightPt = 219;
constexpr qreal kDashboardExtraHeightPt = 300;
constexpr qreal kEmptyNookExtraHeightPt = 74;
// The range the stored nook height is held to, whatever the settings contain.
constexpr qreal kNookHeightMinPt = 110;
constexpr qreal kNookHeightMaxPt = 220;

// The shape adds the flared top corners to the content; hovering the closed notch grows it.
constexpr qreal kOpenedTopCornersPt = 28;
// Used for the closed notch and for peeks alike.
constexpr qreal kTopCornersPt = 14;
constexpr qreal kHoverGrowth = 1.09;

constexpr int kLowBatteryPercent = 20;
constexpr qreal kSnapCellSlopPt = 2;

// Seconds to scheduler milliseconds; callers pass finite, non-negative values, anything
// else ends at once rather than never (or overflowing).
qint64 toMs(double seconds)
{
    // NaN would pass the comparison with zero, so it needs the finite test of its own.
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    // Rounds to the nearest millisecond, so 0.3 s gives 300. The cap of 1e9 s gives 1e12 ms, which
    // fits qint64 easily.
    return qint64(std::llround(qMin(seconds, 1e9) * 1000));
}

} // namespace

NotchViewModel::NotchViewModel(const NotchGeometry &geometry, QObject *parent)
    : QObject(parent)
    , m_geometry(geometry)
    , m_media(MediaController::shared())
    , m_calendar(CalendarController::shared())
    , m_tray(TrayController::shared())
    , m_battery(BatteryMonitor::shared())
    , m_settings(Settings::shared())
    , m_sports(SportsController::shared())
    , m_stocks(StocksController::shared())
    , m_timer(TimerController::shared())
    , m_unlock(UnlockCoordinator::shared())
{
    // This can already show a peek for a ringing call, so all members must be initialised before
    // it runs. Nobody outside can be connected to this object yet, so an owner has to read the
    // state after construction instead of waiting for a signal.
    installControllerHooks();
    installChangeRelay();
    connect(&m_settings, &Settings::changed, this, [this] {
        // A section switched off in the settings takes its takeover with it; otherwise the panel
        // would go on showing a widget that is no longer enabled.
        if (m_nookTakeover && !m_settings.isEnabled(sectionOf(*m_nookTakeover)))
            closeTakeover();
    });
}

// Pending tasks live in this object's slots and end with it.
NotchViewModel::~NotchViewModel() = default;

template<class Fn> void NotchViewModel::animate(const NotchAnimation &animation, Fn &&changes)
{
    // The outer animation is put back afterwards, so calls can nest: a change made under kTakeover
    // inside a kClose block leaves kClose in place for the rest of that block. Work that changes()
    // puts off to a later turn no longer runs under this animation.
    const NotchAnimation outer = m_animation;
    m_animation = animation;
    changes();
    m_animation = outer;
}

void NotchViewModel::announce(const NotchAnimation &animation, const std::function<void()> &change)
{
    // For changes without a signal of their own. willChange goes out after the change here and
    // still inside the animation, so a directly connected listener finds both the new value and
    // the animation that goes with it.
    animate(animation, [&] {
        change();
        Q_EMIT willChange();
    });
}

void NotchViewModel::setStatus(NotchStatus status)
{
    publish(*this, m_status, status, &NotchViewModel::statusChanged);
    // Every close or peek ends a takeover, so the panel reopens on the widget row.
    if (status != NotchStatus::opened && m_nookTakeover)
        setNookTakeover(std::nullopt);
}

void NotchViewModel::setTab(NotchTab tab)
{
    publish(*this, m_tab, tab, &NotchViewModel::tabChanged);
}

void NotchViewModel::setActivity(const LiveActivity &activity)
{
    publish(*this, m_activity, activity, &NotchViewModel::activityChanged);
}

void NotchViewModel::setDropTarget(bool dropTarget)
{
    publish(*this, m_isDropTarget, dropTarget, &NotchViewModel::isDropTargetChanged);
}

void NotchViewModel::setHovering(bool hovering)
{
    // A hover open is for a pointer still there: leaving a peek that stays (a call, an update
    // offer) closes nothing, and the open would otherwise come with the pointer gone.
    if (!hovering)
        m_openTask.cancel();
    publish(*this, m_isHovering, hovering, &NotchViewModel::isHoveringChanged);
}

void NotchViewModel::setGestureProgress(qreal progress)
{
    publish(*this, m_gestureProgress, progress, &NotchViewModel::gestureProgressChanged);
}

void NotchViewModel::setSnapHighlight(const std::optional<SnapZoneRef> &highlight)
{
    publish(*this, m_snapHighlight, highlight, &NotchViewModel::snapHighlightChanged);
}

void NotchViewModel::setGeometry(const NotchGeometry &geometry)
{
    publish(*this, m_geometry, geometry, &NotchViewModel::geometryChanged);
}

void NotchViewModel::setArtworkPreview(bool preview)
{
    publish(*this, m_artworkPreview, preview, &NotchViewModel::artworkPreviewChanged);
}

void NotchViewModel::setShowsChargingGlimpse(bool shows)
{
    publish(*this, m_showsChargingGlimpse, shows, &NotchViewModel::showsChargingGlimpseChanged);
}

void NotchViewModel::setNookTakeover(const std::optional<Takeover> &takeover)
{
    publish(*this, m_nookTakeover, takeover, &NotchViewModel::nookTakeoverChanged);
}

// Controller events ----------------------------------------------------------------------

void NotchViewModel::installControllerHooks()
{
    // These three hooks are plain callbacks held by shared controllers, not connections that end
    // with this object, so each checks the pointer before it uses it.
    QPointer<NotchViewModel> weak(this);
    m_media.setOnTrackChange([weak] {
        if (weak && weak->m_settings.musicLiveActivity())
            weak->showActivity(LiveActivity::of(Kind::music), weak->m_settings.activityDuration());
    });
    m_tray.setOnItemsAdded([weak](int count) {
        if (weak && weak->m_settings.fileDropLiveActivity())
            weak->showActivity(LiveActivity::fileDrop(count), weak->m_settings.activityDuration());
    });
    m_battery.setOnPowerSourceChange([weak](bool onExternalPower) {
        if (weak)
            weak->onPowerSourceChange(onExternalPower);
    });

    // Subscriptions see the current value first, as a late panel must show a call that
    // already rings or an update already on offer.
    connect(&CallController::shared(), &CallController::changed, this, &NotchViewModel::onIncomingCallChange);
    // The connection reports later changes only; this call picks up what is already there.
    onIncomingCallChange();
    connect(&UpdateFlow::shared(), &UpdateFlow::stateChanged, this, &NotchViewModel::onUpdateStateChange);
    onUpdateStateChange();
}

void NotchViewModel::onPowerSourceChange(bool onExternalPower)
{
    // Plugging in again starts a full glimpse: power that arrives at 0 s, leaves at 2 s and
    // returns at 3 s ends its glimpse at 8 s. Without the cancel, the first task would end it at 5
    // s.
    m_chargingGlimpseTask.cancel();
    if (onExternalPower && m_settings.showBatteryIndicator()) {
        setShowsChargingGlimpse(true);
        m_chargingGlimpseTask.schedule(kChargingGlimpseMs, [this] { setShowsChargingGlimpse(false); });
    } else {
        setShowsChargingGlimpse(false);
    }
    // The battery peek has its own setting and also announces the loss of power, so it does not
    // depend on the glimpse above.
    if (m_settings.batteryLiveActivity())
        showActivity(LiveActivity::battery(m_battery.percentage(), onExternalPower), m_settings.activityDuration());
}

void NotchViewModel::onIncomingCallChange()
{
    const std::optional<IncomingCall> call = CallController::shared().incoming();
    // A repeated signal with the same call stops here, so it cannot bring back a peek that has
    // been closed meanwhile.
    if (m_lastIncomingCall && *m_lastIncomingCall == call)
        return;
    // Remembered before the setting is read: a call that came while call peeks were off is not
    // announced late when the same value is reported again.
    m_lastIncomingCall = call;
    if (!m_settings.callLiveActivity())
        return;
    if (call) {
        // A call that rings now outlasts the close its peek's button asked for the one before
        // (a second call behind an answered one).
        if (m_status == NotchStatus::peek && m_activity.kind == Kind::call)
            cancelCloseTask();
        // The zero is not a duration: a call peek is sticky, so showActivity() returns before it
        // would schedule the dismissal.
        showActivity(LiveActivity::of(Kind::call), 0);
    } else if (m_status == NotchStatus::peek && m_activity.kind == Kind::call)
        closeEndedPeek();
}

void NotchViewModel::onUpdateStateChange()
{
    const UpdateFlow::State state = UpdateFlow::shared().state();
    if (m_lastUpdateState && *m_lastUpdateState == state)
        return;
    m_lastUpdateState = state;
    // Idle means there is nothing left to offer, so an update peek still on screen goes at once;
    // other peeks stay as they are.
    if (state.kind == UpdateFlow::State::Kind::idle) {
        if (m_status == NotchStatus::peek && m_activity.kind == Kind::update)
            closeEndedPeek();
        return;
    }
    // This does nothing while the panel is open or a peek of higher priority is up. A state with
    // buttons gets another chance in showPeeksAwaitingAnswer() after the close.
    showActivity(LiveActivity::of(Kind::update), 0);
    // Shown once the Nook closes or the call peek over it ends, however long either stays.
    if (state.kind == UpdateFlow::State::Kind::failed
        && (m_status == NotchStatus::opened || (m_status == NotchStatus::peek && m_activity.kind == Kind::call)))
        UpdateFlow::shared().holdFailureUntilShown();
}

void NotchViewModel::installChangeRelay()
{
    // Gathers the controllers' changes into this object's willChange, so that a listener of the
    // view model need not know which controller a value came from. A controller whose values are
    // read here but which is not connected would leave listeners with an old picture.
    connect(&m_media, &MediaController::willChange, this, &NotchViewModel::relayChange);
    connect(&m_calendar, &CalendarController::willChange, this, &NotchViewModel::relayChange);
    connect(&m_tray, &TrayController::willChange, this, &NotchViewModel::relayChange);
    connect(&m_battery, &BatteryMonitor::willChange, this, &NotchViewModel::relayChange);
    connect(&m_settings, &Settings::willChange, this, &NotchViewModel::relayChange);
    connect(&CircleSearchController::shared(), &CircleSearchController::willChange, this, &NotchViewModel::relayChange);
    connect(&m_sports, &SportsController::willChange, this, &NotchViewModel::relayChange);
    connect(&m_stocks, &StocksController::willChange, this, &NotchViewModel::relayChange);
    connect(&m_timer, &TimerController::willChange, this, &NotchViewModel::relayChange);
    connect(&CallController::shared(), &CallController::changed, this, &NotchViewModel::relayChange);
    connect(&UpdateFlow::shared(), &UpdateFlow::willChange, this, &NotchViewModel::relayChange);
    connect(&m_unlock, &UnlockCoordinator::willChange, this, &NotchViewModel::relayChange);
    connect(&RemoteImageCache::shared(), &RemoteImageCache::willChange, this, &NotchViewModel::relayChange);
    connect(&OnboardingFlow::shared(), &OnboardingFlow::willChange, this, &NotchViewModel::relayChange);
}

// One turn later, when the controller's new value is in place; one signal per change.
void NotchViewModel::relayChange()
{
    // The task belongs to the shared scheduler and not to a slot of this object, so it can still
    // be waiting when the object is gone.
    QPointer<NotchViewModel> weak(this);
    Scheduler::shared().schedule(0, [weak] {
        if (weak)
            Q_EMIT weak->willChange();
    });
}

// Peeks and opening ----------------------------------------------------------------------

void NotchViewModel::showActivity(const LiveActivity &activity, double seconds)
{
    // The opened panel is never replaced by a peek; what still needs an answer is shown again
    // after it closes.
    if (m_status == NotchStatus::opened)
        return;
    // While the tour runs it owns the peek, and only its own two kinds get through.
    if (OnboardingFlow::shared().isRunning() && activity.kind != Kind::hello && activity.kind != Kind::tutorial)
        return;
    // Equal priority passes: a second music peek replaces the first and starts its time anew. Only
    // a strictly lower one is dropped, and it is not queued.
    if (m_status == NotchStatus::peek && activity.priority() < m_activity.priority())
        return;

    // Otherwise the timer of the peek being replaced would end the new one early: with a 3 s peek
    // at 0 s and another at 2 s, the second would go after 1 s.
    m_peekDismissTask.cancel();
    animate(kPeekIn, [&] {
        setActivity(activity);
        setStatus(NotchStatus::peek);
    });
    syncProgressNeed();

    // Sticky peeks end through a close, and a peek held by an artwork preview ends through
    // endArtworkPreview(), so neither gets a timer.
    if (activity.isSticky() || m_artworkPreview)
        return;
    // The peek's time rule, as a program test reads it: a busy machine stretches what a test
    // could measure from outside.
    const qint64 durationMs = toMs(seconds);
    Log::trace(QStringLiteral("the %1 peek shows for %2 ms").arg(toString(activity.kind)).arg(durationMs));
    m_peekDismissTask.schedule(durationMs, [this, durationMs] {
        // close() does not cancel this task, so it can find the notch closed already and must then
        // leave the tour and the activity alone.
        if (m_status != NotchStatus::peek)
            return;
        Log::trace(QStringLiteral("the %1 peek ends after its %2 ms").arg(toString(m_activity.kind)).arg(durationMs));
        suspendOnboarding();
        // The activity is cleared together with the status here, without the settle wait that
        // closeNow() uses.
        animate(kClose, [this] {
            setStatus(NotchStatus::closed);
            setActivity(LiveActivity::none());
        });
        syncProgressNeed();
    });
}

void NotchViewModel::open(std::optional<NotchTab> tab, bool resumingOnboarding)
{
    OnboardingFlow &onboarding = OnboardingFlow::shared();
    // The running tour lives in a peek, and opening the panel would replace it.
    if (onboarding.isRunning())
        return;
    // When the suspended tour takes over again, the panel itself stays as it is.
    if (resumingOnboarding && onboarding.resume(*this))
        return;

    // Any of the three waiting tasks could act on the panel just opened: a late hover open, a
    // close asked for before, or the end of the peek it grew from.
    m_openTask.cancel();
    cancelCloseTask();
    m_peekDismissTask.cancel();
    // Set before the check for an open panel, so that a call with a tab also switches a panel that
    // is already open.
    if (tab)
        setTab(*tab);
    if (m_status == NotchStatus::opened)
        return;

    // The opened panel carries no activity, so the peek it grew from is forgotten here; closeNow()
    // later looks for calls and updates that still wait.
    animate(kOpen, [this] {
        setActivity(LiveActivity::none());
        setStatus(NotchStatus::opened);
    });
    syncProgressNeed();
    Log::trace(QStringLiteral("opened (%1)").arg(toString(m_tab)));
    if (m_settings.hapticFeedback())
        playLevelChangeHaptic();
}

void NotchViewModel::close(double delaySeconds)
{
    if (m_status == NotchStatus::peek && m_activity.kind == Kind::update) {
        // Closing an update offer counts as dismissing it.
        if (UpdateFlow::shared().state().awaitsAnswer())
            UpdateFlow::shared().answer(UpdateFlow::Choice::dismiss);
    }
    suspendOnboarding();
    // An explicit close wins over a hover open that has not run yet.
    m_openTask.cancel();
    // Runs before the early return on purpose: if it cuts a settle wait short, the old activity is
    // still cleared on the next turn.
    cancelCloseTask();
    // A closed notch can still be marked as a drop target, and closeNow() is what clears that
    // mark.
    if (m_status == NotchStatus::closed && !m_isDropTarget)
        return;
    // Even a delay of 0 goes through the task slot, so a hover or open() that comes first can
    // still cancel the close.
    m_closeTask.schedule(toMs(delaySeconds), [this] { closeNow(); });
}

void NotchViewModel::closeEndedPeek()
{
    // At once: a close left for a later turn is cancelled by a hover that arrives meanwhile,
    // and the peek, sticky by its kind, would then stay with nothing to show.
    m_openTask.cancel();
    cancelCloseTask();
    closeNow();
}

void NotchViewModel::closeNow()
{
    // Both flags are read before the status changes below and are carried into the settle step,
    // where the old status can no longer be seen.
    const bool wasOpened = m_status == NotchStatus::opened;
    // A call peek may have pushed an update aside; a call it closed unanswered stays closed.
    const bool wasCall = m_status == NotchStatus::peek && m_activity.kind == Kind::call;
    animate(kClose, [this] {
        setStatus(NotchStatus::closed);
        setDropTarget(false);
    });
    syncProgressNeed();
    Log::trace(QStringLiteral("closed"));
    // The peek's content stays while the shape shrinks; it goes once the close has settled.
    m_closeSettling = true;
    // The slot that held the close now holds the settle wait; m_closeSettling tells the two apart
    // for cancelCloseTask().
    m_closeTask.schedule(kCloseSettleMs, [this, wasOpened, wasCall] {
        m_closeSettling = false;
        settleAfterClose();
        // A call or an update that came while the panel was open, or an update that came or
        // stood while a call rang, still waits for its answer.
        if (wasOpened || wasCall)
            showPeeksAwaitingAnswer(wasOpened);
    });
}

void NotchViewModel::showPeeksAwaitingAnswer(bool includingCall)
{
    // showActivity() does not cancel the settle wait, so a new peek may have arrived during it;
    // that peek is left alone.
    if (m_status != NotchStatus::closed)
        return;
    // The call is tried first. The update below then takes its place only if its priority is not
    // lower.
    if (includingCall && CallController::shared().awaitsAnswer() && m_settings.callLiveActivity())
        showActivity(LiveActivity::of(Kind::call), 0);
    if (UpdateFlow::shared().state().hasButtons()) {
        showActivity(LiveActivity::of(Kind::update), 0);
        // A failure held back by onUpdateStateChange() counts as shown only when its peek is
        // really up, not when a call or the tour kept it away.
        if (m_status == NotchStatus::peek && m_activity.kind == Kind::update)
            UpdateFlow::shared().failureShown();
    }
    if (m_status == NotchStatus::peek)
        Log::trace(QStringLiteral("the %1 peek is back: it waits for an answer").arg(toString(m_activity.kind)));
}

void NotchViewModel::settleAfterClose()
{
    // If a peek or the opened panel came during the wait, the activity belongs to that newer state
    // and must stay.
    if (m_status == NotchStatus::closed)
        setActivity(LiveActivity::none());
}

void NotchViewModel::cancelCloseTask()
{
    // True only during the settle wait. A close that has not begun yet uses the same slot but has
    // no last step to make up for.
    const bool cutSettleShort = m_closeSettling && m_closeTask.isPending();
    m_closeTask.cancel();
    m_closeSettling = false;
    if (!cutSettleShort)
        return;
    // A cancelled settle wait ends early, but its last step still runs (on the next turn).
    QPointer<NotchViewModel> weak(this);
    // By the next turn the caller has finished its own transition: after open() the status is
    // opened, so settleAfterClose() changes nothing, while a notch that stayed closed loses its
    // old activity.
    Scheduler::shared().schedule(0, [weak] {
        if (weak)
            weak->settleAfterClose();
    });
}

void NotchViewModel::openAfterHoverDelay()
{
    if (m_status == NotchStatus::opened) {
        // Back over the panel before the close for leaving it ran: it stays open.
        cancelCloseTask();
        return;
    }
    // During an artwork preview the pointer rests on the peek in order to see it, so resting there
    // must not open the panel.
    if (!m_settings.openOnHover() || m_artworkPreview)
        return;
    cancelCloseTask();
    // A delay of 0.25 s gives 250 ms. setHovering(false) cancels this slot, so the open does not
    // outlive the pointer's stay.
    m_openTask.schedule(toMs(m_settings.hoverDelay()), [this] {
        // Asked when the delay is over: the peek may have become one while the pointer rested.
        if (peekAwaitsAnswer()) {
            Log::trace(
                QStringLiteral("hover keeps the %1 peek: it waits for an answer").arg(toString(m_activity.kind)));
            return;
        }
        // With false, a resting pointer opens the panel itself and does not resume a suspended
        // tour.
        open(std::nullopt, false);
    });
}

void NotchViewModel::beginArtworkPreview()
{
    // Coming back within the grace time must stop the close that endArtworkPreview() has
    // scheduled.
    m_artworkPreviewEndTask.cancel();
    if (m_status == NotchStatus::opened)
        return;
    // A music peek that is already up is kept and merely loses its timer. A peek of another kind
    // is not interrupted.
    if (m_status == NotchStatus::peek) {
        if (m_activity.kind != Kind::music)
            return;
        m_peekDismissTask.cancel();
    } else {
        // Without a track there is no artwork to preview.
        if (!m_media.track())
            return;
        m_peekDismissTask.cancel();
        // Set directly, as showActivity() would schedule a dismissal: m_artworkPreview is not yet
        // set at this point.
        animate(kPeekIn, [this] {
            setActivity(LiveActivity::of(Kind::music));
            setStatus(NotchStatus::peek);
        });
        syncProgressNeed();
    }
    setArtworkPreview(true);
    // Resting on the artwork does not open the panel.
    m_openTask.cancel();
}

void NotchViewModel::endArtworkPreview()
{
    if (!m_artworkPreview)
        return;
    setArtworkPreview(false);
    m_artworkPreviewEndTask.schedule(kArtworkPreviewGraceMs, [this] {
        // Checked again after the grace time, since the panel may have opened or another kind of
        // peek may have replaced the music by then.
        if (m_artworkPreview || m_status != NotchStatus::peek || m_activity.kind != Kind::music)
            return;
        animate(kClose, [this] {
            setStatus(NotchStatus::closed);
            setActivity(LiveActivity::none());
        });
        syncProgressNeed();
    });
}

bool NotchViewModel::hasStickyPeek() const
{
    // Goes by the kind of activity alone, whether or not an answer is still due;
    // peekAwaitsAnswer() is the narrower question.
    return m_status == NotchStatus::peek && m_activity.isSticky();
}

bool NotchViewModel::peekAwaitsAnswer() const
{
    if (m_status != NotchStatus::peek)
        return false;
    // A call peek counts only while the call still waits. Once that is over, a resting pointer can
    // open the panel from the peek.
    if (m_activity.kind == Kind::call)
        return CallController::shared().awaitsAnswer();
    return m_activity.kind == Kind::update && UpdateFlow::shared().state().hasButtons();
}

void NotchViewModel::dismissPeekForTesting()
{
    m_peekDismissTask.cancel();
    if (m_status != NotchStatus::peek)
        return;
    // Ends the peek in one go, with neither an animation nor a settle wait, so the new state can
    // be read right after the call.
    suspendOnboarding();
    setStatus(NotchStatus::closed);
    setActivity(LiveActivity::none());
}

void NotchViewModel::suspendOnboarding()
{
    OnboardingFlow &onboarding = OnboardingFlow::shared();
    // open() refuses to act while the tour is marked as running, so every close has to take that
    // mark away. A later open() may resume the tour.
    if (onboarding.isRunning())
        onboarding.setRunning(false);
}

// The playing position only ticks while the panel shows something.
void NotchViewModel::syncProgressNeed()
{
    const bool needed = m_status == NotchStatus::opened || m_status == NotchStatus::peek;
    // Peek to opened and back changes nothing here, so the controller hears of real changes only.
    if (needed == m_media.needsProgress())
        return;
    m_media.setNeedsProgress(needed);
    // The position has not ticked while the notch was closed, so it is read at once instead of
    // showing an old value until the next tick.
    if (needed)
        m_media.refreshPosition();
}

void NotchViewModel::playLevelChangeHaptic()
{
    Platform::shared().get<HapticEngine>().performLevelChange();
}

// Takeovers ------------------------------------------------------------------------------

void NotchViewModel::openTakeover(Takeover takeover)
{
    // A takeover exists only inside the opened panel; setStatus() drops it when the panel is left.
    if (m_status != NotchStatus::opened)
        return;
    animate(kTakeover, [&] { setNookTakeover(takeover); });
}

void NotchViewModel::closeTakeover()
{
    animate(kTakeover, [this] { setNookTakeover(std::nullopt); });
}

NookSection NotchViewModel::sectionOf(Takeover takeover)
{
    switch (takeover) {
    case Takeover::sports:
        return NookSection::sports;
    case Takeover::stocks:
        return NookSection::stocks;
    case Takeover::weather:
        return NookSection::weather;
    case Takeover::music:
        break;
    }
    return NookSection::music;
}

// Window snapping ------------------------------------------------------------------------

std::optional<SnapZoneRef> NotchViewModel::snapZone(const QPointF &point) const
{
    // Grown cells of neighbours can overlap: a cell that holds the point itself wins, then
    // the first in picker order.
    std::optional<SnapZoneRef> nearby;
    for (SnapTemplate layout : allSnapTemplates()) {
        for (const SnapZone &zone : snapZones(layout)) {
            const SnapZoneRef ref {layout, zone};
            const auto it = m_snapZoneFrames.constFind(ref);
            // A zone whose frame has not been recorded cannot be hit.
            if (it == m_snapZoneFrames.constEnd())
                continue;
            if (Coordinates::holds(*it, point))
                return ref;
            // Closes the small gaps between cells. If one cell ends at x = 140 and the next begins
            // at 143, they grow to 142 and 141, and a point at 141.5 lies in both.
            const QRectF grown = it->adjusted(-kSnapCellSlopPt, -kSnapCellSlopPt, kSnapCellSlopPt, kSnapCellSlopPt);
            // Keeps the first near match but goes on searching, as a later cell may hold the point
            // itself and then wins.
            if (!nearby && Coordinates::holds(grown, point))
                nearby = ref;
        }
    }
    return nearby;
}

void NotchViewModel::endWindowSnap(bool commit)
{
    // The zone is turned into a frame within the visible screen area, so without a highlight or
    // with an empty area there is nothing to snap to, and the picker just closes.
    if (commit && m_snapHighlight && !m_screenVisibleFrame.isEmpty()) {
        const QRectF frame = m_snapHighlight->zone.frame(m_screenVisibleFrame, m_settings.snapGap());
        QPointer<NotchViewModel> weak(this);
        // The result comes through a callback, which may run after this object is gone; the haptic
        // confirms a window that really moved.
        WindowSnapController::shared().snapCurrentWindow(frame, [weak](bool moved) {
            if (moved && weak && weak->m_settings.hapticFeedback())
                weak->playLevelChangeHaptic();
        });
    }
    m_peekDismissTask.cancel();
    // The snap above does not depend on the picker still being up; the closing steps below do.
    if (m_status != NotchStatus::peek || m_activity.kind != Kind::windowSnap)
        return;
    animate(kClose, [this] {
        setStatus(NotchStatus::closed);
        setSnapHighlight(std::nullopt);
    });
    syncProgressNeed();
    Log::trace(QStringLiteral("closed"));
    QPointer<NotchViewModel> weak(this);
    // This settle wait is outside m_closeTask, so cancelCloseTask() does not end it. It relies on
    // settleAfterClose() to leave a newer peek or panel untouched.
    Scheduler::shared().schedule(kCloseSettleMs, [weak] {
        if (weak)
            weak->settleAfterClose();
    });
}

// Sizes ----------------------------------------------------------------------------------

QSizeF NotchViewModel::contentSize(NotchStatus status) const
{
    const qreal w = m_geometry.notchWidth;
    const qreal h = m_geometry.notchHeight;
    switch (status) {
    case NotchStatus::closed: {
        // The first accessory that applies sets the width; they never add up. On a notch 200 wide
        // and 32 high, playing music gives 280 by 32, and a timer pill shown as well would make it
        // 320 instead.
        qreal extra = 0;
        if (m_unlock.phase() == UnlockCoordinator::Phase::success)
            extra = kUnlockGlyphsExtraPt;
        else if (showsTimerPill())
            extra = kTimerPillExtraPt;
        else if (showsSportsScore())
            extra = kSportsScoreExtraPt;
        else if (showsCompactAccessories())
            extra = kCompactMediaExtraPt;
        else if (showsBatteryPill())
            extra = kBatteryPillExtraPt;
        else if (showsStockTicker())
            extra = kStockTickerExtraPt;
        return QSizeF(w + extra, h);
    }
    case NotchStatus::peek:
        // Most kinds grow with the notch: for 200 by 32, a music peek is 432 by 76. The update,
        // tour and snap picker peeks have a fixed width and take only their height from the notch.
        switch (m_activity.kind) {
        case Kind::volume:
            return QSizeF(w + 232, h + 4);
        case Kind::fileDrop:
            return QSizeF(w + 160, h + 30);
        case Kind::battery:
            return QSizeF(w + 150, h + 4);
        case Kind::none:
            return QSizeF(w, h);
        case Kind::music:
            return QSizeF(w + 232, h + 44);
        case Kind::call:
            return QSizeF(w + 312, h + 48);
        case Kind::update:
            return QSizeF(kWidePeekPt, h + UpdateFlow::peekBodyHeight(UpdateFlow::shared().state()));
        case Kind::hello:
        case Kind::tutorial:
            // Both tour kinds are sized by the current step, so a step with a taller body needs a
            // case here.
            switch (OnboardingFlow::shared().step().kind) {
            case OnboardingFlow::Step::Kind::widgets:
                return QSizeF(kWidePeekPt, h + OnboardingFlow::widgetPickerGridHeight() + kTourWidgetsChromePt);
            case OnboardingFlow::Step::Kind::permissions:
                return QSizeF(kWidePeekPt, h + kTourPermissionsBodyPt);
            case OnboardingFlow::Step::Kind::done:
                return QSizeF(kWidePeekPt, h + kTourDoneBodyPt);
            default:
                return QSizeF(kWidePeekPt, h + kTourBodyPt);
            }
        case Kind::windowSnap:
            return QSizeF(kSnapPickerWidthPt, h + kSnapPickerExtraHeightPt);
        }
        return QSizeF(w, h);
    case NotchStatus::opened: {
        // Aims for the fixed minimum width but gives way on a narrow screen, down to the notch
        // plus its minimum extra. If that sum is 400, a screen that leaves 1000 gives 560, one
        // that leaves 500 gives 500, and one that leaves 300 gives 400.
        const qreal wideWidth = qMin(qMax(w + NookRow::kMinimumExtraWidthPt, kOpenedMinimumWidthPt),
            qMax(w + NookRow::kMinimumExtraWidthPt, m_screenWidth - NookRow::kScreenMarginPt));
        // Circle search comes before a takeover, and both are limited to the nook tab: the tray
        // keeps its own size even while one of them is active.
        if (m_tab == NotchTab::nook && isCircleSearchActive())
            return QSizeF(wideWidth, h + kCircleSearchExtraHeightPt);
        if (m_tab == NotchTab::nook && m_nookTakeover) {
            const qreal extra
                = *m_nookTakeover == Takeover::music ? kMusicTakeoverExtraHeightPt : kDashboardExtraHeightPt;
            // On a screen too low for it (2x on 1024x600 leaves 300 pt), the dashboard fits
            // what there is: its chart, panel or free space gives way.
            return QSizeF(wideWidth, qMax(h, qMin(h + extra, m_screenHeight - kDashboardScreenGapPt)));
        }
        if (m_tab == NotchTab::tray || !visibleSections().isEmpty()) {
            // A stored 300 becomes 220 and a stored 50 becomes 110.
            const double stored = m_settings.nookHeight();
            // Not a number reads as the minimum.
            const qreal nook
                = std::isnan(stored) ? kNookHeightMinPt : qBound(kNookHeightMinPt, stored, kNookHeightMaxPt);
            return QSizeF(qMax(openedNookWidth(), kOpenedMinimumWidthPt), h + nook);
        }
        // All widgets are switched off, so the nook shrinks to a short panel.
        return QSizeF(w + NookRow::kMinimumExtraWidthPt, h + kEmptyNookExtraHeightPt);
    }
    }
    return QSizeF(w, h);
}

QSizeF NotchViewModel::shapeSize() const
{
    QSizeF size = contentSize(m_status);
    // The corners are added before the hover growth. A closed notch of 200 by 32 becomes 214 wide,
    // and hovering makes it 233 by 35 after rounding to whole points.
    size.rwidth() += m_status == NotchStatus::opened ? kOpenedTopCornersPt : kTopCornersPt;
    if (m_status == NotchStatus::closed && m_isHovering) {
        size.setWidth(std::round(size.width() * kHoverGrowth));
        size.setHeight(std::round(size.height() * kHoverGrowth));
    }
    return size;
}

qreal NotchViewModel::bottomCornerRadius() const
{
    switch (m_status) {
    case NotchStatus::closed:
        return m_isHovering ? 11 * 1.5 : 11;
    case NotchStatus::peek:
        return 16;
    case NotchStatus::opened:
        return 22;
    }
    return 11;
}

double NotchViewModel::shadowOpacity() const
{
    // A peek casts no shadow. shadowRadius() and shadowOffset() make the same choice of states, so
    // the three have to change together.
    if (m_status == NotchStatus::opened)
        return 0.5;
    return m_status == NotchStatus::closed && m_isHovering ? 0.38 : 0;
}

qreal NotchViewModel::shadowRadius() const
{
    if (m_status == NotchStatus::opened)
        return 18;
    return m_status == NotchStatus::closed && m_isHovering ? 13 : 0;
}

qreal NotchViewModel::shadowOffset() const
{
    if (m_status == NotchStatus::opened)
        return 8;
    return m_status == NotchStatus::closed && m_isHovering ? 6 : 0;
}

// Closed-notch accessories ---------------------------------------------------------------

bool NotchViewModel::showsTimerPill() const
{
    // Covers a running timer, a paused one with time left, and one at zero while its finish is
    // being announced. A total of 0 means no timer is set.
    return m_settings.showTimer() && m_settings.timerLiveActivity() && m_timer.total() > 0
        && (m_timer.isRunning() || m_timer.remaining() > 0 || m_timer.isAnnouncingFinish());
}

bool NotchViewModel::showsSportsScore() const
{
    // Each accessory rules out those ahead of it, so a score gives way to the timer, and music to
    // both.
    return !showsTimerPill() && m_settings.showSports() && m_settings.sportsLiveActivity()
        && m_sports.closedNotchGame().has_value();
}

bool NotchViewModel::showsCompactAccessories() const
{
    return !showsTimerPill() && !showsSportsScore() && m_settings.musicLiveActivity() && m_media.isPlaying()
        && m_media.track().has_value();
}

bool NotchViewModel::showsBatteryPill() const
{
    // A stale reading (the power source left) is no news to show.
    if (!m_settings.showBatteryIndicator() || !m_battery.isPresent() || !m_battery.isAvailable()
        || showsCompactAccessories() || showsSportsScore())
        return false;
    // A low battery shows for as long as it stays low; charging shows only during the glimpse
    // after power arrives.
    return isBatteryLow() || (m_battery.isCharging() && m_showsChargingGlimpse);
}

bool NotchViewModel::isBatteryLow() const
{
    // The limit counts as low, so 20 percent on battery does and 21 does not. A plugged-in battery
    // is not low at any level.
    return !m_battery.isPluggedIn() && m_battery.percentage() <= kLowBatteryPercent;
}

bool NotchViewModel::showsStockTicker() const
{
    // Last in line: the ticker appears when no score, music or battery pill claims the space.
    return m_settings.showStocks() && m_settings.stocksLiveActivity() && m_stocks.tickerQuote().has_value()
        && !showsSportsScore() && !showsCompactAccessories() && !showsBatteryPill();
}

NotchViewModel::TimerPillTint NotchViewModel::timerPillTint() const
{
    // Zero is tested first, so a finished timer is overdue whether or not it still counts as
    // running.
    if (m_timer.remaining() == 0)
        return TimerPillTint::overdue;
    return m_timer.isRunning() ? TimerPillTint::running : TimerPillTint::paused;
}

NotchViewModel::BatteryTint NotchViewModel::batteryTint() const
{
    // Charging comes first. A battery that is plugged in but not charging reads as normal even at
    // 10 percent, since isBatteryLow() requires it to be unplugged.
    if (m_battery.isCharging())
        return BatteryTint::charging;
    if (isBatteryLow())
        return BatteryTint::low;
    return BatteryTint::normal;
}

bool NotchViewModel::isCircleSearchActive() const
{
    using State = CircleSearchController::State::Kind;
    const State state = CircleSearchController::shared().state().kind;
    // Capturing does not count, so the panel does not take the search size until that phase is
    // over.
    return state != State::idle && state != State::capturing;
}

QList<NookSection> NotchViewModel::visibleSections() const
{
    // When set, this list replaces the settings, and every width computed below follows it too.
    if (m_sectionsForRendering)
        return *m_sectionsForRendering;
    QList<NookSection> sections;
    // The stored order decides the sequence, and disabled sections drop out without disturbing the
    // rest.
    for (NookSection section : NookSection::arrangement(m_settings.widgetOrder())) {
        if (m_settings.isEnabled(section))
            sections << section;
    }
    return sections;
}

QList<qreal> NotchViewModel::visibleSectionWidths() const
{
    QList<qreal> widths;
    // Unscaled widths in the order of visibleSections(), so an index means the same section in
    // both lists.
    for (NookSection section : visibleSections())
        widths << m_settings.cells(section) * NookRow::kCellWidthPt;
    return widths;
}

qreal NotchViewModel::nookWidthScale() const
{
    // Takes the same three inputs as openedNookWidth(), so that the scale of the widgets and the
    // width of the panel fit each other.
    return NookRow::scale(visibleSectionWidths(), m_geometry.notchWidth, m_screenWidth);
}

qreal NotchViewModel::openedNookWidth() const
{
    return NookRow::width(visibleSectionWidths(), m_geometry.notchWidth, m_screenWidth);
}
