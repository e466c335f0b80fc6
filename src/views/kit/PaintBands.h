// Drawing a tall translucent shape a band of rows at a time. Qt 6.4's raster engine hands a
// blend of 96 spans or more (a translucent fill, a recoloured or clipped image: a few spans a
// row, a hundred rows) to its global thread pool in pieces and waits for each: two thread
// wake-ups a piece, many a frame while the notch moves. Under a clip of a few rows each blend
// stays on the painting thread, and every pixel comes out as it would whole.
#pragma once

#include <QColor>
#include <QRectF>
#include <functional>

class QPainter;
class QPainterPath;

namespace PaintBands {

// Device rows a band covers: under the pool's threshold for up to four spans a row (a fill's
// two antialiased edges and its inside, an image under a clip of two rectangles).
inline constexpr int kDeviceRows = 24;

// Calls `paint` once for each band of device rows that `area` (the painter's coordinates)
// covers, the painter clipped to the band; once, unclipped, when one band holds it all or the
// painter rotates or shears.
void paint(QPainter &painter, const QRectF &area, const std::function<void()> &paint);

// Fills `path` with a translucent `colour` as fillPath() does (within a level), without the
// pool: a curved translucent fill has many spans a row, too many for bands, so the shape is
// filled opaque into a scratch layer and laid on at the colour's opacity in one blend.
void fillPath(QPainter &painter, const QPainterPath &path, const QColor &colour);

} // namespace PaintBands
