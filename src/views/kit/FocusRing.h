// The keyboard focus ring of the settings controls: a light accent outline along the inside
// of the control's own shape, so a Tab always shows where the next Space lands. It is for the
// keyboard only: a click, which also moves the focus (or a window handing it to its first
// control), draws none, until a key is pressed again.
#pragma once

#include <QPainterPath>

class QPainter;
class QWidget;

namespace FocusRing {

inline constexpr qreal kWidthPt = 2;

// Whether `control` shows a ring now: it has the focus in the active window, and the keyboard,
// not the pointer, was used last.
bool isShown(const QWidget &control);
// Starts telling keyboard use from pointer use; controls that draw a ring call it when made, so
// the first key is seen.
void watchInput();
// Draws the ring around `shape` (in the painter's coordinates).
void paint(QPainter &painter, const QPainterPath &shape);
// The ring's path along the inside of a rounded rectangle of `radius`.
QPainterPath around(const QRectF &rect, qreal radius);

} // namespace FocusRing
