// The observable state of one notch panel: closed, peeking or opened, what a peek shows and
// for how long, the tab and takeover of the opened panel, the window-snap picker's state, and
// every size the views draw. Views only read it; the window, the application and the widgets
// change it through the operations below. Main thread only.
#pragma once

#include "core/NookSection.h"
#include "core/NotchGeometry.h"
#include "core/NotchTypes.h"
#include "core/SnapLayouts.h"
#include "core/TaskSlot.h"
#include "model/UpdateFlow.h"
#include "platform/CallService.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>

class BatteryMonitor;
class CalendarController;
class MediaController;
class Settings;
class SportsController;
class StocksController;
class TimerController;
class TrayController;
class UnlockCoordinator;

class NotchViewModel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotchViewModel)

public:
    // The dashboard that fills the opened panel instead of the widget row.
    enum class Takeover { sports, stocks, weather, music };

    // Until the window is first placed.
    static constexpr qreal kDefaultScreenWidthPt = 1440;
    static constexpr qreal kDefaultScreenHeightPt = 900;
    // A dashboard leaves at least this much of the screen below it, so the pointer can leave it.
    static constexpr qreal kDashboardScreenGapPt = 16;

    // Which colour the closed notch's pills take; the views map them to the palette.
    enum class TimerPillTint { overdue, running, paused };
    enum class BatteryTint { charging, low, normal };

    // Takes the shared controllers and installs the peek hooks and the change relay. The hooks
    // are single slots: the panel built last gets the music, file-drop and battery peeks.
    explicit NotchViewModel(const NotchGeometry &geometry, QObject *parent = nullptr);
    ~NotchViewModel() override;

    // Published state. Setting the status to anything but opened ends a takeover.
    NotchStatus status() const { return m_status; }
    void setStatus(NotchStatus status);
    NotchTab tab() const { return m_tab; }
    void setTab(NotchTab tab);
    const LiveActivity &activity() const { return m_activity; }
    void setActivity(const LiveActivity &activity);
    // A file drag is over the notch.
    bool isDropTarget() const { return m_isDropTarget; }
    void setDropTarget(bool dropTarget);
    // The pointer is over the notch shape.
    bool isHovering() const { return m_isHovering; }
    void setHovering(bool hovering);
    // Progress of a downward pull, 0…1.
    qreal gestureProgress() const { return m_gestureProgress; }
    void setGestureProgress(qreal progress);
    const std::optional<SnapZoneRef> &snapHighlight() const { return m_snapHighlight; }
    void setSnapHighlight(const std::optional<SnapZoneRef> &highlight);
    const NotchGeometry &geometry() const { return m_geometry; }
    void setGeometry(const NotchGeometry &geometry);
    // The music peek is held up while the pointer rests on the closed notch's artwork.
    bool artworkPreview() const { return m_artworkPreview; }
    // True for a few seconds after the power adapter is plugged in.
    bool showsChargingGlimpse() const { return m_showsChargingGlimpse; }
    // The render harness shows the glimpse without a change of power source.
    void setChargingGlimpseForRendering(bool shows) { setShowsChargingGlimpse(shows); }
    const std::optional<Takeover> &nookTakeover() const { return m_nookTakeover; }

    // Not published.
    // Each picker cell's frame, in the space the snap picker reports it in.
    const QHash<SnapZoneRef, QRectF> &snapZoneFrames() const { return m_snapZoneFrames; }
    void setSnapZoneFrames(const QHash<SnapZoneRef, QRectF> &frames) { m_snapZoneFrames = frames; }
    // The screen's visible frame (bottom-left, y-up global space); empty until placed.
    const QRectF &screenVisibleFrame() const { return m_screenVisibleFrame; }
    void setScreenVisibleFrame(const QRectF &frame) { m_screenVisibleFrame = frame; }
    qreal screenWidth() const { return m_screenWidth; }
    void setScreenWidth(qreal width) { m_screenWidth = width; }
    qreal screenHeight() const { return m_screenHeight; }
    void setScreenHeight(qreal height) { m_screenHeight = height; }
    // Set only by the render harness: draw this state's content instead of the status's.
    const std::optional<NotchStatus> &contentStatusOverride() const { return m_contentStatusOverride; }
    void setContentStatusOverride(const std::optional<NotchStatus> &status) { m_contentStatusOverride = status; }
    // Set only by the render harness: the Nook shows these sections whatever their switches,
    // so the meetings card, which the Nook never lists, can be pictured.
    void setSectionsForRendering(const std::optional<QList<NookSection>> &sections)
    {
        m_sectionsForRendering = sections;
    }

    // The animation for the changes being announced; none outside an animated change.
    const NotchAnimation &animation() const { return m_animation; }
    // Makes a change of state the panel shows but does not own (the tour's step) and
    // announces it at once, with `animation` for the views that animate it.
    void announce(const NotchAnimation &animation, const std::function<void()> &change);

    MediaController &media() const { return m_media; }
    CalendarController &calendar() const { return m_calendar; }
    TrayController &tray() const { return m_tray; }
    BatteryMonitor &battery() const { return m_battery; }
    Settings &settings() const { return m_settings; }
    SportsController &sports() const { return m_sports; }
    StocksController &stocks() const { return m_stocks; }
    TimerController &timer() const { return m_timer; }
    UnlockCoordinator &unlock() const { return m_unlock; }

    // Peeks and opening.
    // Asks for a peek; dropped while opened, during the tour (unless it is the tour's own)
    // and under a peek of higher priority. Non-sticky peeks end after `seconds`.
    void showActivity(const LiveActivity &activity, double seconds);
    // Opens, on `tab` when given. `resumingOnboarding` lets an unfinished tour take over
    // instead (explicit openings: click, swipe, drop).
    void open(std::optional<NotchTab> tab = std::nullopt, bool resumingOnboarding = false);
    // Closes the panel or ends the peek after `delaySeconds` (0 or less: on the next turn).
    void close(double delaySeconds);
    // Not over a peek that waits for an answer (a ringing call, an update offered or ready to
    // install): its buttons stay under the pointer.
    void openAfterHoverDelay();
    // Drops an opening openAfterHoverDelay scheduled and has not run yet.
    void cancelHoverOpen() { m_openTask.cancel(); }
    void beginArtworkPreview();
    void endArtworkPreview();
    // A call, update or tour peek shows; it stays up when the pointer leaves.
    bool hasStickyPeek() const;
    // A peek shows whose buttons the user still has to answer.
    bool peekAwaitsAnswer() const;
    // Ends a peek at once, without animation.
    void dismissPeekForTesting();

    // Takeovers. Switching a dashboard's section off closes the dashboard.
    void openTakeover(Takeover takeover);
    void closeTakeover();
    static NookSection sectionOf(Takeover takeover);

    // Window snapping.
    // The picker cell under `point` (in the picker's space); cells count 2 pt beyond their frame.
    std::optional<SnapZoneRef> snapZone(const QPointF &point) const;
    // Ends the window-snap peek; with `commit`, moves the window into the highlighted zone.
    void endWindowSnap(bool commit);

    // Sizes, in points, computed from the state on demand.
    QSizeF contentSize(NotchStatus status) const;
    QSizeF shapeSize() const;
    qreal bottomCornerRadius() const;
    double shadowOpacity() const;
    qreal shadowRadius() const;
    // Vertical, downwards.
    qreal shadowOffset() const;

    // The closed notch's accessories; it shows at most one.
    bool showsTimerPill() const;
    bool showsSportsScore() const;
    bool showsCompactAccessories() const;
    bool showsBatteryPill() const;
    bool showsStockTicker() const;
    TimerPillTint timerPillTint() const;
    BatteryTint batteryTint() const;

    // The opened nook shows the circle-search answer panel.
    bool isCircleSearchActive() const;
    // The sections of the opened widget row, in order.
    QList<NookSection> visibleSections() const;
    // The factor that fits the widget row between its minimum width and the screen.
    qreal nookWidthScale() const;

Q_SIGNALS:
    // Fires before any published state changes, and one turn after a shared controller changed.
    void willChange();
    void statusChanged();
    void tabChanged();
    void activityChanged();
    void isDropTargetChanged();
    void isHoveringChanged();
    void gestureProgressChanged();
    void snapHighlightChanged();
    void geometryChanged();
    void artworkPreviewChanged();
    void showsChargingGlimpseChanged();
    void nookTakeoverChanged();

private:
    template<class Fn> void animate(const NotchAnimation &animation, Fn &&changes);

    void setArtworkPreview(bool preview);
    void setShowsChargingGlimpse(bool shows);
    void setNookTakeover(const std::optional<Takeover> &takeover);

    void installControllerHooks();
    void installChangeRelay();
    void relayChange();
    void onPowerSourceChange(bool onExternalPower);
    void onIncomingCallChange();
    void onUpdateStateChange();

    void closeEndedPeek();
    void closeNow();
    void settleAfterClose();
    // Brings back the update peek that waits for an answer, and with `includingCall` the call.
    void showPeeksAwaitingAnswer(bool includingCall);
    void cancelCloseTask();
    void suspendOnboarding();
    void syncProgressNeed();
    void playLevelChangeHaptic();

    bool isBatteryLow() const;
    QList<qreal> visibleSectionWidths() const;
    qreal openedNookWidth() const;

    NotchStatus m_status = NotchStatus::closed;
    NotchTab m_tab = NotchTab::nook;
    LiveActivity m_activity;
    bool m_isDropTarget = false;
    bool m_isHovering = false;
    qreal m_gestureProgress = 0;
    std::optional<SnapZoneRef> m_snapHighlight;
    QHash<SnapZoneRef, QRectF> m_snapZoneFrames;
    QRectF m_screenVisibleFrame;
    NotchGeometry m_geometry;
    bool m_artworkPreview = false;
    bool m_showsChargingGlimpse = false;
    std::optional<Takeover> m_nookTakeover;
    qreal m_screenWidth = kDefaultScreenWidthPt;
    qreal m_screenHeight = kDefaultScreenHeightPt;
    std::optional<NotchStatus> m_contentStatusOverride;
    std::optional<QList<NookSection>> m_sectionsForRendering;
    NotchAnimation m_animation;

    MediaController &m_media;
    CalendarController &m_calendar;
    TrayController &m_tray;
    BatteryMonitor &m_battery;
    Settings &m_settings;
    SportsController &m_sports;
    StocksController &m_stocks;
    TimerController &m_timer;
    UnlockCoordinator &m_unlock;

    // One slot per purpose; a new request cancels the pending one.
    TaskSlot m_peekDismissTask;
    TaskSlot m_openTask;
    TaskSlot m_closeTask;
    TaskSlot m_artworkPreviewEndTask;
    TaskSlot m_chargingGlimpseTask;
    // The close task is in its last wait, which a cancellation cuts short but does not skip.
    bool m_closeSettling = false;

    // Last values seen of the call and update subscriptions; equal values are dropped.
    std::optional<std::optional<IncomingCall>> m_lastIncomingCall;
    std::optional<UpdateFlow::State> m_lastUpdateState;
};
