/*
 * Draws a filled rounded rectangle behind a bold label and animates it with two values: hover
 * blends the fill and press scales the whole button. The change handlers only set new targets;
 * each animation frame asks for a repaint, and paint() reads the current values instead of the
 * state passed to it.
 */
#include "views/kit/SurfaceButtonStyle.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"
#include "views/kit/ScaleAbout.h"
#include "views/kit/Typeface.h"

#include <algorithm>

SurfaceButtonStyle::SurfaceButtonStyle()
{
    m_hover.setOnFrame([this] { requestUpdate(); });
    m_scale.setOnFrame([this] { requestUpdate(); });
}

QColor SurfaceButtonStyle::fill(qreal hover)
{
    if (Ink::glass)
        return Animator::mix(Ink::primary(0.06), Ink::primary(0.1), hover);
    return Animator::mix(QColor::fromRgbF(0.075, 0.075, 0.075), QColor::fromRgbF(0.12, 0.12, 0.12), hover);
}

QSizeF SurfaceButtonStyle::sizeFor(const ButtonLabel &label) const
{
    // The same bold font as in paint(), so that the measured width is the one drawn.
    const QFont font = Typeface::text(kFontSize, QFont::Bold);
    return label.naturalSize(&font) + QSizeF(2 * kPaddingH, 2 * kPaddingV);
}

void SurfaceButtonStyle::paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &)
{
    QFont font = Typeface::text(kFontSize, QFont::Bold);
    // Given less than its natural width, the padding gives way first, then the text shrinks to
    // fit rather than being cut.
    const qreal natural = label.naturalSize(&font).width();
    // std::clamp() needs kMinimumPaddingH to be no greater than kPaddingH. Spare width beyond the
    // full padding stays inside `inner`.
    const qreal padding = std::clamp((rect.width() - natural) / 2, kMinimumPaddingH, kPaddingH);
    const QRectF inner = rect.adjusted(padding, kPaddingV, -padding, -kPaddingV);
    // A label 100 wide with 80 left is set at 0.8 of the font size, unless kMinimumTextScale is
    // larger and stops the shrinking there.
    if (natural > inner.width() && inner.width() > 0)
        font = Typeface::text(kFontSize * std::max(kMinimumTextScale, inner.width() / natural), QFont::Bold);
    const QColor ink = Ink::primary();
    painter.save();
    // Applied before the fill and the label, so both shrink together about the centre; restore()
    // then gives the caller its transform back.
    scaleAbout(painter, rect.center(), m_scale.value());
    painter.fillPath(ContinuousShape::roundedRect(rect, kCornerRadius), fill(m_hover.value()));
    label.paint(painter, inner, &font, &ink);
    painter.restore();
}

void SurfaceButtonStyle::hoveringChanged(bool hovering)
{
    m_hover.easeTo(hovering ? 1 : 0, Animator::easeOut(), kHoverFadeMs);
}

void SurfaceButtonStyle::pressedChanged(bool pressed)
{
    m_scale.springTo(pressed ? kPressedScale : 1, kPressSpring);
}
