#include "views/kit/PaintBands.h"

#include <QPainter>

namespace PaintBands {

void paint(QPainter &painter, const QRectF &area, const std::function<void()> &paint)
{
    const QTransform toDevice = painter.deviceTransform();
    const QRect device = toDevice.mapRect(area).toAlignedRect();
    if (device.height() <= kDeviceRows || toDevice.type() > QTransform::TxScale || !toDevice.isInvertible()) {
        paint();
        return;
    }
    // Whole device rows, mapped back: the engine rounds the clip to the same rows, so the bands
    // meet without a gap or an overlap.
    const QTransform toLogical = toDevice.inverted();
    for (int y = device.top(); y <= device.bottom(); y += kDeviceRows) {
        painter.save();
        painter.setClipRect(
            toLogical.mapRect(QRectF(device.left(), y, device.width(), kDeviceRows)), Qt::IntersectClip);
        paint();
        painter.restore();
    }
}

} // namespace PaintBands
