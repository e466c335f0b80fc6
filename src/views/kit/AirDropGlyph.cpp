/*
 * Strokes three concentric arcs and fills a small triangle at their centre, with each measure a
 * share of the rectangle's shorter side. The static paint() does the drawing and restores the
 * painter's state, so callers can use it on a painter of their own; paintEvent() merely passes it
 * the widget's rectangle and colour.
 */
#include "views/kit/AirDropGlyph.h"

#include <QPainter>
#include <QPainterPath>

AirDropGlyph::AirDropGlyph(const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void AirDropGlyph::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QPointF AirDropGlyph::centre(QSizeF size)
{
    const qreal s = qMin(size.width(), size.height());
    return {size.width() / 2, size.height() / 2 + 0.18 * s};
}

void AirDropGlyph::paint(QPainter &painter, const QRectF &rect, const QColor &color)
{
    const qreal s = qMin(rect.width(), rect.height());
    const QPointF c = rect.topLeft() + centre(rect.size());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 0.09 * s, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        // The radii are 0.21, 0.37 and 0.53 of s. In a 100 by 100 square the outer arc peaks at y
        // = 68 - 53 = 15, so its 9-point stroke stays inside.
        const qreal r = s * (0.21 + 0.16 * i);
        QPainterPath arc;
        // 200° → 340° through 270° with y down is the top span; Qt's angles run counter-clockwise.
        arc.arcMoveTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 160);
        arc.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 160, -140);
        painter.drawPath(arc);
    }
    QPainterPath triangle;
    // The flat edge lies just above the arcs' centre and the tip 0.16 of s below it.
    triangle.moveTo(c.x() - 0.13 * s, c.y() - 0.02 * s);
    triangle.lineTo(c.x() + 0.13 * s, c.y() - 0.02 * s);
    triangle.lineTo(c.x(), c.y() + 0.16 * s);
    triangle.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.fillPath(triangle, color);
    painter.restore();
}

void AirDropGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_color);
}
