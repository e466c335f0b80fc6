// The settings kit's dark recessed capsule with tinted text. Hover and press act at once.
#pragma once

#include "views/kit/ButtonStyle.h"

#include <QColor>

class QuietButtonStyle : public ButtonStyle
{
public:
    static constexpr qreal kFontSize = 12.5;
    static constexpr qreal kPaddingH = 14;
    static constexpr qreal kPaddingV = 7;
    static constexpr qreal kPressedOpacity = 0.75;

    explicit QuietButtonStyle(const QColor &tint);

    QSizeF sizeFor(const ButtonLabel &label) const override;
    void paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &state) override;

    static QColor well(const ButtonState &state);

private:
    QColor m_tint;
};
