/*
 * Lays out a symbol and a wrapping label side by side, both aligned to the top, and paints the box
 * behind them from one tint at two opacities.
 */
#include "views/kit/InfoCallout.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/KitLabel.h"
#include "views/kit/Skin.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Typeface.h"

#include <QHBoxLayout>
#include <QPainter>

InfoCallout::InfoCallout(const QString &text, const QString &symbol, const QColor &tint, QWidget *parent)
    : QWidget(parent)
    , m_tint(tint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->addWidget(new SymbolView(symbol, 14, tint), 0, Qt::AlignTop);
    QColor ink = Skin::label();
    ink.setAlphaF(0.9);
    // Stretch 1 gives the text all the width the symbol leaves, which is what it wraps to.
    layout->addWidget(new KitLabel(text, Typeface::text(12), ink, KitLabel::Wrap::Yes), 1, Qt::AlignTop);
}

void InfoCallout::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_tint, edge = m_tint;
    fill.setAlphaF(0.1);
    edge.setAlphaF(0.28);
    const QRectF surface = rect();
    painter.fillPath(ContinuousShape::roundedRect(surface, kCornerRadius), fill);
    painter.setPen(QPen(edge, 1));
    // A 1-wide pen straddles its path, so the half-unit inset keeps the whole edge inside the
    // widget; the radius shrinks equally to stay parallel to the fill.
    painter.drawPath(ContinuousShape::roundedRect(surface.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5));
}
