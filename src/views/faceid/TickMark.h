// The check-mark stroke inside any rectangle: from the left edge, down to the bottom, up to
// the top-right corner. An open path; the glyphs draw any leading part of it.
#pragma once

#include <QPainterPath>
#include <QRectF>

namespace TickMark {

// `fraction` (clamped to 0…1) of the path's length from its start; empty at 0.
QPainterPath path(const QRectF &rect, double fraction = 1);

} // namespace TickMark
