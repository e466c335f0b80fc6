// The colour roles of the notch's peeks and first-run screens, chosen by Ink::glass on every
// call so that a redraw follows a change of look.
#pragma once

#include <QColor>

namespace PeekInk {

QColor strongText(); // primary label colour, else white
QColor softText(); // secondary label colour, else white level 0.72
QColor faintText(); // tertiary label colour, else white level 0.55
QColor hoverWash(); // primary at 0.1, else white at 0.11
QColor surfaceFill(); // primary at 0.08, else white level 0.13

} // namespace PeekInk
