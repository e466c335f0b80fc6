/*
 * Sizes a capsule around its label and paints it, with the fill and label colour the subclass
 * gives for the state. Measuring and painting use the same font and padding, so a text label gets
 * back the room it asked for.
 */
#include "views/kit/CapsuleButtonStyle.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/Typeface.h"

CapsuleButtonStyle::CapsuleButtonStyle(const QColor &tint, QFont::Weight weight, qreal paddingH, qreal paddingV)
    : m_tint(tint)
    , m_font(Typeface::text(kFontSize, weight))
    , m_paddingH(paddingH)
    , m_paddingV(paddingV)
{
}

QSizeF CapsuleButtonStyle::sizeFor(const ButtonLabel &label) const
{
    return label.naturalSize(&m_font) + QSizeF(2 * m_paddingH, 2 * m_paddingV);
}

void CapsuleButtonStyle::paint(
    QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &state)
{
    const QColor labelColor = ink(state);
    painter.save();
    // Multiplied in, so a painter already at 0.5 goes to 0.375.
    if (state.pressed)
        painter.setOpacity(painter.opacity() * kPressedOpacity);
    painter.fillPath(ContinuousShape::capsule(rect), fill(state));
    label.paint(painter, rect.adjusted(m_paddingH, m_paddingV, -m_paddingH, -m_paddingV), &m_font, &labelColor);
    painter.restore();
}
