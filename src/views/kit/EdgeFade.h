// A scrolling list or text whose last points fade to nothing instead of ending on a cut line.
#pragma once

#include <QtGlobal>

class QWidget;

namespace EdgeFade {

// Gives `widget` an opacity effect once; bottomFade() then sets its mask.
void install(QWidget &widget);
// Opaque down to `heightPt` above the widget's bottom, then fading to `endOpacity` (out, by
// default) at the bottom; no fade at all for a height of 0. Call on each resize.
void bottomFade(QWidget &widget, qreal heightPt, qreal endOpacity = 0);

} // namespace EdgeFade
