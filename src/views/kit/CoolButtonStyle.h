// The accent capsule of the welcome window and the permissions page: white semibold text on
// the accent, with an accent glow under it; a press dims and shrinks it on a spring.
#pragma once

#include "views/kit/Animator.h"
#include "views/kit/ButtonStyle.h"

#include <QFont>

class CoolButtonStyle : public ButtonStyle
{
public:
    static constexpr qreal kFontSize = 13.5;
    static constexpr qreal kPaddingH = 26;
    static constexpr qreal kPaddingV = 9;
    static constexpr qreal kShadowRadius = 10;
    static constexpr QPointF kShadowOffset {0, 3};
    static constexpr qreal kPressedOpacity = 0.82;
    static constexpr qreal kPressedScale = 0.97;
    static constexpr Spring kPressSpring {0.22, 0.7};

    CoolButtonStyle();

    QSizeF sizeFor(const ButtonLabel &label) const override;
    void paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &state) override;
    void pressedChanged(bool pressed) override;
    // How far the glow reaches past the capsule: the button's widget leaves this much room.
    static qreal glowReach();

private:
    QFont m_font;
    Animator m_press {0};
};
