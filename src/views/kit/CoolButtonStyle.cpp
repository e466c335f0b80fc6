/*
 * Paints a capsule button whose pressed look follows one animated value running from 0 at rest to
 * 1 when held. A press or release only retargets the spring in pressedChanged(); each animation
 * frame then requests a repaint, and paint() derives both scale and opacity from the current
 * value.
 */
#include "views/kit/CoolButtonStyle.h"

#include "views/kit/Blur.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/Skin.h"
#include "views/kit/Typeface.h"

CoolButtonStyle::CoolButtonStyle()
    : m_font(Typeface::text(kFontSize, QFont::DemiBold))
{
    m_press.setOnFrame([this] { requestUpdate(); });
}

QSizeF CoolButtonStyle::sizeFor(const ButtonLabel &label) const
{
    return label.naturalSize(&m_font) + QSizeF(2 * kPaddingH, 2 * kPaddingV);
}

qreal CoolButtonStyle::glowReach()
{
    return Blur::shadowReach(kShadowRadius, kShadowOffset);
}

void CoolButtonStyle::paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &)
{
    const qreal t = m_press.value();
    const qreal scale = 1 + (kPressedScale - 1) * t;
    painter.save();
    // Multiplied into the opacity the painter already has, so an outer fade is kept: at t = 1 a
    // painter at 0.5 draws at 0.41.
    painter.setOpacity(painter.opacity() * (1 + (kPressedOpacity - 1) * t));
    // Moving the centre to the origin and back makes the capsule shrink towards its middle, not
    // its top left corner.
    painter.translate(rect.center());
    painter.scale(scale, scale);
    painter.translate(-rect.center());
    const QPainterPath capsule = ContinuousShape::capsule(rect);
    QColor glow = Skin::accent();
    glow.setAlphaF(0.35f);
    Blur::paintShadow(painter, capsule, glow, kShadowRadius, kShadowOffset);
    painter.fillPath(capsule, Skin::accent());
    const QColor white(Qt::white);
    label.paint(painter, rect.adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV), &m_font, &white);
    painter.restore();
}

void CoolButtonStyle::pressedChanged(bool pressed)
{
    m_press.springTo(pressed ? 1 : 0, kPressSpring);
}
