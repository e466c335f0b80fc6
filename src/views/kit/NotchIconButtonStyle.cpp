/*
 * Pointer changes only set targets on two animators, one for the scale and one for the disc; each
 * of their frames requests a repaint, and paint() draws from their current values, not from the
 * button state it is passed.
 */
#include "views/kit/NotchIconButtonStyle.h"

#include "views/kit/Ink.h"
#include "views/kit/ScaleAbout.h"

NotchIconButtonStyle::NotchIconButtonStyle(qreal size, qreal pressedScale)
    : m_size(size)
    , m_pressedScale(pressedScale)
{
    m_scale.setOnFrame([this] { requestUpdate(); });
    m_disc.setOnFrame([this] { requestUpdate(); });
}

void NotchIconButtonStyle::paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &)
{
    painter.save();
    scaleAbout(painter, rect.center(), m_scale.value());
    if (m_disc.value() > 0) {
        QColor disc = Ink::glass ? Ink::primary(0.1) : QColor::fromRgbF(1, 1, 1, 0.11);
        // The fade multiplies the disc's own alpha: 0.11 halfway through becomes 0.055.
        disc.setAlphaF(disc.alphaF() * m_disc.value());
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(rect);
    }
    label.paint(painter, rect);
    painter.restore();
}

bool NotchIconButtonStyle::hitTest(const QRectF &rect, QPointF point) const
{
    // Compares squared distances, so no root is needed. A 32 by 24 rect gives radius 12, and a
    // press doesn't shrink it, since m_scale plays no part.
    const QPointF d = point - rect.center();
    const qreal r = qMin(rect.width(), rect.height()) / 2;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void NotchIconButtonStyle::hoveringChanged(bool hovering)
{
    m_disc.easeTo(hovering ? 1 : 0, Animator::easeOut(), kHoverFadeMs);
}

void NotchIconButtonStyle::pressedChanged(bool pressed)
{
    m_scale.springTo(pressed ? m_pressedScale : 1, kPressSpring);
}
