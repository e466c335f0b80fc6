/*
 * Paints a tinted, round-cornered tile with a lit inner edge and a white symbol. The static
 * paint() does all the drawing and needs no widget, while paintEvent() merely hands it the stored
 * symbol, tint and size. The outer shadow comes from a graphics effect set in the constructor,
 * which builds its outline from the same size and corner ratio so that shadow and tile match.
 */
#include "views/kit/PaneIcon.h"

#include "views/kit/Blur.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/ShadowEffect.h"
#include "views/kit/Symbol.h"

#include <QPainter>
#include <cmath>

namespace {

// A tint's standard gradient: a little lighter at the top, the tint itself at the bottom.
QLinearGradient standardGradient(const QColor &tint, const QRectF &rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    // Each channel goes 16% of its way to white, so it can't pass 1: 0.5 becomes 0.58.
    const qreal lift = 0.16;
    gradient.setColorAt(0,
        QColor::fromRgbF(tint.redF() + (1 - tint.redF()) * lift, tint.greenF() + (1 - tint.greenF()) * lift,
            tint.blueF() + (1 - tint.blueF()) * lift));
    gradient.setColorAt(1, tint);
    return gradient;
}

} // namespace

PaneIcon::PaneIcon(const QString &symbol, const QColor &tint, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_tint(tint)
    , m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    QColor shadow = tint;
    shadow.setAlphaF(0.3);
    setGraphicsEffect(new ShadowEffect(
        [size](const QRectF &bounds) {
            // Uses the exact size, not the bounds, which sizeHint() may have rounded up: a 22.5
            // tile sits in a 23 wide widget.
            return ContinuousShape::roundedRect(QRectF(bounds.topLeft(), QSizeF(size, size)), size * kCornerRatio);
        },
        shadow, size * 0.1, QPointF(0, size * 0.06), this));
}

QSize PaneIcon::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void PaneIcon::paint(QPainter &painter, const QRectF &rect, const QString &symbol, const QColor &tint)
{
    // In a rect that isn't square the tile keeps to the top left corner.
    const qreal size = qMin(rect.width(), rect.height());
    const QRectF tile(rect.topLeft(), QSizeF(size, size));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ContinuousShape::roundedRect(tile, size * kCornerRatio), standardGradient(tint, tile));

    // The stroke is centred on its path, so path and radius shrink by half its width to keep it
    // inside the tile. At size 30 it is 0.9 wide and inset by 0.45.
    const qreal edge = qMax(size * 0.03, 0.5);
    QLinearGradient edgeGradient(tile.topLeft(), tile.bottomLeft());
    edgeGradient.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.45));
    edgeGradient.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.05));
    painter.setPen(QPen(QBrush(edgeGradient), edge));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ContinuousShape::roundedRect(
        tile.adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2), size * kCornerRatio - edge / 2));

    const qreal symbolSize = size * 0.55;
    Blur::paintShadow(painter, Symbol::outline(symbol, tile, symbolSize), QColor::fromRgbF(0, 0, 0, 0.22), size * 0.03,
        QPointF(0, size * 0.02));
    Symbol::paint(painter, symbol, tile, symbolSize, Qt::white);
    painter.restore();
}

void PaneIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(0, 0, m_size, m_size), m_symbol, m_tint);
}
