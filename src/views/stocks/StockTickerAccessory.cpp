/*
 * Draws one half of a compact stock ticker as a row of measured items. The leading half has the
 * symbol, the price and an optional session tag; the other has an arrow, the day change and its
 * percentage. items() builds the row afresh from the quote, and both sizeHint and paintEvent walk
 * it with the same spacing, so the size always fits what is painted. The widget resizes itself to
 * that size at construction and whenever the quote changes.
 */
#include "views/stocks/StockTickerAccessory.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/DashboardInk.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/stocks/StockStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

StockTickerAccessory::StockTickerAccessory(const StockQuote &quote, bool leading, QWidget *parent)
    : QWidget(parent)
    , m_quote(quote)
    , m_leading(leading)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks pass through to whatever lies beneath, so the ticker never takes them from its host.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
}

void StockTickerAccessory::setQuote(const StockQuote &quote)
{
    if (quote == m_quote)
        return;
    m_quote = quote;
    updateGeometry();
    // The texts may have changed width, and updateGeometry() only informs a layout; without one
    // the widget has to take its new size itself.
    resize(sizeHint());
    update();
}

QString StockTickerAccessory::tagText() const
{
    // Only the sessions around regular trading get a tag. Open and closed markets yield an empty
    // text, which items() takes as no tag.
    switch (m_quote.marketState) {
    case MarketState::preMarket:
        return QStringLiteral("PRE");
    case MarketState::afterHours:
        return QStringLiteral("AH");
    case MarketState::open:
    case MarketState::closed:
        break;
    }
    return {};
}

QString StockTickerAccessory::arrowSymbol() const
{
    // The same zero-or-more test as StockStyle::tint, so the arrow's direction and its colour
    // can't disagree.
    return StockStyle::change(m_quote) >= 0 ? QStringLiteral("arrow.up.right") : QStringLiteral("arrow.down.right");
}

QList<StockTickerAccessory::Item> StockTickerAccessory::items() const
{
    // Measures with the very font stored in the item, so the painted text matches the space
    // reserved for it.
    auto text = [](const QString &t, const QFont &font, const QColor &color) {
        const QFontMetricsF metrics(font);
        return Item {Item::Text, t, font, color, QSizeF(metrics.horizontalAdvance(t), metrics.height())};
    };
    QList<Item> list;
    if (m_leading) {
        const QColor strong = DashboardInk::strong();
        list << text(m_quote.symbol, Typeface::text(kTextPt, QFont::Bold), strong);
        list << text(
            QStringLiteral("$") + StockStyle::money(m_quote.price), Typeface::digits(kTextPt, QFont::DemiBold), strong);
        const QString tag = tagText();
        if (!tag.isEmpty()) {
            const QFont font = Typeface::text(kTagPt, QFont::Black);
            const QFontMetricsF metrics(font);
            // The extra size is the tag's padding: 3 points at each side and 1 above and below the
            // centred text.
            list << Item {Item::Tag, tag, font, StockStyle::amber(),
                QSizeF(metrics.horizontalAdvance(tag) + 6, metrics.height() + 2)};
        }
        return list;
    }
    const QColor tint = StockStyle::tint(m_quote);
    const qreal side = Symbol::side(kArrowPt);
    // For this kind the text field holds the symbol's name, not words to show.
    list << Item {Item::Symbol, arrowSymbol(), QFont(), tint, QSizeF(side, side)};
    list << text(
        StockStyle::signedText(StockStyle::change(m_quote), false), Typeface::digits(kTextPt, QFont::DemiBold), tint);
    QColor faded = tint;
    faded.setAlphaF(0.85f);
    // The percentage has no sign of its own; the change text before it and the arrow give the
    // direction. Its colour is the same tint, slightly faded, so the change stands out.
    list << text(
        StockStyle::percent(StockStyle::changePercent(m_quote)), Typeface::digits(kTextPt, QFont::Medium), faded);
    return list;
}

QStringList StockTickerAccessory::texts() const
{
    QStringList list;
    for (const Item &item : items()) {
        // Skips the arrow, whose text is a symbol name and isn't shown as words.
        if (item.kind != Item::Symbol)
            list << item.text;
    }
    return list;
}

QSize StockTickerAccessory::sizeHint() const
{
    // The ideal width: never squeezed or cut.
    qreal width = 0, height = 0;
    const QList<Item> list = items();
    for (const Item &item : list) {
        width += item.size.width();
        height = qMax(height, item.size.height());
    }
    // Gaps lie only between items, so three items have two. The lower bound keeps an empty row
    // from getting a negative width.
    width += spacing() * qreal(qMax<qsizetype>(0, list.size() - 1));
    return QSizeF(std::ceil(width), std::ceil(height)).toSize();
}

void StockTickerAccessory::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal middle = height() / 2.0;
    qreal x = 0;
    for (const Item &item : items()) {
        // Each item is centred vertically by its own height, so a small tag or arrow lines up with
        // the middle of taller text.
        const QRectF rect(x, middle - item.size.height() / 2, item.size.width(), item.size.height());
        switch (item.kind) {
        case Item::Text:
            painter.setFont(item.font);
            painter.setPen(item.color);
            // Not clipping lets glyphs that reach slightly beyond their measured box show whole.
            painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, item.text);
            break;
        case Item::Symbol:
            Symbol::paint(painter, item.text, rect, kArrowPt, item.color);
            break;
        case Item::Tag: {
            QColor fill = item.color;
            // The tag's background is its text colour at low opacity, filled first so that the
            // text lies on top.
            fill.setAlphaF(0.18f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawPath(ContinuousShape::roundedRect(rect, 3));
            painter.setFont(item.font);
            painter.setPen(item.color);
            painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, item.text);
            break;
        }
        }
        x += item.size.width() + spacing();
    }
}
