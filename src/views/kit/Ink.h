// The notch's palette: fixed sRGB colours and the process-wide glass flag.
#pragma once

#include <QColor>

namespace Ink {

const QColor &accent(); // 1484FB
const QColor &today();
const QColor &weekend();
const QColor &overdue();

// True while the glass look is in effect; only the settings object writes it. It never
// becomes true on Linux: there is no system glass material to draw with.
inline bool glass = false;

// Primary content: the primary label colour under glass, else white.
QColor primary(qreal opacity = 1);
// Fixed opaque greys of the non-glass look.
QColor secondary(); // white level 0.72: secondary text
QColor faint(); // 0.55: faint text and times
QColor groove(); // 0.24: empty grooves and bars

} // namespace Ink
