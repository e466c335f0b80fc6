/*
 * Supplies the colours for the capsule its base class lays out, with the button's state changing
 * only the fill's alpha.
 */
#include "views/kit/FilledButtonStyle.h"

FilledButtonStyle::FilledButtonStyle(const QColor &tint)
    : CapsuleButtonStyle(tint, QFont::DemiBold, 16, 8)
{
}

qreal FilledButtonStyle::fillOpacity(const ButtonState &state)
{
    // Tested first, so a disabled button ignores hovering.
    if (!state.enabled)
        return 0.35;
    return state.hovering ? 0.88 : 1.0;
}

QColor FilledButtonStyle::fill(const ButtonState &state) const
{
    QColor color = m_tint;
    color.setAlphaF(m_tint.alphaF() * fillOpacity(state));
    return color;
}

QColor FilledButtonStyle::ink(const ButtonState &) const
{
    return Qt::white;
}
