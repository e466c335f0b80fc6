// The green "Join" capsule of an event row: white bold text on a green capsule, dimmed to
// 70 % while pressed (no animation of its own).
#pragma once

#include "views/kit/ButtonStyle.h"

class JoinButtonStyle : public ButtonStyle
{
public:
    static constexpr qreal kHorizontalPadding = 8;
    static constexpr qreal kVerticalPadding = 3;
    static constexpr qreal kPressedOpacity = 0.7;
    static constexpr qreal kFontPt = 10;

    static QColor fill(); // sRGB 0.16, 0.72, 0.40
    static QFont font();

    QSizeF sizeFor(const ButtonLabel &label) const override;
    void paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &state) override;
};
