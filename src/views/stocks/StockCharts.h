// The stocks views' drawings: the dashboard's line chart (gradient fill, dashed hairline at
// the latest point, the dot and its price), the card's sparkline, and the market badge.
#pragma once

#include "services/StockQuote.h"

#include <QColor>
#include <QPointF>
#include <QWidget>
#include <optional>

class QPainter;

// Where a series lands in a chart of a given size; shared by the painting and the tests.
struct ChartPlot
{
    // Right of the plot: room for the price. A price wider than it (four digits and more)
    // widens it, up to half the canvas; one wider still is cut with "…".
    static constexpr qreal kLabelGutter = 46;
    static constexpr qreal kVerticalInset = 10;

    QList<double> values;
    qreal width = 0; // the plot's: the canvas width less the gutter
    qreal height = 0; // the canvas height
    double min = 0;
    double span = 1;

    static ChartPlot of(const QList<ChartPoint> &points, QSizeF canvas);
    QPointF at(qsizetype i) const;
};

class StockChartView : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kLineWidth = 1.6;
    static constexpr qreal kDotSide = 6;
    static constexpr qreal kLabelGap = 8;
    static constexpr qreal kLabelPt = 9;

    explicit StockChartView(QWidget *parent = nullptr);

    void setChart(const std::optional<StockChart> &chart, const QColor &tint);
    const std::optional<StockChart> &chart() const { return m_chart; }
    bool isLoading() const { return !m_chart || m_chart->points.size() < 2; }
    // The latest point on screen, and the price label's rectangle; empty while loading.
    QPointF endPoint() const;
    QRectF priceRect() const;

    static void paint(
        QPainter &painter, const QRectF &rect, const std::optional<StockChart> &chart, const QColor &tint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<StockChart> m_chart;
    QColor m_tint;
};

namespace Sparkline {

inline constexpr QSizeF kSize {44, 16};
void paint(QPainter &painter, const QRectF &rect, const QList<ChartPoint> &points, const QColor &tint);

} // namespace Sparkline

namespace MarketBadge {

QSizeF sizeFor(MarketState state);
void paint(QPainter &painter, const QRectF &rect, MarketState state);

} // namespace MarketBadge
