/*
 * Measures and paints the Join capsule with one font, so the label fits the size reported.
 */
#include "views/calendar/JoinButtonStyle.h"

#include "views/kit/Typeface.h"

#include <QPainter>

QColor JoinButtonStyle::fill()
{
    return QColor::fromRgbF(0.16f, 0.72f, 0.40f);
}

QFont JoinButtonStyle::font()
{
    return Typeface::text(kFontPt, QFont::Bold);
}

// Rounded up to whole pixels: text of 19.3 by 12.5 gives 35.3 by 18.5, so 36 by 19.
QSizeF JoinButtonStyle::sizeFor(const ButtonLabel &label) const
{
    const QFont f = font();
    const QSizeF text = label.naturalSize(&f);
    return {std::ceil(text.width() + 2 * kHorizontalPadding), std::ceil(text.height() + 2 * kVerticalPadding)};
}

void JoinButtonStyle::paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &state)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (state.pressed)
        painter.setOpacity(painter.opacity() * kPressedOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill());
    // Half the height makes the ends full semicircles. The pressed opacity multiplies the
    // painter's own.
    const qreal radius = rect.height() / 2;
    painter.drawRoundedRect(rect, radius, radius);
    const QFont f = font();
    const QColor white = Qt::white;
    label.paint(painter, rect, &f, &white);
    painter.restore();
}
