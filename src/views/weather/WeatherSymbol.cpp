/*
 * Draws weather and interface symbols from plain shapes, chosen by symbol name and scaled to the
 * largest centred square in the given rectangle. paint() makes the coloured ones, layering sun or
 * moon, then the cloud, then whatever hangs below it; paintLine() makes one-colour line drawings.
 * The helpers leave their pen and brush set on the painter, so the two entry points save and
 * restore its state around everything. An unknown name gives a plain cloud in paint() and nothing
 * in paintLine().
 */
#include "views/weather/WeatherSymbol.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

const QColor kSun(255, 204, 0);
const QColor kMoon(242, 242, 247);
const QColor kCloud(235, 235, 245);
const QColor kDarkCloud(174, 174, 178);
const QColor kRain(90, 200, 250);
const QColor kBolt(255, 214, 10);

// Joins a rounded slab and two circles into one outline. The circles are sized by the height alone
// and stay round at any width: in a box of 84 by 50 they are 30 and 40 across. simplified()
// removes the inner edges, which would show when paintLine() strokes the path.
QPainterPath cloudPath(const QRectF &r)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const qreal h = r.height();
    path.addRoundedRect(QRectF(r.left(), r.top() + h * 0.45, r.width(), h * 0.55), h * 0.27, h * 0.27);
    path.addEllipse(QRectF(r.left() + r.width() * 0.15, r.top() + h * 0.2, h * 0.6, h * 0.6));
    path.addEllipse(QRectF(r.left() + r.width() * 0.38, r.top(), h * 0.8, h * 0.8));
    return path.simplified();
}

// The rays run from 1.45 to 1.9 radii, and their round caps add another 0.14. At the radius of
// 0.24 that paint() uses for the full sun they reach about 0.49 of the side, just inside the
// square.
void sun(QPainter &p, const QPointF &c, qreal radius, bool rays)
{
    p.setBrush(kSun);
    p.setPen(Qt::NoPen);
    p.drawEllipse(c, radius, radius);
    if (!rays)
        return;
    QPen pen(kSun, radius * 0.28, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * M_PI / 4;
        p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * radius * 1.45,
            c + QPointF(std::cos(a), std::sin(a)) * radius * 1.9);
    }
}

// A crescent: the disc less a bite from the side `bite` points to (in radii).
QPainterPath crescent(const QPointF &c, qreal radius, const QPointF &bite)
{
    QPainterPath disc;
    disc.addEllipse(c, radius, radius);
    QPainterPath cut;
    cut.addEllipse(c + bite * radius, radius * 0.9, radius * 0.9);
    return disc.subtracted(cut);
}

void moon(QPainter &p, const QPointF &c, qreal radius)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kMoon);
    // The y axis points down, so this bite is taken from the upper right, where paint() puts the
    // two stars.
    p.drawPath(crescent(c, radius, QPointF(0.55, -0.45)));
}

} // namespace

namespace WeatherSymbol {

void paint(QPainter &p, const QString &name, const QRectF &rect)
{
    const qreal side = qMin(rect.width(), rect.height());
    const QRectF r(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal s = side;
    if (name == QLatin1String("sun.max.fill")) {
        sun(p, r.center(), s * 0.24, true);
        p.restore();
        return;
    }
    if (name == QLatin1String("moon.stars.fill")) {
        moon(p, r.center() + QPointF(-s * 0.05, s * 0.05), s * 0.34);
        p.setBrush(kMoon);
        p.drawEllipse(r.center() + QPointF(s * 0.3, -s * 0.3), s * 0.05, s * 0.05);
        p.drawEllipse(r.center() + QPointF(s * 0.38, -s * 0.05), s * 0.03, s * 0.03);
        p.restore();
        return;
    }
    // Matched by parts of the name, so combined names count too. Fog is included because its bars
    // need the same room below the cloud.
    const bool precipitation = name.contains(QLatin1String("rain")) || name.contains(QLatin1String("drizzle"))
        || name.contains(QLatin1String("snow")) || name.contains(QLatin1String("bolt"))
        || name.contains(QLatin1String("fog"));
    // The cloud sits higher when something falls from it.
    const QRectF cloud(r.left() + s * 0.08, r.top() + (precipitation ? s * 0.12 : s * 0.25), s * 0.84, s * 0.5);
    // Drawn before the cloud, which then covers the lower part of the sun.
    if (name == QLatin1String("cloud.sun.fill"))
        sun(p, QPointF(r.left() + s * 0.68, r.top() + s * 0.3), s * 0.17, true);
    const QPainterPath cloudShape = cloudPath(cloud);
    if (name == QLatin1String("cloud.moon.fill")) {
        // The crescent opens towards the sky above the cloud and keeps a gap from it: moon and
        // cloud are nearly one colour and would otherwise read as one cloud.
        QPainterPathStroker gap;
        // A stroke lies half on each side of the outline, so this width leaves a gap of 0.05 of
        // the side.
        gap.setWidth(s * 0.1);
        p.setBrush(kMoon);
        p.drawPath(crescent(QPointF(r.left() + s * 0.7, r.top() + s * 0.24), s * 0.22, QPointF(-0.5, 0.5))
                       .subtracted(cloudShape.united(gap.createStroke(cloudShape))));
    }
    p.setBrush(name.contains(QLatin1String("bolt")) ? kDarkCloud : kCloud);
    // Needed after the sun, whose rays leave a thick yellow pen that would outline the cloud.
    p.setPen(Qt::NoPen);
    p.drawPath(cloudShape);

    const qreal below = cloud.bottom() + s * 0.06;
    if (name == QLatin1String("cloud.rain.fill") || name == QLatin1String("cloud.drizzle.fill")) {
        const bool drizzle = name.contains(QLatin1String("drizzle"));
        p.setPen(QPen(kRain, s * (drizzle ? 0.05 : 0.07), Qt::SolidLine, Qt::RoundCap));
        // The streaks start at a quarter, half and three quarters of the cloud's width and slant
        // to the left. In a square of 100 that is x = 29, 50 and 71.
        for (int i = 0; i < 3; ++i) {
            const qreal x = cloud.left() + cloud.width() * (0.25 + 0.25 * i);
            p.drawLine(QPointF(x, below), QPointF(x - s * 0.06, below + s * (drizzle ? 0.1 : 0.2)));
        }
    } else if (name == QLatin1String("cloud.snow.fill")) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The middle flake hangs lower than its neighbours, so they do not form a straight row.
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(cloud.left() + cloud.width() * (0.25 + 0.25 * i), below + s * (i % 2 ? 0.16 : 0.08)),
                s * 0.055, s * 0.055);
    } else if (name == QLatin1String("cloud.fog.fill")) {
        p.setPen(QPen(kDarkCloud, s * 0.06, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(
            QPointF(cloud.left() + s * 0.05, below + s * 0.04), QPointF(cloud.right() - s * 0.05, below + s * 0.04));
        // The lower bar is shorter by 0.1 of the side at each end.
        p.drawLine(
            QPointF(cloud.left() + s * 0.15, below + s * 0.16), QPointF(cloud.right() - s * 0.15, below + s * 0.16));
    } else if (name == QLatin1String("cloud.bolt.rain.fill")) {
        // This name also contains "rain", but the rain branch compares whole names, so the drops
        // are drawn here, one on each side of the bolt. The bolt's tip lies at 0.98 of the side,
        // close to the bottom of the square.
        QPainterPath bolt;
        const qreal x = cloud.center().x();
        bolt.moveTo(x + s * 0.02, below - s * 0.02);
        bolt.lineTo(x - s * 0.1, below + s * 0.14);
        bolt.lineTo(x, below + s * 0.14);
        bolt.lineTo(x - s * 0.06, below + s * 0.3);
        bolt.lineTo(x + s * 0.12, below + s * 0.08);
        bolt.lineTo(x + s * 0.02, below + s * 0.08);
        bolt.closeSubpath();
        p.setBrush(kBolt);
        p.drawPath(bolt);
        p.setPen(QPen(kRain, s * 0.06, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(cloud.left() + s * 0.15, below), QPointF(cloud.left() + s * 0.1, below + s * 0.14));
        p.drawLine(QPointF(cloud.right() - s * 0.12, below), QPointF(cloud.right() - s * 0.17, below + s * 0.14));
    }
    p.restore();
}

void paintLine(QPainter &p, const QString &name, const QRectF &rect, const QColor &color)
{
    const qreal s = qMin(rect.width(), rect.height());
    const QRectF r(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The floor of 1.2 keeps small symbols readable: a side of 10 would give 1.1, while a side of
    // 14 gives 1.54.
    p.setPen(QPen(color, qMax<qreal>(1.2, s * 0.11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    if (name == QLatin1String("arrow.up") || name == QLatin1String("arrow.down")) {
        // The sign mirrors one arrow for both directions. The tip is at d times 0.38 from the
        // centre, so -1 puts it at the top.
        const qreal d = name == QLatin1String("arrow.up") ? -1 : 1;
        p.drawLine(QPointF(c.x(), c.y() - d * s * 0.38), QPointF(c.x(), c.y() + d * s * 0.38));
        p.drawLine(QPointF(c.x() - s * 0.28, c.y() + d * s * 0.1), QPointF(c.x(), c.y() + d * s * 0.38));
        p.drawLine(QPointF(c.x() + s * 0.28, c.y() + d * s * 0.1), QPointF(c.x(), c.y() + d * s * 0.38));
    } else if (name == QLatin1String("arrow.clockwise")) {
        const QRectF ring = r.adjusted(s * 0.15, s * 0.15, -s * 0.15, -s * 0.15);
        // Qt takes arc angles in sixteenths of a degree, counterclockwise from three o'clock. This
        // starts at 100 degrees and sweeps 300 clockwise, leaving 60 open.
        p.drawArc(ring, 100 * 16, -300 * 16);
        // Computes the arc's point at 100 degrees, so it has to follow any change of the start
        // angle above.
        const QPointF tip(ring.center().x() + std::cos(100 * M_PI / 180) * ring.width() / 2,
            ring.center().y() - std::sin(100 * M_PI / 180) * ring.height() / 2);
        p.drawLine(tip, tip + QPointF(-s * 0.2, -s * 0.12));
        p.drawLine(tip, tip + QPointF(-s * 0.12, s * 0.2));
    } else if (name == QLatin1String("thermometer.medium")) {
        p.drawRoundedRect(QRectF(c.x() - s * 0.1, r.top() + s * 0.08, s * 0.2, s * 0.58), s * 0.1, s * 0.1);
        // Set after the tube is drawn, so the tube stays hollow and only the bulb is filled. The
        // bulb's top, at 0.6 of the side, overlaps the tube's end at 0.66.
        p.setBrush(color);
        p.drawEllipse(QPointF(c.x(), r.top() + s * 0.76), s * 0.16, s * 0.16);
    } else if (name == QLatin1String("wind")) {
        QPainterPath path;
        path.moveTo(r.left() + s * 0.08, c.y() - s * 0.15);
        path.lineTo(r.left() + s * 0.7, c.y() - s * 0.15);
        // The curl's circle touches the end of the line at its lowest point, so the arc continues
        // the stroke without a jump. The second curl mirrors it, starting at the top of its circle
        // and turning the other way.
        path.arcTo(QRectF(r.left() + s * 0.6, c.y() - s * 0.35, s * 0.2, s * 0.2), -90, 270);
        path.moveTo(r.left() + s * 0.08, c.y() + s * 0.12);
        path.lineTo(r.left() + s * 0.8, c.y() + s * 0.12);
        path.arcTo(QRectF(r.left() + s * 0.7, c.y() + s * 0.12, s * 0.2, s * 0.2), 90, -270);
        p.drawPath(path);
    } else if (name == QLatin1String("cloud")) {
        p.drawPath(cloudPath(QRectF(r.left() + s * 0.06, r.top() + s * 0.22, s * 0.88, s * 0.52)));
    }
    p.restore();
}

} // namespace WeatherSymbol
