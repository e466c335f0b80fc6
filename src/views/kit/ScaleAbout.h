// Scales what a painter draws next about a point, so a control shrinks or grows in place
// (a press, a pop, a check mark growing).
#pragma once

#include <QPainter>
#include <QPointF>

inline void scaleAbout(QPainter &painter, QPointF centre, qreal factor)
{
    painter.translate(centre);
    painter.scale(factor, factor);
    painter.translate(-centre);
}
