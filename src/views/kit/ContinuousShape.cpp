#include "views/kit/ContinuousShape.h"

#include <QtMath>
#include <cmath>

namespace {

// How far the smoothing spreads a corner beyond its radius (0 = circular corners).
constexpr qreal kSmoothing = 0.6;

// The corner's angles depend on the smoothing alone; their sines and tangents are the costly
// part of a small shape (the music bars build four a frame), so the last few are kept.
struct CornerAngles
{
    qreal smoothing = -1;
    qreal sinHalfArc = 0;
    qreal tanHalfAlpha = 0;
    qreal cosBeta = 0;
    qreal tanBeta = 0;
    qreal cosLean = 0;
    qreal sinLean = 0;
    qreal tanQuarterArc = 0;
};

const CornerAngles &anglesFor(qreal smoothing)
{
    thread_local CornerAngles kept[2];
    thread_local int next = 0;
    for (const CornerAngles &angles : kept) {
        if (angles.smoothing == smoothing)
            return angles;
    }
    CornerAngles &angles = kept[next];
    next = (next + 1) % 2;
    const qreal arcDegrees = 90 * (1 - smoothing);
    const qreal alpha = (90 - arcDegrees) / 2;
    const qreal beta = 45 * smoothing;
    angles.smoothing = smoothing;
    angles.sinHalfArc = std::sin(qDegreesToRadians(arcDegrees / 2));
    angles.tanHalfAlpha = std::tan(qDegreesToRadians(alpha / 2));
    angles.cosBeta = std::cos(qDegreesToRadians(beta));
    angles.tanBeta = std::tan(qDegreesToRadians(beta));
    // The arc's tangents lean (90° − arc) / 2 from the edges.
    angles.cosLean = std::cos(qDegreesToRadians(alpha));
    angles.sinLean = std::sin(qDegreesToRadians(alpha));
    angles.tanQuarterArc = std::tan(qDegreesToRadians(arcDegrees) / 4);
    return angles;
}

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

    const CornerAngles &angles = anglesFor(smoothing);
    const qreal arcSection = angles.sinHalfArc * r * std::sqrt(2.0);
    const qreal p3ToP4 = r * angles.tanHalfAlpha;
    const qreal c = p3ToP4 * angles.cosBeta;
    const qreal d = c * angles.tanBeta;
    const qreal b = (p - arcSection - c - d) / 3;
    const qreal a = 2 * b;

    const QPointF arcStart = start + (a + b + c) * u + d * v;
    path.cubicTo(start + a * u, start + (a + b) * u, arcStart);

    const QPointF arcEnd = arcStart + arcSection * (u + v);
    const QPointF inTangent = angles.cosLean * u + angles.sinLean * v;
    const QPointF outTangent = angles.sinLean * u + angles.cosLean * v;
    const qreal k = 4.0 / 3.0 * angles.tanQuarterArc * r;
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
