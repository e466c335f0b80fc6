// The keyboard focus ring of the settings controls: a light accent outline along the inside
// of the control's own shape, so a Tab always shows where the next Space lands.
#pragma once

#include <QPainterPath>

class QPainter;
class QWidget;

namespace FocusRing {

inline constexpr qreal kWidthPt = 2;

// Whether `control` shows a ring now: it has the focus in the active window.
bool isShown(const QWidget &control);
// Draws the ring around `shape` (in the painter's coordinates).
void paint(QPainter &painter, const QPainterPath &shape);
// The ring's path along the inside of a rounded rectangle of `radius`.
QPainterPath around(const QRectF &rect, qreal radius);

} // namespace FocusRing
