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
    // The shadow only changes with the size and the scale; repaints inside reuse it.
    const qreal scale = Blur::deviceScale(*painter);
    if (m_cache.image.isNull() || m_cachedSize != bounds.size() || m_cachedScale != scale) {
        m_cache = Blur::shadow(m_shape(QRectF(QPointF(), bounds.size())), m_color, m_radius, scale);
        m_cachedSize = bounds.size();
        m_cachedScale = scale;
    }
    if (!m_cache.image.isNull())
        painter->drawImage(bounds.topLeft() + m_cache.topLeft + m_offset, m_cache.image);
    painter->drawPixmap(offset, pixmap);
}
