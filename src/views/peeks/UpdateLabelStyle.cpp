/*
 * Measures and paints an icon followed by a title on one line. paint calls size to find where the
 * centred row begins, so both have to use the same icon side and spacing.
 */
#include "views/peeks/UpdateLabelStyle.h"

#include "views/kit/Symbol.h"

#include <QFontMetricsF>

namespace UpdateLabelStyle {

QSizeF size(const ButtonLabel &label, const QFont &titleFont)
{
    const QFontMetricsF metrics(titleFont);
    const qreal icon = label.symbol.isEmpty() ? 0 : Symbol::side(kIconPointSize) + kSpacingPt;
    // The icon's side counts towards the height even without a symbol, so labels in one font are
    // equally tall with or without an icon.
    return {icon + metrics.horizontalAdvance(label.text), std::max(metrics.height(), Symbol::side(kIconPointSize))};
}

void paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const QFont &titleFont, const QColor &color)
{
    const QSizeF whole = size(label, titleFont);
    qreal x = rect.center().x() - whole.width() / 2;
    if (!label.symbol.isEmpty()) {
        const qreal side = Symbol::side(kIconPointSize);
        Symbol::paint(
            painter, label.symbol, QRectF(x, rect.center().y() - side / 2, side, side), kIconPointSize, color);
        x += side + kSpacingPt;
    }
    painter.setFont(titleFont);
    painter.setPen(color);
    painter.drawText(
        QRectF(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, label.text);
}

} // namespace UpdateLabelStyle
