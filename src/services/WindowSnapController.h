// Windows of other programs being snapped: noticing one being dragged, remembering the active
// window for the snap hot key, and moving either into a zone's frame. It reaches the windows
// through the window-moving layer and the left button through the pointer-events layer.
#pragma once

#include "core/SharedInstance.h"

#include <QObject>
#include <QPoint>
#include <QRectF>
#include <functional>
#include <optional>

class WindowSnapController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowSnapController)

public:
    // A window of another program, as the window system names it.
    using WindowId = quint64;

    // A press becomes a drag once the window moved more than this on either axis.
    static constexpr int kDragThresholdPx = 2;
    // The window's position is read at most this often while a drag is unconfirmed.
    static constexpr qint64 kPositionCheckIntervalMs = 40;
    // A release is forgotten this much later, after the notch's poll has seen it.
    static constexpr qint64 kReleaseClearMs = 120;

    static WindowSnapController &shared() { return SharedInstance<WindowSnapController>::get(); }
    static void resetSharedForTesting() { SharedInstance<WindowSnapController>::resetForTesting(); }

    // Follows the left button system-wide; repeated calls do nothing more. False (and
    // logged) when the system offers no way to; a later call tries again.
    bool start();
    // Stops following the button and forgets any drag.
    void stop();
    bool isStarted() const { return m_started; }
    // Whether other programs' windows can be moved on this system; `why` otherwise.
    bool isAvailable(QString *why = nullptr) const;

    // The window confirmed as being dragged; none otherwise.
    const std::optional<WindowId> &draggedWindow() const { return m_draggedWindow; }
    void setDraggedWindow(const std::optional<WindowId> &window);
    // The focused window captured for the snap hot key.
    const std::optional<WindowId> &hotkeyTarget() const { return m_hotkeyTarget; }
    void setHotkeyTarget(const std::optional<WindowId> &window) { m_hotkeyTarget = window; }

    // Remembers the active window of another program for the hot key; false when there is none.
    bool captureFrontmostWindow();
    // Moves the dragged window, else the hot-key target, to `frame` (bottom-left, y-up
    // global space) and forgets the hot-key target. `done` hears on a later turn of the loop
    // whether the window really got there (false when there was no window to move).
    void snapCurrentWindow(const QRectF &frame, std::function<void(bool moved)> done = {});

Q_SIGNALS:
    void willChange();
    void draggedWindowChanged();
    void moveRequested(WindowSnapController::WindowId window, const QRectF &frame);

private:
    friend class SharedInstance<WindowSnapController>;
    friend class WindowSnapControllerTest;
    WindowSnapController();

    // Global top-left, y-down position of the press.
    void mouseDown(const QPointF &at);
    void mouseDragged();
    void mouseUp();
    void clearDrag();

    std::optional<WindowId> m_draggedWindow;
    std::optional<WindowId> m_hotkeyTarget;
    std::optional<WindowId> m_candidate;
    QPoint m_candidateOrigin;
    std::optional<qint64> m_lastPositionCheckMs;
    qint64 m_ownPid = 0;
    bool m_started = false;
};
