/*
 * Converts points and rectangles between y-up and y-down space by mirroring y at the primary
 * screen's height, and tests points against half-open rectangles.
 */
#include "core/Coordinates.h"

namespace Coordinates {

// The flip is its own inverse; the two names only say which way a caller goes.

QPointF toTopLeft(const QPointF &bottomLeftPoint, qreal primaryScreenHeight)
{
    return QPointF(bottomLeftPoint.x(), primaryScreenHeight - bottomLeftPoint.y());
}

QRectF toTopLeft(const QRectF &bottomLeftRect, qreal primaryScreenHeight)
{
    // The y-up rectangle's upper edge becomes the minimum y: on a screen 1000 high, y 100 and
    // height 50 give 1000 - 100 - 50 = 850.
    return QRectF(bottomLeftRect.x(), primaryScreenHeight - bottomLeftRect.y() - bottomLeftRect.height(),
        bottomLeftRect.width(), bottomLeftRect.height());
}

QPointF toBottomLeft(const QPointF &topLeftPoint, qreal primaryScreenHeight)
{
    return toTopLeft(topLeftPoint, primaryScreenHeight);
}

QRectF toBottomLeft(const QRectF &topLeftRect, qreal primaryScreenHeight)
{
    return toTopLeft(topLeftRect, primaryScreenHeight);
}

bool holds(const QRectF &rect, const QPointF &point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

} // namespace Coordinates
