// The quiet text buttons of the notch's peeks: a soft label that gains a faint capsule under
// the pointer, and dims and shrinks on a spring while held. The label is the caller's (a text
// or a symbol); the style sets the text font and the colour.
#pragma once

#include "views/kit/Animator.h"
#include "views/kit/ButtonStyle.h"

class QuietPeekButtonStyle : public ButtonStyle
{
public:
    static constexpr qreal kFontSize = 12.5;
    static constexpr qreal kPaddingH = 12;
    static constexpr qreal kPaddingV = 6;
    static constexpr qreal kPressedOpacity = 0.7;
    static constexpr qreal kPressedScale = 0.96;
    static constexpr Spring kPressSpring {0.22, 0.7};
    static constexpr qint64 kHoverFadeMs = 140;

    QuietPeekButtonStyle();

    QSizeF sizeFor(const ButtonLabel &label) const override;
    void paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &state) override;
    void hoveringChanged(bool hovering) override;
    void pressedChanged(bool pressed) override;

    // 0 at rest, 1 fully hovered or pressed.
    qreal washOpacity() const { return m_hover.value(); }
    qreal currentScale() const;
    qreal currentOpacity() const;

    static QFont font();

private:
    Animator m_hover {0};
    Animator m_press {0};
};
