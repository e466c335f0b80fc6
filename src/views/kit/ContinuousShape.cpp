#include "views/kit/ContinuousShape.h"

#include <QtMath>
#include <cmath>

namespace {

// How far the smoothing spreads a corner beyond its radius (0 = circular corners).
constexpr qreal kSmoothing = 0.6;

// Adds one corner at `corner`, arriving along `u` and leaving along `v` (unit vectors).
// The corner starts p before the corner point: a Bézier easing into a circular arc of
// angle beta, then the mirror Bézier easing out of it.
void addCorner(QPainterPath &path, QPointF corner, QPointF u, QPointF v, qreal radius, qreal maxExtent, bool first)
{
    const qreal r = qMin(radius, maxExtent);
    const qreal smoothing = r > 0 ? qBound<qreal>(0, qMin(kSmoothing, maxExtent / r - 1), kSmoothing) : 0;
    const qreal p = qMin((1 + smoothing) * r, maxExtent);
    const QPointF start = corner - p * u;
    if (first)
        path.moveTo(start);
    else
        path.lineTo(start);
    if (r <= 0)
        return;

    const qreal arcDegrees = 90 * (1 - smoothing);
    const qreal arcSection = std::sin(qDegreesToRadians(arcDegrees / 2)) * r * std::sqrt(2.0);
    const qreal alpha = (90 - arcDegrees) / 2;
    const qreal p3ToP4 = r * std::tan(qDegreesToRadians(alpha / 2));
    const qreal beta = 45 * smoothing;
    const qreal c = p3ToP4 * std::cos(qDegreesToRadians(beta));
    const qreal d = c * std::tan(qDegreesToRadians(beta));
    const qreal b = (p - arcSection - c - d) / 3;
    const qreal a = 2 * b;

    const QPointF arcStart = start + (a + b + c) * u + d * v;
    path.cubicTo(start + a * u, start + (a + b) * u, arcStart);

    // The arc's tangents lean (90° − arc) / 2 from the edges.
    const QPointF arcEnd = arcStart + arcSection * (u + v);
    const qreal lean = qDegreesToRadians(alpha);
    const QPointF inTangent = std::cos(lean) * u + std::sin(lean) * v;
    const QPointF outTangent = std::sin(lean) * u + std::cos(lean) * v;
    const qreal k = 4.0 / 3.0 * std::tan(qDegreesToRadians(arcDegrees) / 4) * r;
    path.cubicTo(arcStart + k * inTangent, arcEnd - k * outTangent, arcEnd);

    path.cubicTo(arcEnd + d * u + c * v, arcEnd + d * u + (b + c) * v, arcEnd + d * u + (a + b + c) * v);
}

} // namespace

namespace ContinuousShape {

QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const qreal maxExtent = qMin(rect.width(), rect.height()) / 2;
    radius = qMax<qreal>(0, radius);
    addCorner(path, rect.topRight(), {1, 0}, {0, 1}, radius, maxExtent, true);
    addCorner(path, rect.bottomRight(), {0, 1}, {-1, 0}, radius, maxExtent, false);
    addCorner(path, rect.bottomLeft(), {-1, 0}, {0, -1}, radius, maxExtent, false);
    addCorner(path, rect.topLeft(), {0, -1}, {1, 0}, radius, maxExtent, false);
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF &rect)
{
    return roundedRect(rect, qMin(rect.width(), rect.height()) / 2);
}

} // namespace ContinuousShape
