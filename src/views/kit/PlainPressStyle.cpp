/*
 * One spring value drives both shrinking and fading: a press change moves its target, its frames
 * request repaints, and painting reads it.
 */
#include "views/kit/PlainPressStyle.h"

#include "views/kit/ScaleAbout.h"

PlainPressStyle::PlainPressStyle()
{
    m_press.setOnFrame([this] { requestUpdate(); });
}

void PlainPressStyle::paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &state)
{
    const qreal t = m_press.value();
    const qreal scale = 1 + (kPressedScale - 1) * t;
    painter.save();
    // At t = 0.5 an enabled button keeps 0.875 of the painter's opacity.
    painter.setOpacity(painter.opacity() * (1 + (kPressedOpacity - 1) * t) * (state.enabled ? 1 : kDisabledOpacity));
    scaleAbout(painter, rect.center(), scale);
    label.paint(painter, rect);
    painter.restore();
}

void PlainPressStyle::pressedChanged(bool pressed)
{
    m_press.springTo(pressed ? 1 : 0, kPressSpring);
}
