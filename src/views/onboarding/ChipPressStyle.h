// Press feedback of the tour's chips and rows: the label, drawn by its owner, shrinks to 95 %
// on a spring while held. The label's draw size is the button's size.
#pragma once

#include "views/kit/Animator.h"
#include "views/kit/ButtonStyle.h"

class ChipPressStyle : public ButtonStyle
{
public:
    static constexpr qreal kPressedScale = 0.95;
    static constexpr Spring kPressSpring {0.2, 0.7};

    ChipPressStyle();

    QSizeF sizeFor(const ButtonLabel &label) const override { return label.drawSize; }
    void paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &state) override;
    void pressedChanged(bool pressed) override;

    qreal currentScale() const { return m_scale.value(); }

private:
    Animator m_scale {1};
};
