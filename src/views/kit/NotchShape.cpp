/*
 * Builds the outline from quadratic corners and straight edges; path() and plain() both take their
 * radii from radiiIn(), so the straight part always matches the drawn shape.
 */
#include "views/kit/NotchShape.h"

#include <algorithm>

std::pair<qreal, qreal> NotchShape::radiiIn(const QRectF &rect) const
{
    const qreal t = qMax<qreal>(0, qMin(topRadius, rect.width() / 2));
    // The flares take their width first and the bottom corners share the rest: 40 wide and 30 high
    // with radii 8 and 20 gives 8 and min(20, 30, 12) = 12, leaving plain() no width.
    const qreal b = qMax<qreal>(0, std::min({bottomRadius, rect.height(), (rect.width() - 2 * t) / 2}));
    return {t, b};
}

QRectF NotchShape::plain(const QRectF &rect) const
{
    const auto [t, b] = radiiIn(rect);
    return QRectF(QPointF(rect.left() + t + b, rect.top() + t), QPointF(rect.right() - t - b, rect.bottom() - b));
}

QPainterPath NotchShape::path(const QRectF &rect) const
{
    const auto [t, b] = radiiIn(rect);
    const qreal left = rect.left(), right = rect.right(), top = rect.top(), bottom = rect.bottom();
    QPainterPath path;
    path.moveTo(left, top);
    path.quadTo(left + t, top, left + t, top + t);
    path.lineTo(left + t, bottom - b);
    path.quadTo(left + t, bottom, left + t + b, bottom);
    path.lineTo(right - t - b, bottom);
    path.quadTo(right - t, bottom, right - t, bottom - b);
    path.lineTo(right - t, top + t);
    path.quadTo(right - t, top, right, top);
    path.closeSubpath();
    return path;
}
