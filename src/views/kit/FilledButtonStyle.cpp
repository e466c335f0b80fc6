#include "views/kit/FilledButtonStyle.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/Typeface.h"

FilledButtonStyle::FilledButtonStyle(const QColor &tint)
    : m_tint(tint)
{
}

qreal FilledButtonStyle::fillOpacity(const ButtonState &state)
{
    if (!state.enabled)
        return 0.35;
    return state.hovering ? 0.88 : 1.0;
}

QSizeF FilledButtonStyle::sizeFor(const ButtonLabel &label) const
{
    const QFont font = Typeface::text(kFontSize, QFont::DemiBold);
    return label.naturalSize(&font) + QSizeF(2 * kPaddingH, 2 * kPaddingV);
}

void FilledButtonStyle::paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &state)
{
    const QFont font = Typeface::text(kFontSize, QFont::DemiBold);
    const QColor ink = Qt::white;
    QColor fill = m_tint;
    fill.setAlphaF(m_tint.alphaF() * fillOpacity(state));
    painter.save();
    if (state.pressed)
        painter.setOpacity(painter.opacity() * kPressedOpacity);
    painter.fillPath(ContinuousShape::capsule(rect), fill);
    label.paint(painter, rect.adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV), &font, &ink);
    painter.restore();
}
