/*
 * Recognises when the user drags another program's window, and moves a window into a requested
 * frame. A press arms a candidate, pointer moves confirm it once its frame has shifted, and a
 * release clears it after a delay. The hot-key path is separate: captureFrontmostWindow stores a
 * target, and snapCurrentWindow uses it when no drag is confirmed. Drags are followed only after
 * start has succeeded; the hot-key path does not depend on it.
 */
#include "services/WindowSnapController.h"

#include "core/Coordinates.h"
#include "core/Log.h"
#include "core/Publish.h"
#include "core/Scheduler.h"
#include "platform/Platform.h"
#include "platform/Pointer.h"
#include "platform/PointerEvents.h"
#include "platform/ScreenSource.h"
#include "platform/WindowMover.h"
#include "services/Settings.h"

#include <QPointer>
#include <unistd.h>

WindowSnapController::WindowSnapController()
    : m_ownPid(::getpid())
{
}

// A repeated call changes nothing. m_started is set only once the event source runs, so a failed
// call can be tried again.
bool WindowSnapController::start()
{
    if (m_started)
        return true;
    PointerEvents &events = Platform::shared().get<PointerEvents>();
    QString error;
    if (!events.start(&error)) {
        Log::failure(QStringLiteral("window snapping cannot follow window drags: %1").arg(error));
        return false;
    }
    // Each event is handled on a later turn of the loop, as the pointer is then.
    QPointer<WindowSnapController> weak(this);
    auto later = [weak](void (WindowSnapController::*step)()) {
        Scheduler::shared().schedule(0, [weak, step] {
            if (weak)
                (weak->*step)();
        });
    };
    // The press's place is read as the press is heard: by the later turn the pointer may have
    // moved on ahead of the window the window manager is still to move.
    connect(&events, &PointerEvents::leftPressed, this, [weak] {
        const QPointF at = Platform::shared().get<Pointer>().position();
        Scheduler::shared().schedule(0, [weak, at] {
            if (weak)
                weak->mouseDown(at);
        });
    });
    connect(&events, &PointerEvents::leftDragged, this, [later] { later(&WindowSnapController::mouseDragged); });
    connect(&events, &PointerEvents::leftReleased, this, [later] { later(&WindowSnapController::mouseUp); });
    m_started = true;
    return true;
}

void WindowSnapController::stop()
{
    if (m_started) {
        PointerEvents &events = Platform::shared().get<PointerEvents>();
        disconnect(&events, nullptr, this, nullptr);
        events.stop();
        m_started = false;
    }
    clearDrag();
}

bool WindowSnapController::isAvailable(QString *why) const
{
    return Platform::shared().get<WindowMover>().isAvailable(why);
}

void WindowSnapController::setDraggedWindow(const std::optional<WindowId> &window)
{
    publish(*this, m_draggedWindow, window, &WindowSnapController::draggedWindowChanged);
}

void WindowSnapController::mouseDown(const QPointF &at)
{
    // Comes before the early returns, so a press on no window, or with snapping off, also ends
    // what a former drag left.
    clearDrag();
    WindowMover &mover = Platform::shared().get<WindowMover>();
    if (!Settings::shared().windowSnapping() || !mover.isAvailable())
        return;
    const std::optional<WindowId> window = mover.windowAt(at.toPoint());
    if (!window)
        return;
    // An unknown process id reads as 0, which is not ours, so such a window counts as another
    // program's.
    if (mover.processId(*window).value_or(0) == m_ownPid)
        return; // our own windows are never snapped
    m_candidate = window;
    const std::optional<QRect> frame = mover.frame(*window);
    m_candidateOrigin = frame ? frame->topLeft() : QPoint();
    Log::trace(QStringLiteral("window drag armed"));
}

void WindowSnapController::mouseDragged()
{
    if (!m_candidate || m_draggedWindow)
        return;
    const qint64 now = Scheduler::shared().nowMs();
    // Limits how often the window's frame is queried during a drag; with no earlier check on
    // record the query goes ahead at once.
    if (m_lastPositionCheckMs && now - *m_lastPositionCheckMs <= kPositionCheckIntervalMs)
        return;
    m_lastPositionCheckMs = now;
    const std::optional<QRect> frame = Platform::shared().get<WindowMover>().frame(*m_candidate);
    if (!frame)
        return;
    const QPoint moved = frame->topLeft() - m_candidateOrigin;
    // The window has to move, not just the pointer: selecting text, or resizing from the right or
    // bottom edge, leaves the top-left corner in place. Either axis is enough, and a shift equal
    // to the threshold does not count yet.
    if (qAbs(moved.x()) > kDragThresholdPx || qAbs(moved.y()) > kDragThresholdPx) {
        setDraggedWindow(m_candidate);
        Log::trace(QStringLiteral("window drag confirmed"));
    }
}

void WindowSnapController::mouseUp()
{
    QPointer<WindowSnapController> weak(this);
    // Until the delay ends m_draggedWindow stays set, so a snap requested on release still finds
    // its window.
    Scheduler::shared().schedule(kReleaseClearMs, [weak] {
        if (weak)
            weak->clearDrag();
    });
}

void WindowSnapController::clearDrag()
{
    m_candidate.reset();
    // Nothing is published unless a drag was confirmed, so a plain click announces no change.
    if (m_draggedWindow)
        setDraggedWindow(std::nullopt);
}

bool WindowSnapController::captureFrontmostWindow()
{
    // Cleared first, so a failed capture leaves no target from an earlier hot key.
    m_hotkeyTarget.reset();
    WindowMover &mover = Platform::shared().get<WindowMover>();
    QString why;
    if (!mover.isAvailable(&why)) {
        Log::info(why);
        return false;
    }
    const std::optional<WindowId> active = mover.activeWindow();
    if (!active) {
        Log::trace(QStringLiteral("snap hot key: no active window to snap"));
        return false;
    }
    if (mover.processId(*active).value_or(0) == m_ownPid) {
        Log::trace(QStringLiteral("snap hot key: the active window is our own"));
        return false;
    }
    m_hotkeyTarget = active;
    return true;
}

void WindowSnapController::snapCurrentWindow(const QRectF &frame, std::function<void(bool moved)> done)
{
    // A confirmed drag wins over the hot-key target. The target is spent either way, so each
    // hot-key snap needs a new capture.
    const std::optional<WindowId> target = m_draggedWindow ? m_draggedWindow : m_hotkeyTarget;
    m_hotkeyTarget.reset();
    if (!target) {
        // Reported on a later turn, so done does not run inside the caller's own call.
        if (done)
            Scheduler::shared().schedule(0, [done = std::move(done)] { done(false); });
        return;
    }
    Q_EMIT moveRequested(*target, frame);
    const qreal origin = Platform::shared().get<ScreenSource>().bottomLeftOrigin();
    // The mover takes whole numbers measured from the top left, so the frame is converted first
    // and then rounded.
    const QRect topLeft = Coordinates::toTopLeft(frame, origin).toRect();
    // frame is captured by value, since the caller's reference may be gone when the mover reports
    // back.
    Platform::shared().get<WindowMover>().moveWindow(*target, topLeft, [frame, done = std::move(done)](bool moved) {
        if (moved) {
            Log::trace(QStringLiteral("snapped window to (%1, %2, %3, %4)")
                           .arg(frame.x())
                           .arg(frame.y())
                           .arg(frame.width())
                           .arg(frame.height()));
        } else {
            Log::info(QStringLiteral("the window did not move into the zone"));
        }
        if (done)
            done(moved);
    });
}
