/*
 * Paints the logo in layers, back to front, from measures that forSize derives from the side
 * alone. The static paint serves both the widget and callers with a painter of their own. The
 * shadow has two routes: paint casts it when asked, while the widget hangs a ShadowEffect on
 * itself once and paints without one, so that it is not drawn twice.
 */
#include "views/kit/AppMark.h"

#include "views/kit/Blur.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/NotchShape.h"
#include "views/kit/ShadowEffect.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>

AppMark::Metrics AppMark::Metrics::forSize(qreal s)
{
    Metrics m {};
    m.size = s;
    // The island's share grows when the detail goes. At 64 it is 38.4 wide and 12.8 high; at 63 it
    // is 39.06 by 16.38, larger although the mark is smaller.
    m.detailed = s >= kDetailThreshold;
    m.islandHeight = (m.detailed ? 0.2 : 0.26) * s;
    m.islandWidth = (m.detailed ? 0.6 : 0.62) * s;
    m.islandTopRadius = 0.3 * m.islandHeight;
    m.islandBottomRadius = 0.52 * m.islandHeight;
    m.lensDiameter = 0.17 * m.islandHeight;
    m.lensCentreY = 0.48 * m.islandHeight;
    m.cornerRadius = 0.2237 * s;
    // The lower bound takes over below a side of 150, where 0.005 of it would be thinner than
    // 0.75.
    m.rimWidth = qMax(0.005 * s, 0.75);
    // An opacity of 0 is also the switch: the constructor and paint then skip the shadow
    // altogether.
    m.markShadowOpacity = m.detailed ? 0.28 : 0;
    m.markShadowRadius = 0.035 * s;
    m.markShadowOffset = 0.015 * s;
    m.islandShadowOpacity = m.detailed ? 0.35 : 0;
    m.islandShadowRadius = 0.025 * s;
    m.islandShadowOffset = 0.012 * s;
    return m;
}

AppMark::AppMark(qreal size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    const Metrics m = Metrics::forSize(size);
    if (m.markShadowOpacity > 0) {
        setGraphicsEffect(new ShadowEffect(
            [radius = m.cornerRadius, s = size](const QRectF &bounds) {
                // The shape takes its size from the mark, not from the bounds, which are rounded
                // up: a mark of 64.5 sits in a widget of 65.
                return ContinuousShape::roundedRect(QRectF(bounds.topLeft(), QSizeF(s, s)), radius);
            },
            QColor::fromRgbF(0, 0, 0, m.markShadowOpacity), m.markShadowRadius, QPointF(0, m.markShadowOffset), this));
    }
}

QSize AppMark::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void AppMark::paint(QPainter &painter, const QRectF &rect, bool withShadow)
{
    // In a rectangle that is not square the mark takes the shorter side and stays at the top left.
    const qreal s = qMin(rect.width(), rect.height());
    const Metrics m = Metrics::forSize(s);
    const QRectF square(rect.topLeft(), QSizeF(s, s));
    const QPainterPath tileShape = ContinuousShape::roundedRect(square, m.cornerRadius);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Cast before the clip is set, since the tile's clip would cut away what falls outside it.
    if (withShadow && m.markShadowOpacity > 0) {
        Blur::paintShadow(painter, tileShape, QColor::fromRgbF(0, 0, 0, m.markShadowOpacity), m.markShadowRadius,
            QPointF(0, m.markShadowOffset));
    }
    painter.setClipPath(tileShape, Qt::IntersectClip);

    // The tile: a light vertical gradient, a sheen from the top centre, a faint lower shade.
    QLinearGradient base(square.topLeft(), square.bottomLeft());
    base.setColorAt(0, QColor(244, 244, 246));
    base.setColorAt(1, QColor(198, 198, 204));
    painter.fillRect(square, base);
    QRadialGradient sheen(QPointF(square.center().x(), square.top()), 0.75 * s);
    sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.55));
    sheen.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    painter.fillRect(square, sheen);
    QLinearGradient shade(square.topLeft(), square.bottomLeft());
    // Above its first stop a gradient keeps that stop's colour, so the upper 55% stays unshaded.
    shade.setColorAt(0.55, QColor::fromRgbF(0, 0, 0, 0));
    shade.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, 0.09));
    painter.fillRect(square, shade);

    // The island hangs from the top edge, centred.
    const QRectF island(square.center().x() - m.islandWidth / 2, square.top(), m.islandWidth, m.islandHeight);
    const QPainterPath islandShape = NotchShape {m.islandTopRadius, m.islandBottomRadius}.path(island);
    // Drawn under the tile's clip and before the island, so it darkens only the tile around the
    // island.
    if (m.islandShadowOpacity > 0) {
        Blur::paintShadow(painter, islandShape, QColor::fromRgbF(0, 0, 0, m.islandShadowOpacity), m.islandShadowRadius,
            QPointF(0, m.islandShadowOffset));
    }
    // This inner state confines the fill, highlight and lens to the island; it must be restored
    // before the rim, which runs round the whole tile.
    painter.save();
    painter.setClipPath(islandShape, Qt::IntersectClip);
    painter.fillRect(island, Qt::black);
    if (m.detailed) {
        const QRectF strip(island.left(), island.top(), island.width(), 0.45 * m.islandHeight);
        QLinearGradient highlight(strip.topLeft(), strip.bottomLeft());
        highlight.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.12));
        highlight.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
        painter.fillRect(strip, highlight);

        const qreal d = m.lensDiameter;
        // For a side of 100 the island is 20 high, so the lens is 3.4 across and spans 7.9 to 11.3
        // below the top.
        const QRectF lens(island.center().x() - d / 2, island.top() + m.lensCentreY - d / 2, d, d);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(46, 46, 51));
        painter.drawEllipse(lens);
        const qreal border = qMax(0.08 * d, 0.5);
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.1), border));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(lens.adjusted(border / 2, border / 2, -border / 2, -border / 2));
    }
    painter.restore();

    // The rim: an inner border, bright at the top and fading downwards.
    const qreal w = m.rimWidth;
    QLinearGradient rim(square.topLeft(), square.bottomLeft());
    rim.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.95));
    rim.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.25));
    painter.setPen(QPen(QBrush(rim), w));
    painter.setBrush(Qt::NoBrush);
    // A stroke straddles its path, so the path moves in by half the width and its radius shrinks
    // as much. At a side of 200 the width is 1 and the radius 44.24 instead of 44.74, which puts
    // the stroke's outer edge on the tile's edge.
    painter.drawPath(
        ContinuousShape::roundedRect(square.adjusted(w / 2, w / 2, -w / 2, -w / 2), m.cornerRadius - w / 2));
    painter.restore();
}

void AppMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The widget's shadow comes from its effect, which may draw beyond its bounds.
    paint(painter, QRectF(0, 0, m_size, m_size), false);
}
