#include "views/kit/NotchShape.h"

#include <algorithm>

QPainterPath NotchShape::path(const QRectF &rect) const
{
    const qreal t = qMax<qreal>(0, qMin(topRadius, rect.width() / 2));
    const qreal b = qMax<qreal>(0, std::min({bottomRadius, rect.height(), (rect.width() - 2 * t) / 2}));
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
