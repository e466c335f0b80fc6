// The Nook's stocks card: as many watched symbols as fit, one row each with the symbol, the
// company, a day sparkline, the price and the day change; a click on a row picks that symbol
// and opens the stocks dashboard. Without symbols it points to the settings. Coming on
// screen asks the controller for a refresh.
#pragma once

#include "views/kit/RowLayout.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class NotchViewModel;
class StocksController;
class StyledButton;

class StocksWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kPadding = 8;
    static constexpr qreal kRowHeight = 26;
    static constexpr qreal kRowSpacing = 4;
    static constexpr qreal kItemSpacing = 8;
    static constexpr qreal kMinGap = 4;
    // A narrow row (RowLayout): the sparkline gives way first, then the price column, whose
    // digits shrink to this share of their size; a row with no room for it even so shows the
    // price under the symbol, in place of the company, and leaves out the day change. The
    // symbol and the price never give way.
    static constexpr int kSparklineImportance = 1;
    static constexpr int kPriceImportance = 2;
    static constexpr qreal kLeastPriceScale = 0.55;
    static constexpr qreal kLeastStackedPricePt = 5;
    static constexpr qreal kEmptySymbolPt = 19;

    explicit StocksWidget(NotchViewModel &vm, QWidget *parent = nullptr);

    // Rows that fit a content height: (height + 4) / 30, at least one.
    static int rowsFitting(qreal contentHeight);
    // What is shown, for tests.
    QStringList shownSymbols() const { return m_shown; }
    const QList<StyledButton *> &rows() const { return m_rows; }
    bool isEmptyState() const { return m_shown.isEmpty(); }
    // Inside a row: where the sparkline and the price column sit.
    QRectF sparklineRect(int row) const;
    // The texts of a row: symbol, name, price, change ("" without a quote).
    QStringList rowTexts(int row) const;
    // The row shows its price under its symbol.
    bool isStacked(int row) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void layoutRows();
    struct RowParts
    {
        QList<RowLayout::Placed> placed; // symbol and name, sparkline, price column
        QStringList texts;
        bool quoted = false;
        qreal priceWidth = 0; // at its full size
        bool stacked = false; // the price under the symbol
    };
    RowParts rowParts(const QRectF &rect, const QString &symbol) const;
    void paintRow(QPainter &painter, const QRectF &rect, const QString &symbol) const;
    static void paintStackedRow(QPainter &painter, const QRectF &rect, const QStringList &texts);

    NotchViewModel &m_vm;
    StocksController &m_stocks;
    QStringList m_shown;
    QList<StyledButton *> m_rows;
};
