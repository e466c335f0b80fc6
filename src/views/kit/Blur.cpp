#include "views/kit/Blur.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>
#include <vector>

namespace {

// One box pass of width 2·r + 1 along rows (or columns), on premultiplied ARGB.
void boxPass(QImage &image, int r, bool horizontal)
{
    if (r <= 0)
        return;
    quint32 *pixels = reinterpret_cast<quint32 *>(image.bits());
    const qsizetype stride = image.bytesPerLine() / 4;
    const int lines = horizontal ? image.height() : image.width();
    const int length = horizontal ? image.width() : image.height();
    const qsizetype step = horizontal ? 1 : stride;
    const qsizetype lineStep = horizontal ? stride : 1;
    const int window = 2 * r + 1;
    std::vector<quint32> line(length);
    for (int l = 0; l < lines; ++l) {
        quint32 *first = pixels + l * lineStep;
        for (int i = 0; i < length; ++i)
            line[i] = first[i * step];
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            if (i < 0 || i >= length)
                return;
            const quint32 p = line[i];
            sum[0] += sign * int(p >> 24);
            sum[1] += sign * int((p >> 16) & 0xff);
            sum[2] += sign * int((p >> 8) & 0xff);
            sum[3] += sign * int(p & 0xff);
        };
        for (int i = -r; i <= r; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            first[i * step] = (quint32(sum[0] / window) << 24) | (quint32(sum[1] / window) << 16)
                | (quint32(sum[2] / window) << 8) | quint32(sum[3] / window);
            add(i - r, -1);
            add(i + r + 1, 1);
        }
    }
}

} // namespace

namespace Blur {

void blurImage(QImage &image, qreal sigma)
{
    if (sigma <= 0.3 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes of this half-width approach a Gaussian of `sigma`.
    const int r = qMax(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(image, r, true);
        boxPass(image, r, false);
    }
}

qreal deviceScale(const QPainter &painter)
{
    const QPaintDevice *device = painter.device();
    const qreal dpr = device ? device->devicePixelRatioF() : 1.0;
    const QTransform t = painter.combinedTransform();
    return dpr * std::sqrt(std::abs(t.determinant()));
}

qreal shadowReach(qreal radius, QPointF offset)
{
    return 3 * sigmaForRadius(radius) + qMax(std::abs(offset.x()), std::abs(offset.y())) + 1;
}

Shadow shadow(const QPainterPath &shape, const QColor &color, qreal radius, qreal scale)
{
    Shadow result;
    if (color.alpha() == 0 || shape.isEmpty())
        return result;
    scale = qMax<qreal>(1, scale);
    const qreal sigma = sigmaForRadius(radius) * scale;
    const int margin = int(std::ceil(3 * sigma)) + 1;
    const QRectF bounds = shape.boundingRect();
    const QSize size(
        int(std::ceil(bounds.width() * scale)) + 2 * margin, int(std::ceil(bounds.height() * scale)) + 2 * margin);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(margin, margin);
        p.scale(scale, scale);
        p.translate(-bounds.topLeft());
        p.fillPath(shape, Qt::black);
    }
    blurImage(image, sigma);
    {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    image.setDevicePixelRatio(scale);
    result.image = image;
    result.topLeft = bounds.topLeft() - QPointF(margin, margin) / scale;
    return result;
}

void paintShadow(QPainter &painter, const QPainterPath &shape, const QColor &color, qreal radius, QPointF offset)
{
    const Shadow cast = shadow(shape, color, radius, deviceScale(painter));
    if (!cast.image.isNull())
        painter.drawImage(cast.topLeft + offset, cast.image);
}

} // namespace Blur
