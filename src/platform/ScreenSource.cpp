/*
 * Derives a screen's description from its own rectangles and one flip line, the primary screen's
 * bottom edge, so that all screens share a space.
 */
#include "platform/ScreenSource.h"

#include "core/Coordinates.h"

ScreenDescription ScreenSource::description(const NotchScreen &screen, const std::optional<NotchScreen> &primary)
{
    // Without a primary screen, the flip uses this screen's own bottom.
    const QRect primaryGeometry = primary ? primary->geometry : screen.geometry;
    const qreal flip = primaryGeometry.y() + primaryGeometry.height(); // as bottomLeftOrigin()
    ScreenDescription description;
    description.name = screen.name;
    description.frame = Coordinates::toBottomLeft(QRectF(screen.geometry), flip);
    description.visibleFrame = Coordinates::toBottomLeft(QRectF(screen.availableGeometry), flip);
    description.safeAreaTopInset = screen.safeAreaTopInset;
    // A work area starting 32 below the screen's top gives 32.
    description.menuBarThickness = qMax(0, screen.availableGeometry.top() - screen.geometry.top());
    return description;
}
