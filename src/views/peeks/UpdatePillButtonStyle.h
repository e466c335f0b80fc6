// The update peek's filled pill: white 14 pt semibold icon and title on an accent capsule that
// lightens under the pointer and dims and shrinks a little while held.
#pragma once

#include "views/kit/Animator.h"
#include "views/kit/ButtonStyle.h"

class UpdatePillButtonStyle : public ButtonStyle
{
public:
    static constexpr qreal kFontSize = 14;
    static constexpr qreal kPaddingH = 26;
    static constexpr qreal kPaddingV = 11;
    static constexpr qreal kHoverOpacity = 0.9;
    static constexpr qreal kPressedOpacity = 0.8;
    static constexpr qreal kPressedScale = 0.97;
    static constexpr qint64 kHoverFadeMs = 140;
    static constexpr Spring kPressSpring {0.22, 0.7};

    UpdatePillButtonStyle();

    QSizeF sizeFor(const ButtonLabel &label) const override;
    void paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &state) override;
    void hoveringChanged(bool hovering) override;
    void pressedChanged(bool pressed) override;

    static QFont font();
    qreal fillOpacity() const;
    qreal currentScale() const;
    qreal currentOpacity() const;

private:
    Animator m_hover {0};
    Animator m_press {0};
};
