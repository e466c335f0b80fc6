// One screen's notch: its view model, its panel window across the top of the screen, and
// the pointer poll that turns hover, presses, drags and swipes into the view model's
// operations. The panel takes the pointer only over the notch, so clicks anywhere else
// reach the windows below. Main thread only.
#pragma once

#include "core/TaskSlot.h"
#include "model/NotchViewModel.h"
#include "platform/ScreenSource.h"
#include "window/NotchPanelWindow.h"
#include "window/SwipeRecognizer.h"

#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <memory>
#include <optional>

class PanelWindowing;
class Pointer;
class ScreenSource;

class NotchWindowController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotchWindowController)

public:
    static constexpr qreal kPanelHeightPt = 512;
    // 30 polls a second near the notch or while a button is held, a third of that otherwise.
    static constexpr qint64 kPollIntervalMs = 33;
    static constexpr int kFarPollDivisor = 3;
    // Still this long, far away or over the opened Nook, the poll rests until the pointer layer
    // tells of a motion or a press (or, over the Nook, its window hears the pointer move or
    // leave), reading the pointer only this often for devices that move without a word.
    static constexpr qint64 kRestAfterStillMs = 1000;
    static constexpr qint64 kRestingPollMs = 1000;
    // After the opened panel closes (its views are gone by then), and after the start, free
    // memory goes back to the system.
    static constexpr qint64 kTrimAfterCloseMs = 2000;
    // The hover rectangle is the notch's box grown by this; "far" is this much beyond it.
    static constexpr qreal kHoverMarginPt = 4;
    static constexpr qreal kFarMarginPt = 220;
    // An opened panel the pointer left without the leave closing it closes after this.
    static constexpr qint64 kLeftOpenCloseMs = 3000;
    static constexpr double kHoverLeaveCloseSeconds = 0.1;
    // After a file dragged out of the tray lands away from the notch.
    static constexpr double kDragOutCloseSeconds = 0.35;
    // Hover entries closer together than this are silent.
    static constexpr qint64 kHoverHapticIntervalMs = 400;
    // Window-snap peeks: while a window is dragged, and from the hot key.
    static constexpr double kSnapDragPeekSeconds = 3600;
    static constexpr double kSnapHotkeyPeekSeconds = 8;
    // Where a pointer on another X screen is taken to be: far from every notch here.
    static constexpr QPointF kElsewhere {-1e6, -1e6};

    explicit NotchWindowController(const NotchScreen &screen, QObject *parent = nullptr);
    ~NotchWindowController() override;

    const std::optional<quint32> &displayId() const { return m_displayId; }
    // This controller's screen as it is now; nothing once that display is gone.
    std::optional<NotchScreen> screen() const;
    NotchViewModel &viewModel() const { return *m_viewModel; }
    NotchPanelWindow &panel() const { return *m_panel; }

    // Re-measures the screen and puts the panel back along its top edge.
    void reposition();
    // The window-snap hot key's action on this screen.
    void beginSnapFromHotkey();
    // Stops polling and hides the panel; the owner then drops the controller.
    void retire();
    bool isPolling() const { return m_pollTimer.isPending(); }
    // The poll rests: a still pointer, far or over the opened Nook, waiting for a motion.
    bool isResting() const { return m_resting; }

    // The notch's bounding box and the hover rectangle, in Qt's global space.
    QRectF activeRectOnScreen() const;
    QRectF hoverRectOnScreen() const;
    // The panel's frame where it should be for `screen`: the screen's width, 512 pt, at its top.
    static QRect panelFrame(const NotchScreen &screen);
    // What the panel currently lets through: true while clicks pass to the windows below.
    bool ignoresMouse() const { return m_ignoresMouse; }
    // Whether the visible region is cut to the notch (no compositor to blend translucency).
    bool clipsToOutline() const { return m_clipsToOutline; }

    // Debug channel reports.
    QString placementReport() const;
    QString dumpViewTree() const;
    // The opened Nook's sections as a person reads them: "faults: N", each section's layout
    // faults (LayoutFaults) after its name, then per section "texts <name>: " and the texts it
    // paints, joined by " | ". A dashboard shown in the Nook's place is read as one part named
    // after its section ("stocks-dashboard"). "no nook" while neither is shown.
    QString layoutReport() const;

    // One poll; the timer calls it, tests may too.
    void tick();
    void handleSwipe(SwipeDirection direction);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // A horizontal swipe asks for the next track when `next`, else the previous one.
    void trackSkipRequested(bool next);

private:
    // What the layout report reads: the Nook's sections, or the dashboard shown in its place.
    QList<std::pair<QString, QWidget *>> shownParts() const;
    void startTracking();
    void pollFired();
    void restingPollFired();
    void askForNextBeat();
    bool mayRest() const;
    void rest();
    // Back to the full poll; `pollNow` polls at once too (a motion was heard).
    void wake(bool pollNow);
    void poll();
    void exitHover();
    // A menu or popup opened from this panel is showing.
    bool holdsPopup() const;
    // The window-snap picker shows as the peek.
    bool showsSnapPicker() const;
    void showSnapPicker(double seconds);
    void followCompositor(bool running);
    // Whether to cut the panel to the notch: without a compositor, or until one has taken the
    // panel over.
    void decideClip();
    void dropClipOnceComposited();
    void trackSnapPicker(const QPointF &mouse, bool released);
    void reportSnapCells();
    void handleSwipeProgress(qreal progress);
    bool peekTakesClicks() const;
    void setIgnoresMouse(bool ignores);
    void applyInputRegion();
    void applyVisibleRegion();
    void followStatus();
    // Gives back what a resting notch does not use: free heap pages and the clear part of the
    // window's backing store.
    void returnRestingMemory();
    // The notch outline in the panel's own coordinates.
    QPainterPath outline() const;

    std::optional<quint32> m_displayId;
    int m_desktop = 0; // the X screen of this notch's screen
    std::unique_ptr<NotchViewModel> m_viewModel;
    QPointer<NotchPanelWindow> m_panel;
    PanelWindowing &m_windowing;
    Pointer &m_pointer;
    ScreenSource &m_screens;
    TaskSlot m_pollTimer;
    TaskSlot m_trimSlot;
    bool m_isHovering = false;
    bool m_wasDragging = false;
    std::optional<qint64> m_lastInsideAtMs;
    std::optional<qint64> m_lastHoverHapticAtMs;
    QPointF m_lastPointer {-1, -1};
    quint64 m_frame = 0;
    bool m_pointerIsFar = true;
    bool m_resting = false;
    // Where the pointer was at the last read, on this screen or not, and since when.
    std::optional<QPointF> m_lastRead;
    qint64 m_stillSinceMs = 0;
    bool m_ignoresMouse = true;
    // A compositor has announced itself but not yet taken the panel over.
    bool m_awaitingCompositor = false;
    // The pointer has been over the notch since the panel last opened: only then may the
    // pointer's absence close it (a panel opened by a hot key or menu waits for a visit).
    bool m_visitedSinceOpened = false;
    NotchStatus m_lastStatus = NotchStatus::closed;
    bool m_clipsToOutline = false;
    bool m_snapCellsReported = false;
    QHash<SnapZoneRef, QRectF> m_lastSnapCells;
    QRect m_appliedInputRect;
    std::optional<QRegion> m_appliedVisibleRegion;
    // The last outline cut to pixels, and its pixels.
    QPainterPath m_regionOutline;
    QRegion m_outlineRegion;
    bool m_visibleRegionApplied = false;
};
