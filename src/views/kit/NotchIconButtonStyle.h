// Round icon buttons of the notch: a soft disc fades in under the pointer, and a press
// shrinks the button on a spring. The hit area is the inscribed circle.
#pragma once

#include "views/kit/Animator.h"
#include "views/kit/ButtonStyle.h"

class NotchIconButtonStyle : public ButtonStyle
{
public:
    static constexpr qreal kDefaultPressedScale = 0.86;
    static constexpr Spring kPressSpring {0.24, 0.6};
    static constexpr qint64 kHoverFadeMs = 140;

    explicit NotchIconButtonStyle(qreal size, qreal pressedScale = kDefaultPressedScale);

    QSizeF sizeFor(const ButtonLabel &label) const override { return {m_size, m_size}; }
    void paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &state) override;
    bool hitTest(const QRectF &rect, QPointF point) const override;
    void hoveringChanged(bool hovering) override;
    void pressedChanged(bool pressed) override;

    qreal currentScale() const { return m_scale.value(); }
    qreal discOpacity() const { return m_disc.value(); }

private:
    qreal m_size;
    qreal m_pressedScale;
    Animator m_scale {1};
    Animator m_disc {0};
};
