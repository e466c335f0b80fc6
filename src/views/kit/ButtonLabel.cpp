#include "views/kit/ButtonLabel.h"

#include "views/kit/Symbol.h"

#include <QFontMetricsF>

ButtonLabel ButtonLabel::ofText(const QString &text, const QFont &font, const QColor &color)
{
    ButtonLabel label;
    label.text = text;
    label.font = font;
    label.color = color;
    return label;
}

ButtonLabel ButtonLabel::ofSymbol(const QString &symbol, qreal pointSize, const QColor &color)
{
    ButtonLabel label;
    label.symbol = symbol;
    label.symbolPointSize = pointSize;
    label.color = color;
    return label;
}

QSizeF ButtonLabel::naturalSize(const QFont *fontOverride) const
{
    if (draw)
        return drawSize;
    if (!symbol.isEmpty()) {
        const qreal side = Symbol::side(symbolPointSize);
        return {side, side};
    }
    const QFontMetricsF metrics(fontOverride ? *fontOverride : font);
    return {metrics.horizontalAdvance(text), metrics.height()};
}

void ButtonLabel::paint(
    QPainter &painter, const QRectF &rect, const QFont *fontOverride, const QColor *colorOverride) const
{
    const QColor &ink = colorOverride ? *colorOverride : color;
    if (draw) {
        draw(painter, rect);
        return;
    }
    if (!symbol.isEmpty()) {
        Symbol::paint(painter, symbol, rect, symbolPointSize, ink);
        return;
    }
    painter.save();
    painter.setFont(fontOverride ? *fontOverride : font);
    painter.setPen(ink);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}
