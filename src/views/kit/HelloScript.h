// The word "hello" as one continuous pen stroke: a fixed path in design coordinates
// (origin top left, y down), fitted into any rectangle, and trimmed along its length to
// draw the writing part-way.
#pragma once

#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>

namespace HelloScript {

// The word in design coordinates.
QPainterPath designPath();
// The drawn curves' bounds grown by 18 on every side; computed once.
const QRectF &bounds();
// The mapping that aspect-fits `bounds` into `rect`, centred.
QTransform fitting(const QRectF &rect);
// The design path fitted into `rect`.
QPainterPath path(const QRectF &rect);
// The fitted stroke from its start up to `fraction` (0…1) of its length, as a polyline.
QPolygonF trimmed(const QRectF &rect, qreal fraction);

} // namespace HelloScript
