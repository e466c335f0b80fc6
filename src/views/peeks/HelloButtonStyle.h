// The primary button of the first-run hello step: an icon and a title in white on an accent
// capsule that shrinks and dims on a spring while held.
#pragma once

#include "views/kit/Animator.h"
#include "views/kit/ButtonStyle.h"

class HelloButtonStyle : public ButtonStyle
{
public:
    static constexpr qreal kFontSize = 12.5;
    static constexpr qreal kIconSize = 12;
    static constexpr qreal kIconSpacing = 5;
    static constexpr qreal kPaddingH = 13;
    static constexpr qreal kPaddingV = 6;
    static constexpr qreal kPressedOpacity = 0.75;
    static constexpr qreal kPressedScale = 0.96;
    static constexpr Spring kPressSpring {0.22, 0.7};

    HelloButtonStyle();

    // The label's symbol is its icon, its text the title.
    QSizeF sizeFor(const ButtonLabel &label) const override;
    void paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &state) override;
    void pressedChanged(bool pressed) override;

    qreal currentScale() const;
    qreal currentOpacity() const;

private:
    Animator m_press {0};
};
