#include "views/kit/SymbolView.h"

#include "views/kit/Symbol.h"

#include <QPainter>
#include <cmath>

SymbolView::SymbolView(const QString &symbol, qreal pointSize, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_pointSize(pointSize)
    , m_color(color)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

void SymbolView::setSymbol(const QString &symbol, const QColor &color)
{
    m_symbol = symbol;
    m_color = color;
    update();
}

QSize SymbolView::sizeHint() const
{
    const int side = int(std::ceil(Symbol::side(m_pointSize)));
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbol::paint(painter, m_symbol, rect(), m_pointSize, m_color);
}
