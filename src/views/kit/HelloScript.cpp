/*
 * Builds a handwritten word as one continuous stroke in fixed design coordinates and fits it into
 * a given rectangle, whole or cut at a fraction of its length. Trimming uses a flattened copy of
 * the path, built once with its running lengths, and maps the result afterwards; the uniform scale
 * keeps the fraction true.
 */
#include "views/kit/HelloScript.h"

#include <QTransform>
#include <QtMath>
#include <cmath>
#include <vector>

namespace {

constexpr qreal kMargin = 18;
// Height of both control points in the tall loops; kB does the same for the low one. With ends at
// 290 and 284, the curve's middle lies at 574 / 8 + 0.75 × kA, about 42, and for kB about 186.
constexpr qreal kA = -39.72972972972974;
constexpr qreal kB = 152.16216216216216;
// Steps along each cubic when measuring and trimming by length.
constexpr int kSamplesPerCurve = 96;

// The ellipse of the "o": centre (611.4, 240), radii 32 × 50.
QPointF ellipse(qreal degrees)
{
    const qreal r = qDegreesToRadians(degrees);
    return {611.4 + 32 * std::cos(r), 240 + 50 * std::sin(r)};
}

// Derivative of ellipse() per radian, not per degree; the arc handles in designPath() rely on
// that.
QPointF ellipseTangent(qreal degrees)
{
    const qreal r = qDegreesToRadians(degrees);
    return {-32 * std::sin(r), 50 * std::cos(r)};
}

QPointF cubicPoint(QPointF p0, QPointF c1, QPointF c2, QPointF p1, qreal t)
{
    const qreal u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p1;
}

struct Polyline
{
    QPolygonF points;
    // Kept index for index with points: lengths[i] is the distance travelled on reaching
    // points[i].
    std::vector<qreal> lengths; // cumulative, from the start
};

// The design path flattened once; trimming works on its length.
const Polyline &designPolyline()
{
    static const Polyline line = [] {
        Polyline result;
        const QPainterPath path = HelloScript::designPath();
        QPointF current;
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.isMoveTo()) {
                current = e;
                result.points << current;
            } else if (e.isLineTo()) {
                current = e;
                result.points << current;
            } else if (e.isCurveTo()) {
                const QPointF c1 = e, c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
                for (int s = 1; s <= kSamplesPerCurve; ++s)
                    result.points << cubicPoint(current, c1, c2, end, qreal(s) / kSamplesPerCurve);
                current = end;
                // A cubic takes three path elements, its two controls and its end, so the two
                // already read are skipped.
                i += 2;
            }
        }
        qreal total = 0;
        result.lengths.push_back(0);
        for (int i = 1; i < result.points.size(); ++i) {
            total += std::hypot(
                result.points[i].x() - result.points[i - 1].x(), result.points[i].y() - result.points[i - 1].y());
            result.lengths.push_back(total);
        }
        return result;
    }();
    return line;
}

} // namespace

namespace HelloScript {

QPainterPath designPath()
{
    QPainterPath p;
    p.moveTo(24, 256);
    p.cubicTo(58, 258, 98, 294, 124, 290);
    p.cubicTo(256, kA, 72, kA, 154, 284);
    p.cubicTo(170, 294, 188, 188, 212, 194);
    p.cubicTo(238, 198, 258, 244, 258, 284);
    p.cubicTo(274, 300, 284, 302, 304, 290);
    p.cubicTo(406.96, kB, 263.44, kB, 327.4, 284);
    p.cubicTo(343.4, 300, 369.4, 302, 389.4, 290);
    p.cubicTo(521.4, kA, 337.4, kA, 419.4, 284);
    p.cubicTo(435.4, 300, 467.4, 302, 487.4, 290);
    p.cubicTo(619.4, kA, 435.4, kA, 517.4, 284);
    const QPointF s = ellipse(112);
    p.cubicTo(QPointF(533.4, 298), s + QPointF(-12, 14), s);
    // The "o": six arcs against the growth of the angle, one turn and 164° more.
    qreal from = 112;
    const qreal step = -262.0 / 3.0;
    for (int i = 0; i < 6; ++i) {
        const qreal to = from + step;
        // Handle length for approximating an arc by a cubic. Each step is about -87.3°, so k is
        // about -0.53; the negative sign turns the tangents to the direction of travel.
        const qreal k = 4.0 / 3.0 * std::tan(qDegreesToRadians(to - from) / 4);
        p.cubicTo(ellipse(from) + k * ellipseTangent(from), ellipse(to) - k * ellipseTangent(to), ellipse(to));
        from = to;
    }
    // The arcs end here, since 112 - 6 × 262 / 3 = -412, and the closing flourish starts from the
    // same point without a gap.
    const QPointF q = ellipse(-412);
    p.cubicTo(QPointF(q.x() - 12, q.y() - 30), QPointF(q.x() + 26, 184), QPointF(q.x() + 52, 210));
    return p;
}

const QRectF &bounds()
{
    // boundingRect() follows the curves themselves; the control points reach far above them and
    // would leave empty space at the top.
    static const QRectF rect
        = designPath().boundingRect().adjusted(-kMargin, -kMargin, kMargin, kMargin); // over the curves
    return rect;
}

QTransform fitting(const QRectF &rect)
{
    const QRectF &b = bounds();
    const qreal s = qMin(rect.width() / b.width(), rect.height() / b.height());
    QTransform t;
    // Qt applies the last call to a point first: shift the bounds to the origin, scale, then
    // centre in the rectangle. The smaller ratio keeps the proportions.
    t.translate(rect.center().x() - b.width() * s / 2, rect.center().y() - b.height() * s / 2);
    t.scale(s, s);
    t.translate(-b.left(), -b.top());
    return t;
}

QPainterPath path(const QRectF &rect)
{
    return fitting(rect).map(designPath());
}

QPolygonF trimmed(const QRectF &rect, qreal fraction)
{
    QPolygonF result;
    if (fraction <= 0)
        return result;
    const Polyline &line = designPolyline();
    const qreal wanted = qMin<qreal>(fraction, 1) * line.lengths.back();
    result << line.points.front();
    for (int i = 1; i < line.points.size(); ++i) {
        if (line.lengths[i] <= wanted) {
            result << line.points[i];
            continue;
        }
        const qreal segment = line.lengths[i] - line.lengths[i - 1];
        // Interpolates inside the segment that passes the wanted length: from 10 to 14 with 11
        // wanted, t is 0.25. A fraction of 1 never gets here, as every point is already included.
        const qreal t = segment > 0 ? (wanted - line.lengths[i - 1]) / segment : 0;
        result << line.points[i - 1] + t * (line.points[i] - line.points[i - 1]);
        break;
    }
    return fitting(rect).map(result);
}

} // namespace HelloScript
