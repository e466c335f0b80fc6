// The notch outline: flared top corners, straight sides, rounded bottom corners, and how the
// radii give way in a rectangle too small for them.
#include "views/kit/NotchShape.h"

#include <QPainterPath>
#include <gtest/gtest.h>

namespace {

// The outline's on-curve points in order (Qt keeps each quadratic as a cubic; its control
// points are left out).
QList<QPointF> onCurve(const QPainterPath &path)
{
    QList<QPointF> list;
    for (int i = 0; i < path.elementCount(); ++i) {
        if (path.elementAt(i).type == QPainterPath::CurveToElement)
            i += 2; // the two control points, then the end
        list << QPointF(path.elementAt(i));
    }
    return list;
}

} // namespace

TEST(NotchShape, OutlineRunsDownTheLeftAlongTheBottomAndUpTheRight)
{
    const QPainterPath path = NotchShape {7, 11}.path(QRectF(10, 0, 214, 24));
    const QList<QPointF> expected {
        {10, 0}, {17, 7}, {17, 13}, {28, 24}, {206, 24}, {217, 13}, {217, 7}, {224, 0}, {10, 0}};
    EXPECT_EQ(onCurve(path), expected);
    EXPECT_EQ(path.boundingRect(), QRectF(10, 0, 214, 24));
    EXPECT_TRUE(path.contains(QPointF(117, 12)));
    EXPECT_FALSE(path.contains(QPointF(12, 12))) << "below the flare the body is inset";
    // The flare is the quadratic from (10, 0) to (17, 7): at x = 11 it lies 0.04 below the top.
    EXPECT_TRUE(path.contains(QPointF(11, 0.02))) << "along the top the outline spans the full width";
    EXPECT_FALSE(path.contains(QPointF(11, 0.1)));
}

TEST(NotchShape, NarrowerThanTwoTopRadiiCollapsesToTwoCurvesMeetingInTheMiddle)
{
    // t = w / 2 = 5 and b = 0: down to the bottom and straight back up (Qt drops the
    // segments of no length).
    const QPainterPath path = NotchShape {7, 11}.path(QRectF(0, 0, 10, 24));
    const QList<QPointF> expected {{0, 0}, {5, 5}, {5, 24}, {5, 5}, {10, 0}, {0, 0}};
    EXPECT_EQ(onCurve(path), expected);
    EXPECT_LT(path.boundingRect().width(), 10.0001);
}

TEST(NotchShape, BottomRadiusIsLimitedByTheHeightAndTheRemainingWidth)
{
    struct Case
    {
        QRectF rect;
        qreal bottomRadius;
        qreal expectedB;
    };
    const Case cases[] {
        {QRectF(0, 0, 200, 10), 22, 10}, // taller than the height: the height
        {QRectF(0, 0, 30, 40), 22, 8}, // (30 − 2 × 7) / 2 = 8
        {QRectF(0, 0, 200, 40), 11, 11}, // fits as given
        {QRectF(0, 0, 200, 40), -3, 0}, // negative: none
    };
    for (const Case &c : cases) {
        const QPainterPath path = NotchShape {7, c.bottomRadius}.path(c.rect);
        // The left side ends b above the bottom, where the corner curve starts.
        const QList<QPointF> points = onCurve(path);
        EXPECT_DOUBLE_EQ(points[2].y(), c.rect.bottom() - c.expectedB) << c.rect.width() << "x" << c.rect.height();
        if (c.expectedB > 0) {
            EXPECT_EQ(points[3], QPointF(7 + c.expectedB, c.rect.bottom()));
        }
    }
}

TEST(NotchShape, NegativeTopRadiusDrawsNoFlare)
{
    const QPainterPath path = NotchShape {-4, 0}.path(QRectF(0, 0, 100, 20));
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 100, 20));
    EXPECT_TRUE(path.contains(QPointF(1, 19)));
}
