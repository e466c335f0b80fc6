#include "services/WindowSnapController.h"

#include "core/Log.h"

void WindowSnapController::setDraggedWindow(const std::optional<WindowId> &window)
{
    Q_EMIT willChange();
    m_draggedWindow = window;
    Q_EMIT draggedWindowChanged();
}

bool WindowSnapController::snapCurrentWindow(const QRectF &frame)
{
    const std::optional<WindowId> target = m_draggedWindow ? m_draggedWindow : m_hotkeyTarget;
    if (!target)
        return false;
    Q_EMIT moveRequested(*target, frame);
    m_hotkeyTarget.reset();
    Log::trace(QStringLiteral("snapped window to (%1, %2, %3, %4)")
                   .arg(frame.x())
                   .arg(frame.y())
                   .arg(frame.width())
                   .arg(frame.height()));
    return true;
}
