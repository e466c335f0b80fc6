// Rounded rectangles with continuous ("squircle") corners: each corner eases out of its
// straight edges instead of meeting a circular arc abruptly. A capsule is the special
// case of a radius of half the shorter side, where the corners become plain arcs.
#pragma once

#include <QPainterPath>
#include <QRectF>

namespace ContinuousShape {

QPainterPath roundedRect(const QRectF &rect, qreal radius);
QPainterPath capsule(const QRectF &rect);

} // namespace ContinuousShape
