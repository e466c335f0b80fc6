/*
 * Measures and paints what a button shows, testing the kinds of content in the same order both
 * times: a draw function, then a symbol, then text. The size a style reserves therefore belongs to
 * the kind that gets painted. During a symbol replacement the painting runs twice, for the
 * outgoing label and then for this one.
 */
#include "views/kit/ButtonLabel.h"

#include "views/kit/ElidedLine.h"

#include "views/kit/Symbol.h"
#include "views/kit/SymbolReplaceTransition.h"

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
    // Tested first because a drawn label may also carry a symbol name, which must not decide its
    // size.
    if (draw)
        return drawSize;
    if (!symbol.isEmpty()) {
        const qreal side = Symbol::side(symbolPointSize);
        return {side, side};
    }
    const QFontMetricsF metrics(fontOverride ? *fontOverride : font);
    return {metrics.horizontalAdvance(text), metrics.height()};
}

namespace {

void paintOne(const ButtonLabel &label, QPainter &painter, const QRectF &rect, const QFont *fontOverride,
    const QColor *colorOverride)
{
    const QColor &ink = colorOverride ? *colorOverride : label.color;
    // A draw function receives neither override, only the painter and the rectangle.
    if (label.draw) {
        label.draw(painter, rect);
        return;
    }
    if (!label.symbol.isEmpty()) {
        Symbol::paint(painter, label.symbol, rect, label.symbolPointSize, ink);
        return;
    }
    painter.save();
    painter.setFont(fontOverride ? *fontOverride : label.font);
    painter.setPen(ink);
    // A label wider than its place (a squeezed button) ends with "…" rather than being cut.
    drawElidedLine(painter, rect, Qt::AlignCenter, label.text);
    painter.restore();
}

} // namespace

void ButtonLabel::paint(
    QPainter &painter, const QRectF &rect, const QFont *fontOverride, const QColor *colorOverride) const
{
    // Progress 0.4 with an outgoing label paints both, this one on top; progress 1 paints this one
    // alone, even while outgoing is still set.
    if (!outgoing || replaceProgress >= 1) {
        paintOne(*this, painter, rect, fontOverride, colorOverride);
        return;
    }
    SymbolReplaceTransition::paintWith(painter, rect, SymbolReplaceTransition::outgoingLook(replaceProgress),
        [&] { paintOne(*outgoing, painter, rect, fontOverride, colorOverride); });
    SymbolReplaceTransition::paintWith(painter, rect, SymbolReplaceTransition::incomingLook(replaceProgress),
        [&] { paintOne(*this, painter, rect, fontOverride, colorOverride); });
}
