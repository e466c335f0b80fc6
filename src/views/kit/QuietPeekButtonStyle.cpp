/*
 * Two independent animators carry the look: hover changes ease the wash in or out, and press
 * changes spring the scale and opacity. Each animation frame requests a repaint, which reads the
 * current values.
 */
#include "views/kit/QuietPeekButtonStyle.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/PeekInk.h"
#include "views/kit/ScaleAbout.h"
#include "views/kit/Typeface.h"

QuietPeekButtonStyle::QuietPeekButtonStyle()
{
    m_hover.setOnFrame([this] { requestUpdate(); });
    m_press.setOnFrame([this] { requestUpdate(); });
}

QFont QuietPeekButtonStyle::font()
{
    return Typeface::text(kFontSize, QFont::DemiBold);
}

qreal QuietPeekButtonStyle::currentScale() const
{
    // Half pressed gives 1 - 0.04 × 0.5 = 0.98.
    return 1 + (kPressedScale - 1) * m_press.value();
}

qreal QuietPeekButtonStyle::currentOpacity() const
{
    return 1 + (kPressedOpacity - 1) * m_press.value();
}

QSizeF QuietPeekButtonStyle::sizeFor(const ButtonLabel &label) const
{
    const QFont labelFont = font();
    // Measured in the font that painting uses; the padding adds 24 to the width and 12 to the
    // height, and painting takes it off again.
    return label.naturalSize(&labelFont) + QSizeF(2 * kPaddingH, 2 * kPaddingV);
}

void QuietPeekButtonStyle::paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &)
{
    const QFont labelFont = font();
    const QColor ink = PeekInk::softText();
    painter.save();
    painter.setOpacity(painter.opacity() * currentOpacity());
    scaleAbout(painter, rect.center(), currentScale());
    if (m_hover.value() > 0) {
        QColor wash = PeekInk::hoverWash();
        // Multiplies the wash's own alpha, so a full hover shows exactly the wash colour.
        wash.setAlphaF(wash.alphaF() * m_hover.value());
        painter.fillPath(ContinuousShape::capsule(rect), wash);
    }
    label.paint(painter, rect.adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV), &labelFont, &ink);
    painter.restore();
}

void QuietPeekButtonStyle::hoveringChanged(bool hovering)
{
    m_hover.easeTo(hovering ? 1 : 0, Animator::easeOut(), kHoverFadeMs);
}

void QuietPeekButtonStyle::pressedChanged(bool pressed)
{
    m_press.springTo(pressed ? 1 : 0, kPressSpring);
}
