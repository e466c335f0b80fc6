/*
 * Holds the dark colours as functions that each return a reference to one constant, and builds two
 * things from them and from fixed whites: the gradient for a card's edge and a QPalette for stock
 * Qt controls. Callers share the same colour objects, so code that needs a variant, such as the
 * faded label below, has to change a copy.
 */
#include "views/kit/Skin.h"

namespace {

QColor rgb(qreal r, qreal g, qreal b, qreal a = 1)
{
    return QColor::fromRgbF(r, g, b, a);
}

} // namespace

// Function-local statics: built once, safely, whichever caller comes first.
#define QB_SKIN_COLOR(name, ...)                                                                                       \
    const QColor &name()                                                                                               \
    {                                                                                                                  \
        static const QColor color = rgb(__VA_ARGS__);                                                                  \
        return color;                                                                                                  \
    }

namespace Skin {

// Channels run from 0 to 1. Three numbers give an opaque colour through rgb()'s default alpha; a
// fourth makes it translucent, so that what lies beneath shows through.
QB_SKIN_COLOR(ground, 0.043, 0.043, 0.047)
QB_SKIN_COLOR(groundTop, 0.075, 0.075, 0.086)
QB_SKIN_COLOR(sidebarGround, 0.031, 0.031, 0.035)
QB_SKIN_COLOR(card, 0.086, 0.086, 0.094)
QB_SKIN_COLOR(well, 0.145, 0.145, 0.157)
QB_SKIN_COLOR(wellHover, 0.196, 0.196, 0.208)
QB_SKIN_COLOR(border, 1, 1, 1, 0.07)
QB_SKIN_COLOR(divider, 1, 1, 1, 0.055)
QB_SKIN_COLOR(label, 1, 1, 1)
QB_SKIN_COLOR(secondaryLabel, 0.61, 0.61, 0.64)
QB_SKIN_COLOR(tertiaryLabel, 0.42, 0.42, 0.45)
QB_SKIN_COLOR(accent, 0.039, 0.518, 1.0)
QB_SKIN_COLOR(destructive, 1.0, 0.271, 0.227)
QB_SKIN_COLOR(positive, 0.188, 0.82, 0.345)
QB_SKIN_COLOR(switchOff, 0.24, 0.24, 0.26)

QLinearGradient cardEdge(qreal top, qreal bottom)
{
    // The gradient is vertical and set in the painter's own coordinates, so `top` and `bottom`
    // must be the card's real edges: for 10 and 110, the middle stop falls at y = 60.
    QLinearGradient gradient(0, top, 0, bottom);
    gradient.setColorAt(0.0, rgb(1, 1, 1, 0.16));
    gradient.setColorAt(0.5, rgb(1, 1, 1, 0.06));
    gradient.setColorAt(1.0, rgb(1, 1, 1, 0.03));
    return gradient;
}

QPalette settingsPalette(QPalette base)
{
    // Without a colour group, setColor() writes the active, inactive and disabled groups alike.
    // The disabled overrides therefore have to come after these lines, or they would be
    // overwritten. Roles not named here keep what `base` brought.
    base.setColor(QPalette::Window, ground());
    base.setColor(QPalette::WindowText, label());
    base.setColor(QPalette::Base, well());
    base.setColor(QPalette::Text, label());
    base.setColor(QPalette::Button, well());
    base.setColor(QPalette::ButtonText, label());
    // A chosen entry of a pop-up or selected text: the window's accent, not the style's blue.
    base.setColor(QPalette::Highlight, accent());
    base.setColor(QPalette::HighlightedText, label());
    // A disabled control reads as one: its text faded, its face sunk towards the ground.
    QColor faded = label();
    faded.setAlphaF(kDisabledTextOpacity);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        base.setColor(QPalette::Disabled, role, faded);
    base.setColor(QPalette::Disabled, QPalette::Button, ground());
    return base;
}

} // namespace Skin

#undef QB_SKIN_COLOR
