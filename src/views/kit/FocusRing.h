// The keyboard focus ring of the settings controls: a light accent outline along the inside
// of the control's own shape, so a Tab always shows where the next Space lands.
#pragma once

#include <QPainterPath>

class QPainter;
class QWidget;

namespace FocusRing {

inline constexpr qreal kWidthPt = 2;

// Whether `control` shows a ring now: it has the focus in the active window, and the keyboard,
// not the pointer, was used last.
bool isShown(const QWidget &control);
// The keyboard, not the pointer, was used last (in any window of the program).
bool keyboardUsedLast();
// Starts telling keyboard use from pointer use; controls that draw a ring call it when made, so
// the first key is seen.
void watchInput();
// Draws the ring around `shape` (in the painter's coordinates).
void paint(QPainter &painter, const QPainterPath &shape);
// The ring's path along the inside of a rounded rectangle of `radius`.
QPainterPath around(const QRectF &rect, qreal radius);

// Marks a control that draws the ring itself (the kit's buttons, switches and rows).
void drawsItself(QWidget &control);
bool drawsItselfFor(const QWidget &control);
// Gives a control that draws no ring of its own (a standard field, pop-up or button, whose
// style draws its own faint focus, if any) the ring on top of it while it has the focus.
// Once per control; later calls do nothing.
void addTo(QWidget &control);
// The radius of the ring added to standard controls.
inline constexpr qreal kAddedRadiusPt = 5;

} // namespace FocusRing
