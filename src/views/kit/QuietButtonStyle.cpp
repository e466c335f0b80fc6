/*
 * Gives the capsule base a fill that answers hover only while enabled, and an ink that fades when
 * disabled.
 */
#include "views/kit/QuietButtonStyle.h"

#include "views/kit/Skin.h"

QuietButtonStyle::QuietButtonStyle(const QColor &tint)
    : CapsuleButtonStyle(tint, QFont::Medium, 14, 7)
{
}

QColor QuietButtonStyle::well(const ButtonState &state)
{
    return state.hovering && state.enabled ? Skin::wellHover() : Skin::well();
}

QColor QuietButtonStyle::ink(const ButtonState &state) const
{
    QColor color = m_tint;
    // A tint of alpha 0.8 drops to 0.28.
    color.setAlphaF(m_tint.alphaF() * (state.enabled ? 1.0 : 0.35));
    return color;
}
