// Continuous-corner rectangles: capsules meet their sides in plain arcs, and a shape is the
// same whatever other shapes were built before it.
#include "views/kit/ContinuousShape.h"

#include <QPainterPath>
#include <QtMath>
#include <gtest/gtest.h>

namespace {

bool samePath(const QPainterPath &a, const QPainterPath &b)
{
    if (a.elementCount() != b.elementCount())
        return false;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element x = a.elementAt(i);
        const QPainterPath::Element y = b.elementAt(i);
        if (x.type != y.type || x.x != y.x || x.y != y.y) // exactly: the same pixels
            return false;
    }
    return true;
}

} // namespace

TEST(ContinuousShape, ACapsuleEndIsAHalfCircle)
{
    const QRectF bar(10, 20, 3, 11);
    const QPainterPath path = ContinuousShape::capsule(bar);
    const qreal r = 1.5;
    const QPointF topCentre(11.5, 21.5);
    const QPointF bottomCentre(11.5, 29.5);
    for (int i = 0; i <= 100; ++i) {
        const QPointF point = path.pointAtPercent(i / 100.0);
        const QPointF centre = point.y() < topCentre.y() ? topCentre : point.y() > bottomCentre.y() ? bottomCentre : QPointF();
        if (centre.isNull())
            continue; // on a straight side
        const QPointF d = point - centre;
        EXPECT_NEAR(std::hypot(d.x(), d.y()), r, 0.01) << "at " << i << "%";
    }
    EXPECT_EQ(path.boundingRect(), bar);
}

TEST(ContinuousShape, AShapeIsTheSameWhateverWasBuiltBeforeIt)
{
    // Radii that give three different corner smoothings (full, partial, none), built in turns.
    const QRectF wide(0, 0, 200, 80);
    const QList<qreal> radii {10, 30, 40, 10, 40, 30, 10};
    QList<QPainterPath> first;
    for (const qreal radius : {10.0, 30.0, 40.0})
        first << ContinuousShape::roundedRect(wide, radius);
    for (const qreal radius : radii) {
        const int index = radius == 10 ? 0 : radius == 30 ? 1 : 2;
        EXPECT_TRUE(samePath(ContinuousShape::roundedRect(wide, radius), first[index])) << "radius " << radius;
    }
    EXPECT_FALSE(samePath(first[0], first[1]));
    EXPECT_FALSE(samePath(first[1], first[2]));
}
