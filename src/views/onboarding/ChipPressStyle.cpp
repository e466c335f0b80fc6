#include "views/onboarding/ChipPressStyle.h"

ChipPressStyle::ChipPressStyle()
{
    m_scale.setOnFrame([this] { requestUpdate(); });
}

void ChipPressStyle::paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &)
{
    painter.save();
    const QPointF centre = rect.center();
    painter.translate(centre);
    painter.scale(m_scale.value(), m_scale.value());
    painter.translate(-centre);
    label.paint(painter, rect);
    painter.restore();
}

void ChipPressStyle::pressedChanged(bool pressed)
{
    m_scale.springTo(pressed ? kPressedScale : 1, kPressSpring);
}
