/*
 * Sets a symbol and a text side by side in one colour, and answers for both from the child widgets
 * instead of keeping copies.
 */
#include "views/settings/SymbolLabel.h"

#include "views/kit/KitLabel.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Typeface.h"

#include <QHBoxLayout>

namespace {

// Used for symbol and text alike, so the two match in size.
constexpr qreal kPointSize = 12.5;

} // namespace

SymbolLabel::SymbolLabel(const QString &symbol, const QString &text, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_symbol(new SymbolView(symbol, kPointSize, color))
    , m_text(new KitLabel(text, Typeface::text(kPointSize), color))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_symbol);
    layout->addWidget(m_text);
}

QString SymbolLabel::text() const
{
    return m_text->text();
}

QColor SymbolLabel::color() const
{
    // Either child would do: the constructor gives both the same colour.
    return m_symbol->color();
}
