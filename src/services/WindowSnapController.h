// Windows of other programs being snapped: the dragged window, the hot-key target, and the
// move into a zone's frame. The window-moving layer carries out the requested moves.
#pragma once

#include "core/SharedInstance.h"

#include <QObject>
#include <QRectF>
#include <optional>

class WindowSnapController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowSnapController)

public:
    // A window of another program, as the window system names it.
    using WindowId = quint64;

    static WindowSnapController &shared() { return SharedInstance<WindowSnapController>::get(); }
    static void resetSharedForTesting() { SharedInstance<WindowSnapController>::resetForTesting(); }

    // The window confirmed as being dragged; none otherwise.
    const std::optional<WindowId> &draggedWindow() const { return m_draggedWindow; }
    void setDraggedWindow(const std::optional<WindowId> &window);
    // The focused window captured for the snap hot key.
    const std::optional<WindowId> &hotkeyTarget() const { return m_hotkeyTarget; }
    void setHotkeyTarget(const std::optional<WindowId> &window) { m_hotkeyTarget = window; }

    // Moves the dragged window, else the hot-key target, to `frame` (bottom-left, y-up
    // global space); false when there is neither. Forgets the hot-key target either way.
    bool snapCurrentWindow(const QRectF &frame);

Q_SIGNALS:
    void willChange();
    void draggedWindowChanged();
    void moveRequested(WindowSnapController::WindowId window, const QRectF &frame);

private:
    friend class SharedInstance<WindowSnapController>;
    WindowSnapController() = default;

    std::optional<WindowId> m_draggedWindow;
    std::optional<WindowId> m_hotkeyTarget;
};
