// For buttons that keep their own look: a press shrinks to 94 % and dims to 75 % on a spring;
// a disabled button shows at 35 %.
#pragma once

#include "views/kit/Animator.h"
#include "views/kit/ButtonStyle.h"

class PlainPressStyle : public ButtonStyle
{
public:
    static constexpr qreal kPressedScale = 0.94;
    static constexpr qreal kPressedOpacity = 0.75;
    static constexpr qreal kDisabledOpacity = 0.35;
    static constexpr Spring kPressSpring {0.22, 0.7};

    PlainPressStyle();

    QSizeF sizeFor(const ButtonLabel &label) const override { return label.naturalSize(); }
    void paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &state) override;
    void pressedChanged(bool pressed) override;

    // 0 at rest, 1 fully pressed.
    qreal pressProgress() const { return m_press.value(); }

private:
    Animator m_press {0};
};
