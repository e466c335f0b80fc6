// The settings kit's capsule buttons: a label in one weight of the text font, padded, on
// a capsule. Subclasses choose the fill and the label's colour; a press dims the whole
// button to 75 %. Hover and press act at once, without animation.
#pragma once

#include "views/kit/ButtonStyle.h"

#include <QColor>
#include <QFont>

class CapsuleButtonStyle : public ButtonStyle
{
public:
    static constexpr qreal kFontSize = 12.5;
    static constexpr qreal kPressedOpacity = 0.75;

    QSizeF sizeFor(const ButtonLabel &label) const override;
    void paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &state) override;

protected:
    CapsuleButtonStyle(const QColor &tint, QFont::Weight weight, qreal paddingH, qreal paddingV);

    virtual QColor fill(const ButtonState &state) const = 0;
    virtual QColor ink(const ButtonState &state) const = 0;

    QColor m_tint;

private:
    QFont m_font;
    qreal m_paddingH;
    qreal m_paddingV;
};
