// The settings kit's solid tinted capsule with white text. Hover and press act at once.
#pragma once

#include "views/kit/ButtonStyle.h"

#include <QColor>

class FilledButtonStyle : public ButtonStyle
{
public:
    static constexpr qreal kFontSize = 12.5;
    static constexpr qreal kPaddingH = 16;
    static constexpr qreal kPaddingV = 8;
    static constexpr qreal kPressedOpacity = 0.75;

    explicit FilledButtonStyle(const QColor &tint);

    QSizeF sizeFor(const ButtonLabel &label) const override;
    void paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &state) override;

    static qreal fillOpacity(const ButtonState &state);

private:
    QColor m_tint;
};
