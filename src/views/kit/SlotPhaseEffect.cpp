#include "views/kit/SlotPhaseEffect.h"

#include "views/kit/Blur.h"
#include "views/kit/PaintBands.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

SlotPhase SlotPhase::mix(const SlotPhase &from, const SlotPhase &to, qreal t)
{
    return {from.scale + (to.scale - from.scale) * t, qMax<qreal>(0, from.blur + (to.blur - from.blur) * t),
        qBound<qreal>(0, from.opacity + (to.opacity - from.opacity) * t, 1)};
}

SlotPhaseEffect::SlotPhaseEffect(QObject *parent)
    : QGraphicsEffect(parent)
{
}

SlotPhaseEffect::SlotPhaseEffect(Anchor anchor, QObject *parent)
    : QGraphicsEffect(parent)
    , m_anchor(anchor)
{
}

void SlotPhaseEffect::setPhase(const SlotPhase &phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    updateBoundingRect();
    update();
}

QRectF SlotPhaseEffect::boundingRectFor(const QRectF &rect) const
{
    const qreal reach = 3 * Blur::sigmaForRadius(m_phase.blur) + qMax<qreal>(0, m_phase.scale - 1) * rect.width();
    return rect.adjusted(-reach, -reach, reach, reach);
}

bool SlotPhaseEffect::looksInPlace(const QPainter &painter) const
{
    // Within half a level of opaque, unblurred, and no pixel moved by a quarter of a device
    // pixel: what the content looks like once in place (the last third of a spring's frames).
    const qreal scale = Blur::deviceScale(painter);
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    const QPointF anchor = anchorIn(source);
    const qreal reach = qMax(qMax(anchor.x() - source.left(), source.right() - anchor.x()),
        qMax(anchor.y() - source.top(), source.bottom() - anchor.y()));
    return m_phase.opacity >= 1 - 0.5 / 255 && Blur::leavesAsIs(Blur::sigmaForRadius(m_phase.blur) * scale)
        && std::abs(m_phase.scale - 1) * reach * scale <= 0.25;
}

QPixmap SlotPhaseEffect::contentPicture(const QPainter &painter, QPoint &offset)
{
    // Qt's effect source files each picture it makes of the content in QPixmapCache, and takes
    // it out again as soon as any widget inside asks to be repainted (a change, a move, one
    // shown or hidden): while the cache still shares the last picture, it shows the content as
    // it is. Qt files no repaint of a widget off screen (showing it again files one for each
    // widget inside), so the picture is kept only while the content is on screen.
    auto *content = qobject_cast<QWidget *>(parent());
    const bool watchable
        = content && content->graphicsEffect() == this && content->isVisible() && content->window()->backingStore();
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QSize size = (sourceBoundingRect(Qt::LogicalCoordinates).size() * dpr).toSize();
    if (watchable && !m_picture.isNull() && !m_picture.isDetached() && m_picture.devicePixelRatio() == dpr
        && m_picture.size() == size) {
        offset = m_pictureOffset;
        return m_picture;
    }
    QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    m_picture = watchable ? picture : QPixmap();
    m_pictureOffset = offset;
    return picture;
}

QPointF SlotPhaseEffect::anchorIn(const QRectF &source) const
{
    return {source.center().x(), m_anchor == Anchor::centre ? source.center().y() : source.top()};
}

void SlotPhaseEffect::draw(QPainter *painter)
{
    if (m_phase.opacity <= 0)
        return;
    QPoint offset;
    const QPixmap pixmap = contentPicture(*painter, offset);
    if (pixmap.isNull())
        return;
    // (Not drawSource(): under QWidget::render onto a picture of a parent, it places the
    // content twice as far from the parent's origin.)
    const SlotPhase phase = looksInPlace(*painter) ? SlotPhase {} : m_phase;
    const qreal dpr = pixmap.devicePixelRatio();
    // Blurred into the frames' scratch; a strong blur at a reduced size, enlarged below in the
    // same resampling that scales it.
    Blur::Reduced blurred = Blur::blurredCopy(pixmap.toImage(), Blur::sigmaForRadius(phase.blur) * dpr, m_frames);
    QImage image = std::move(blurred.image); // not shared, so given its ratio without a copy
    const qreal imageDpr = dpr / blurred.reduction;
    image.setDevicePixelRatio(imageDpr);

    const QPointF anchor = anchorIn(sourceBoundingRect(Qt::LogicalCoordinates));
    const QPointF at = QPointF(offset) - QPointF(blurred.margin, blurred.margin) / imageDpr;
    painter->save();
    painter->setOpacity(painter->opacity() * phase.opacity);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(anchor);
    painter->scale(phase.scale, phase.scale);
    painter->translate(-anchor);
    // Qt 6.4 hands a smoothly scaled or shifted image to its global thread pool in pieces and
    // waits for each, many thread wake-ups a frame; resampled here to whole device pixels, the
    // image is laid on in one blend on this thread.
    const QTransform toDevice = painter->deviceTransform();
    const qreal scale = toDevice.m11();
    const QRectF target = toDevice.mapRect(QRectF(at, QSizeF(image.size()) / imageDpr));
    const bool whole = target.size() == QSizeF(image.size()) && target.topLeft() == target.topLeft().toPoint();
    // Only where the painter's transform tells the whole way to the device (a widget rendered
    // onto another painter may be scaled further by the engine, unseen here).
    const bool known = qFuzzyCompare(scale, phase.scale * dpr) && qFuzzyCompare(scale, toDevice.m22());
    if (whole || !known || toDevice.type() > QTransform::TxScale) {
        painter->drawImage(at, image);
    } else {
        const QRect pixels = target.toAlignedRect();
        QImage resampled = m_resampled.take(pixels.size(), 1);
        resample(image, target.translated(-QPointF(pixels.topLeft())), resampled);
        // Laid on where the painter puts those device pixels, one pixel to one device pixel.
        resampled.setDevicePixelRatio(scale);
        const QPointF topLeft = toDevice.inverted().map(QPointF(pixels.topLeft()));
        // (The repaint's clip may be several rectangles.)
        PaintBands::paint(
            *painter, QRectF(topLeft, QSizeF(pixels.size()) / scale), [&] { painter->drawImage(topLeft, resampled); });
    }
    painter->restore();
}

void SlotPhaseEffect::resample(const QImage &from, const QRectF &target, QImage &into)
{
    // Bilinear, in 1/256ths of a pixel, one axis at a time: each source row needed is resampled
    // along x once, then neighbouring rows are mixed. Pixels beyond the image are transparent.
    const int width = from.width();
    const int height = from.height();
    const qreal sx = width / target.width();
    const qreal sy = height / target.height();
    const auto mix = [](quint32 a, quint32 b, quint32 wb) {
        const quint32 wa = 256 - wb;
        const quint32 rb = (((a & 0xff00ff) * wa + (b & 0xff00ff) * wb) >> 8) & 0xff00ff;
        const quint32 ag = (((a >> 8) & 0xff00ff) * wa + ((b >> 8) & 0xff00ff) * wb) & 0xff00ff00;
        return rb | ag;
    };
    const int outWidth = into.width();
    std::vector<int> columns(outWidth); // index into `padded`: one clear pixel each side
    std::vector<quint32> weights(outWidth);
    for (int x = 0; x < outWidth; ++x) {
        const qreal u = (x + 0.5 - target.left()) * sx - 0.5;
        const int column = int(std::floor(u));
        weights[x] = quint32(std::lround((u - column) * 256));
        columns[x] = std::clamp(column, -1, width - 1) + 1;
    }
    std::vector<quint32> padded(width + 2, 0);
    std::vector<quint32> above(outWidth), below(outWidth);
    int aboveRow = INT_MIN;
    int belowRow = INT_MIN;
    const auto along = [&](int row, std::vector<quint32> &out) {
        if (row < 0 || row >= height) {
            std::fill(out.begin(), out.end(), 0);
            return;
        }
        const auto *line = reinterpret_cast<const quint32 *>(from.constScanLine(row));
        std::copy(line, line + width, padded.begin() + 1);
        for (int x = 0; x < outWidth; ++x)
            out[x] = mix(padded[columns[x]], padded[columns[x] + 1], weights[x]);
    };
    for (int y = 0; y < into.height(); ++y) {
        const qreal v = (y + 0.5 - target.top()) * sy - 0.5;
        const int row = int(std::floor(v));
        const quint32 wy = quint32(std::lround((v - row) * 256));
        if (row != aboveRow) {
            if (row == belowRow) {
                std::swap(above, below);
                belowRow = INT_MIN;
            } else {
                along(row, above);
            }
            aboveRow = row;
        }
        if (row + 1 != belowRow) {
            along(row + 1, below);
            belowRow = row + 1;
        }
        auto *out = reinterpret_cast<quint32 *>(into.scanLine(y));
        for (int x = 0; x < outWidth; ++x)
            out[x] = mix(above[x], below[x], wy);
    }
}
