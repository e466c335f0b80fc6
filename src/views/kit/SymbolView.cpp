/*
 * Shows one symbol in a fixed square, painting it directly or, when the effect is switched on,
 * through SymbolReplaceTransition. The widget keeps the symbol and both colours itself, while the
 * effect supplies the outgoing name and the progress.
 */
#include "views/kit/SymbolView.h"

#include "views/kit/Symbol.h"
#include "views/kit/SymbolReplaceTransition.h"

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

// Defined here because the header only forward-declares SymbolReplaceTransition, and unique_ptr
// needs the complete type to delete it.
SymbolView::~SymbolView() = default;

void SymbolView::setReplaceTransition(bool on)
{
    SymbolReplaceTransition::toggle(m_replace, on, *this, m_symbol);
}

void SymbolView::setSymbol(const QString &symbol, const QColor &color)
{
    // The glyph going out keeps the colour it was drawn in.
    if (symbol != m_symbol)
        m_outgoingColor = m_color;
    m_symbol = symbol;
    m_color = color;
    if (m_replace)
        m_replace->setSymbol(symbol);
    update();
}

QSize SymbolView::sizeHint() const
{
    // Rounded up so the glyph's square is not cut: 13 points give 15.6, hence 16 pixels.
    const int side = int(std::ceil(Symbol::side(m_pointSize)));
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    if (!m_replace) {
        Symbol::paint(painter, m_symbol, area, m_pointSize, m_color);
        return;
    }
    m_replace->paint(painter, area, [&](bool outgoing) {
        if (outgoing)
            Symbol::paint(painter, m_replace->outgoingSymbol(), area, m_pointSize, m_outgoingColor);
        else
            Symbol::paint(painter, m_symbol, area, m_pointSize, m_color);
    });
}
