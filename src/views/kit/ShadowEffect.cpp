#include "views/kit/ShadowEffect.h"

#include "views/kit/Blur.h"

#include <QPainter>

ShadowEffect::ShadowEffect(Shape shape, const QColor &color, qreal radius, QPointF offset, QObject *parent)
    : QGraphicsEffect(parent)
    , m_shape(std::move(shape))
    , m_color(color)
    , m_radius(radius)
    , m_offset(offset)
{
}

QRectF ShadowEffect::boundingRectFor(const QRectF &rect) const
{
    const qreal reach = Blur::shadowReach(m_radius, m_offset);
    return rect.adjusted(-reach, -reach, reach, reach);
}

void ShadowEffect::draw(QPainter *painter)
{
    // Through a pixmap: drawing the source directly offsets it twice when a parent is
    // rendered with QWidget::render (offscreen pictures).
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    Blur::paintShadow(*painter, m_shape(bounds), m_color, m_radius, m_offset);
    painter->restore();
    painter->drawPixmap(offset, pixmap);
}
