// Lets a widget cast the soft shadow of its own shape beyond its bounds, the way the
// design's shadows never take layout space. The widget itself is drawn unchanged.
#pragma once

#include "views/kit/Blur.h"

#include <QGraphicsEffect>
#include <functional>

class ShadowEffect : public QGraphicsEffect
{
    Q_OBJECT

public:
    using Shape = std::function<QPainterPath(const QRectF &bounds)>;

    ShadowEffect(Shape shape, const QColor &color, qreal radius, QPointF offset, QObject *parent = nullptr);

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    Shape m_shape;
    QColor m_color;
    qreal m_radius;
    QPointF m_offset;
    Blur::Shadow m_cache;
    QSizeF m_cachedSize;
    qreal m_cachedScale = 0;
};
