/*
 * Scales a button's label about its centre: a press or release sets the spring's target, each
 * animation frame requests a repaint, and paint() reads the current scale.
 */
#include "views/onboarding/ChipPressStyle.h"

#include "views/kit/ScaleAbout.h"

ChipPressStyle::ChipPressStyle()
{
    m_scale.setOnFrame([this] { requestUpdate(); });
}

void ChipPressStyle::paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &)
{
    painter.save();
    scaleAbout(painter, rect.center(), m_scale.value());
    label.paint(painter, rect);
    painter.restore();
}

void ChipPressStyle::pressedChanged(bool pressed)
{
    m_scale.springTo(pressed ? kPressedScale : 1, kPressSpring);
}
