// The update peek's icon-and-title label: the icon at 13 pt semibold, 7 pt, then the title in
// the font its button gives it.
#pragma once

#include "views/kit/ButtonLabel.h"

namespace UpdateLabelStyle {

inline constexpr qreal kIconPointSize = 13;
inline constexpr qreal kSpacingPt = 7;

QSizeF size(const ButtonLabel &label, const QFont &titleFont);
// Draws the row centred in `rect`.
void paint(
    QPainter &painter, const QRectF &rect, const ButtonLabel &label, const QFont &titleFont, const QColor &color);

} // namespace UpdateLabelStyle
