// One half of the closed notch's stock ticker: left of the camera housing the symbol, its
// price and a PRE/AH tag outside regular trading; right of it the day change's direction,
// size and percentage in the change's colour. Always one line at its full width.
#pragma once

#include "services/StockQuote.h"

#include <QWidget>

class StockTickerAccessory : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kTextPt = 11;
    static constexpr qreal kLeadingSpacing = 4;
    static constexpr qreal kTrailingSpacing = 3;
    static constexpr qreal kArrowPt = 8;
    static constexpr qreal kTagPt = 7;

    StockTickerAccessory(const StockQuote &quote, bool leading, QWidget *parent = nullptr);

    void setQuote(const StockQuote &quote);
    const StockQuote &quote() const { return m_quote; }
    bool isLeading() const { return m_leading; }

    // "PRE", "AH", or empty.
    QString tagText() const;
    // The texts in their order, for tests.
    QStringList texts() const;
    QString arrowSymbol() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Item
    {
        enum Kind { Text, Symbol, Tag } kind;
        QString text;
        QFont font;
        QColor color;
        QSizeF size;
    };
    QList<Item> items() const;
    qreal spacing() const { return m_leading ? kLeadingSpacing : kTrailingSpacing; }

    StockQuote m_quote;
    bool m_leading;
};
