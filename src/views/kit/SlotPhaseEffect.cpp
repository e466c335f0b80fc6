#include "views/kit/SlotPhaseEffect.h"

#include "views/kit/Blur.h"

#include <QPainter>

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

void SlotPhaseEffect::draw(QPainter *painter)
{
    if (m_phase.opacity <= 0)
        return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    const qreal dpr = pixmap.devicePixelRatio();
    const qreal sigma = Blur::sigmaForRadius(m_phase.blur) * dpr;
    const int margin = int(std::ceil(3 * sigma));
    // Drawn at one device pixel per pixel, then given the pixmap's ratio.
    QImage image = m_frames.take(pixmap.size() + QSize(2 * margin, 2 * margin), 1);
    {
        QPainter p(&image);
        p.drawPixmap(margin, margin, pixmap);
    }
    Blur::blurImage(image, sigma);
    image.setDevicePixelRatio(dpr);

    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    const QPointF anchor(source.center().x(), m_anchor == Anchor::centre ? source.center().y() : source.top());
    painter->save();
    painter->setOpacity(painter->opacity() * m_phase.opacity);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(anchor);
    painter->scale(m_phase.scale, m_phase.scale);
    painter->translate(-anchor);
    painter->drawImage(QPointF(offset) - QPointF(margin, margin) / dpr, image);
    painter->restore();
}
