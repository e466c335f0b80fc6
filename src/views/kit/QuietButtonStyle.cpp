#include "views/kit/QuietButtonStyle.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/Skin.h"
#include "views/kit/Typeface.h"

QuietButtonStyle::QuietButtonStyle(const QColor &tint)
    : m_tint(tint)
{
}

QColor QuietButtonStyle::well(const ButtonState &state)
{
    return state.hovering && state.enabled ? Skin::wellHover() : Skin::well();
}

QSizeF QuietButtonStyle::sizeFor(const ButtonLabel &label) const
{
    const QFont font = Typeface::text(kFontSize, QFont::Medium);
    return label.naturalSize(&font) + QSizeF(2 * kPaddingH, 2 * kPaddingV);
}

void QuietButtonStyle::paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &state)
{
    const QFont font = Typeface::text(kFontSize, QFont::Medium);
    QColor ink = m_tint;
    ink.setAlphaF(m_tint.alphaF() * (state.enabled ? 1.0 : 0.35));
    painter.save();
    if (state.pressed)
        painter.setOpacity(painter.opacity() * kPressedOpacity);
    painter.fillPath(ContinuousShape::capsule(rect), well(state));
    label.paint(painter, rect.adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV), &font, &ink);
    painter.restore();
}
