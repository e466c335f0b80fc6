/*
 * Builds a check mark from two straight strokes and cuts it off after a given share of their total
 * length, so a steadily rising fraction draws it at an even pace.
 */
#include "views/faceid/TickMark.h"

#include <QLineF>
#include <array>

namespace TickMark {

QPainterPath path(const QRectF &rect, double fraction)
{
    fraction = qBound(0.0, fraction, 1.0);
    const std::array<QPointF, 3> points {QPointF(rect.left(), rect.top() + 0.52 * rect.height()),
        QPointF(rect.left() + 0.36 * rect.width(), rect.bottom()), rect.topRight()};
    const double total = QLineF(points[0], points[1]).length() + QLineF(points[1], points[2]).length();
    QPainterPath out;
    if (fraction <= 0 || total <= 0)
        return out;
    double left = fraction * total;
    out.moveTo(points[0]);
    // In a 100 by 100 rectangle the strokes measure 60 and about 118.7. Fraction 0.5 allows about
    // 89.4, so the first is drawn whole and the second stops a quarter of the way along.
    for (size_t i = 1; i < points.size() && left > 0; ++i) {
        const QLineF segment(points[i - 1], points[i]);
        const double length = segment.length();
        out.lineTo(left >= length ? points[i] : segment.pointAt(left / length));
        left -= length;
    }
    return out;
}

} // namespace TickMark
