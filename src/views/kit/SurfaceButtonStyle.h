// Small labelled buttons of the notch on a rounded surface that brightens under the pointer.
#pragma once

#include "views/kit/Animator.h"
#include "views/kit/ButtonStyle.h"

class SurfaceButtonStyle : public ButtonStyle
{
public:
    static constexpr qreal kFontSize = 12.5;
    static constexpr qreal kPaddingH = 14;
    static constexpr qreal kPaddingV = 5;
    // How far a squeezed button's padding and then its text may shrink.
    static constexpr qreal kMinimumPaddingH = 6;
    static constexpr qreal kMinimumTextScale = 0.5;
    static constexpr qreal kCornerRadius = 9;
    static constexpr qreal kPressedScale = 0.97;
    static constexpr Spring kPressSpring {0.22, 0.7};
    static constexpr qint64 kHoverFadeMs = 140;

    SurfaceButtonStyle();

    QSizeF sizeFor(const ButtonLabel &label) const override;
    void paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &state) override;
    void hoveringChanged(bool hovering) override;
    void pressedChanged(bool pressed) override;

    // The surface's fill for a hover progress (0 resting, 1 hovered).
    static QColor fill(qreal hover);

private:
    Animator m_hover {0};
    Animator m_scale {1};
};
