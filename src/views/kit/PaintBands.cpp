#include "views/kit/PaintBands.h"

#include "views/kit/ScratchImage.h"

#include <QPainter>
#include <QPainterPath>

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

void fillPath(QPainter &painter, const QPainterPath &path, const QColor &colour)
{
    const QTransform toDevice = painter.deviceTransform();
    const qreal scale = toDevice.m11();
    if (colour.alpha() == 255 || colour.alpha() == 0 || toDevice.type() > QTransform::TxScale || scale <= 0
        || !qFuzzyCompare(scale, toDevice.m22()) || painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        painter.fillPath(path, colour);
        return;
    }
    const QRect pixels = toDevice.mapRect(path.boundingRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (pixels.isEmpty())
        return;
    thread_local ScratchImage scratch;
    QImage layer = scratch.take(pixels.size(), 1);
    {
        QPainter p(&layer);
        p.setRenderHints(painter.renderHints());
        p.translate(-QPointF(pixels.topLeft()));
        p.setTransform(toDevice, true);
        QColor opaque = colour;
        opaque.setAlpha(255);
        p.fillPath(path, opaque);
    }
    // Laid on where the painter puts those device pixels, one layer pixel to one device pixel.
    layer.setDevicePixelRatio(scale);
    painter.save();
    painter.setOpacity(painter.opacity() * colour.alphaF());
    painter.drawImage(toDevice.inverted().map(QPointF(pixels.topLeft())), layer);
    painter.restore();
}

} // namespace PaintBands
