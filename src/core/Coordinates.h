// Core states screen logic in a global bottom-left, y-up space (origin at the bottom-left
// corner of the primary screen); Qt and X11 use top-left, y-down. The primary screen's
// height converts between the two; this is the one place that does it.
#pragma once

#include <QPointF>
#include <QRectF>

namespace Coordinates {

QPointF toTopLeft(const QPointF &bottomLeftPoint, qreal primaryScreenHeight);
QRectF toTopLeft(const QRectF &bottomLeftRect, qreal primaryScreenHeight);
QPointF toBottomLeft(const QPointF &topLeftPoint, qreal primaryScreenHeight);
QRectF toBottomLeft(const QRectF &topLeftRect, qreal primaryScreenHeight);

// Whether `rect` holds `point` with its minimum edges inclusive and its maximum edges
// exclusive, as every hit test of the notch counts (QRectF::contains takes both edges).
bool holds(const QRectF &rect, const QPointF &point);

} // namespace Coordinates
