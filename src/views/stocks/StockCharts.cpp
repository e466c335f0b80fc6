/*
 * Turns price series into a line chart and a sparkline, and draws the market state as a tinted
 * capsule. For the chart, ChartPlot::of reduces the points to a scale and a plot width, and
 * ChartPlot::at maps an index to canvas coordinates. Painting, endPoint and priceRect go through
 * the same two steps, so the reported positions match what is drawn. The sparkline does its own
 * simpler scaling and has no label.
 */
#include "views/stocks/StockCharts.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/DashboardInk.h"
#include "views/kit/ElidedLine.h"
#include "views/kit/Ink.h"
#include "views/kit/Typeface.h"
#include "views/stocks/StockStyle.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

QFont priceFont()
{
    return Typeface::text(StockChartView::kLabelPt, QFont::DemiBold);
}

QFont loadingFont()
{
    return Typeface::text(10);
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Needs at least one value, since last() on an empty list is invalid; callers check for points
// first.
QString priceText(const ChartPlot &plot)
{
    return QStringLiteral("$") + StockStyle::money(plot.values.last());
}

QRectF priceRectFor(const ChartPlot &plot, qreal canvasWidth)
{
    const QPointF end = plot.at(plot.values.size() - 1);
    const QFontMetricsF metrics(priceFont());
    const qreal left = end.x() + StockChartView::kLabelGap;
    // The width is the text's own or the room left on the canvas, whichever is smaller, and never
    // negative. On a canvas 200 wide with the normal gutter the plot ends at 154, the label starts
    // at 162, and up to 39 is available.
    const qreal width
        = qMin(std::ceil(metrics.horizontalAdvance(priceText(plot))), qMax<qreal>(0, std::floor(canvasWidth - left) + 1));
    // The label's leading edge sits beside the dot, centred on it.
    return {left, end.y() - metrics.height() / 2, width, metrics.height()};
}

} // namespace

ChartPlot ChartPlot::of(const QList<ChartPoint> &points, QSizeF canvas)
{
    ChartPlot plot;
    plot.values.reserve(points.size());
    for (const ChartPoint &p : points)
        plot.values << p.value;
    plot.width = canvas.width() - kLabelGutter;
    plot.height = canvas.height();
    // Measuring the price and finding the extremes both need a value, so an empty series leaves
    // here with min 0 and span 1.
    if (plot.values.isEmpty())
        return plot;
    // A point over is antialiasing, not a cut digit.
    const qreal label = StockChartView::kLabelGap + QFontMetricsF(priceFont()).horizontalAdvance(priceText(plot));
    // A price 45 wide needs 53 with its gap, more than 47, so the gutter becomes 54 and a 200 wide
    // canvas keeps a 146 wide plot. The cap at half the canvas stops a long price from squeezing
    // out the line.
    if (label > kLabelGutter + 1)
        plot.width = canvas.width() - qMin(std::ceil(label) + 1, canvas.width() / 2);
    const auto [lo, hi] = std::minmax_element(plot.values.begin(), plot.values.end());
    plot.min = *lo;
    // A flat series divides by a small floor, never by zero.
    const double floor = std::fabs(*hi) > 1 ? std::fabs(*hi) * 0.002 : 0.002;
    // With a high of 100 the floor is 0.2: prices from 99.9 to 100 are scaled as if they spanned
    // 0.2 and fill only the lower half, so tiny moves don't look dramatic. A flat series runs
    // along the bottom of the plot.
    plot.span = *hi - *lo <= floor ? floor : *hi - *lo;
    return plot;
}

// Points are spaced evenly by index, not by time. Values grow upwards while y grows downwards,
// hence the 1 minus: at height 100 the lowest value lands at 90 and, above the span floor, the
// highest at 10. A single point sits at x 0, which avoids dividing by zero. The index must be
// within the series.
QPointF ChartPlot::at(qsizetype i) const
{
    const qreal n = qreal(values.size());
    const qreal x = n > 1 ? width * qreal(i) / (n - 1) : 0;
    const qreal plotHeight = height - 2 * kVerticalInset;
    const qreal y = plotHeight * (1 - (values[i] - min) / span) + kVerticalInset;
    return {x, y};
}

StockChartView::StockChartView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StockChartView::setChart(const std::optional<StockChart> &chart, const QColor &tint)
{
    // An unchanged chart and tint cost no repaint, so callers may set them on every refresh.
    if (chart == m_chart && tint == m_tint)
        return;
    m_chart = chart;
    m_tint = tint;
    update();
}

QPointF StockChartView::endPoint() const
{
    if (isLoading())
        return {};
    const ChartPlot plot = ChartPlot::of(m_chart->points, size());
    return plot.at(plot.values.size() - 1);
}

QRectF StockChartView::priceRect() const
{
    if (isLoading())
        return {};
    return priceRectFor(ChartPlot::of(m_chart->points, size()), width());
}

void StockChartView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_chart, m_tint);
}

void StockChartView::paint(
    QPainter &painter, const QRectF &rect, const std::optional<StockChart> &chart, const QColor &tint)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the rectangle's corner, so ChartPlot's coordinates can be used unchanged
    // wherever the chart is drawn.
    painter.translate(rect.topLeft());
    const qreal W = rect.width(), H = rect.height();
    // The same condition as isLoading(), repeated because this function is static and has only the
    // chart it is given.
    if (!chart || chart->points.size() < 2) {
        painter.setFont(loadingFont());
        painter.setPen(DashboardInk::muted());
        painter.drawText(QRectF(0, 0, W, H), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Loading chart…"));
        painter.restore();
        return;
    }
    const ChartPlot plot = ChartPlot::of(chart->points, rect.size());
    QPainterPath line;
    line.moveTo(plot.at(0));
    for (qsizetype i = 1; i < plot.values.size(); ++i)
        line.lineTo(plot.at(i));

    // A copy, so that the edges closing the area down to the canvas bottom don't become part of
    // the stroked line.
    QPainterPath fill = line;
    fill.lineTo(plot.width, H);
    fill.lineTo(0, H);
    fill.closeSubpath();
    QLinearGradient gradient(QPointF(0, ChartPlot::kVerticalInset), QPointF(0, H));
    gradient.setColorAt(0, withAlpha(tint, 0.28));
    gradient.setColorAt(1, withAlpha(tint, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawPath(fill);

    QPen stroke(tint, kLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    stroke.setMiterLimit(10);
    // Stroked after the fill so the line stays at full strength; strokePath uses the pen passed
    // in, not the painter's.
    painter.strokePath(line, stroke);

    // Qt counts dashes in pen widths: at width 1 this is 2 on, 3 off.
    QPen hairline(Ink::glass ? Ink::primary(0.1) : QColor::fromRgbF(1, 1, 1, 0.1f), 1, Qt::CustomDashLine, Qt::FlatCap,
        Qt::MiterJoin);
    hairline.setDashPattern({2, 3});
    hairline.setDashOffset(0);
    painter.setPen(hairline);
    painter.drawLine(QPointF(plot.width, 4), QPointF(plot.width, H - 4));

    const QPointF end = plot.at(plot.values.size() - 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    // Drawn after the hairline, which runs through the same x, so the dot covers it.
    painter.drawEllipse(end, kDotSide / 2, kDotSide / 2);

    painter.setFont(priceFont());
    painter.setPen(DashboardInk::strong());
    drawElidedLine(painter, priceRectFor(plot, W), Qt::AlignLeft | Qt::AlignVCenter, priceText(plot));
    painter.restore();
}

namespace Sparkline {

void paint(QPainter &painter, const QRectF &rect, const QList<ChartPoint> &points, const QColor &tint)
{
    // Two points are the least that make a line, and the step below divides by the count less one.
    if (points.size() < 2)
        return;
    double lo = points.first().value, hi = lo;
    for (const ChartPoint &p : points) {
        lo = std::min(lo, p.value);
        hi = std::max(hi, p.value);
    }
    // Keeps a flat series from dividing by zero; it is then drawn along the bottom.
    const double span = hi - lo <= 0.0001 ? 0.0001 : hi - lo;
    const qreal n = qreal(points.size());
    QPainterPath path;
    for (qsizetype i = 0; i < points.size(); ++i) {
        // One point stays free above and below so the stroke isn't cut at the extremes: in a
        // height of 16, y runs from 1 to 15.
        const QPointF at(rect.left() + rect.width() * qreal(i) / (n - 1),
            rect.top() + (rect.height() - 2) * (1 - (points[i].value - lo) / span) + 1);
        if (i == 0)
            path.moveTo(at);
        else
            path.lineTo(at);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(tint, 1.2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.strokePath(path, pen);
    painter.restore();
}

} // namespace Sparkline

namespace MarketBadge {
namespace {

QFont badgeFont()
{
    return Typeface::text(9, QFont::Bold);
}

} // namespace

QSizeF sizeFor(MarketState state)
{
    const QFontMetricsF metrics(badgeFont());
    // The text is centred when painted, so this leaves 6 points at each side and 2 above and
    // below.
    return {metrics.horizontalAdvance(MarketStates::rawValue(state)) + 12, metrics.height() + 4};
}

void paint(QPainter &painter, const QRectF &rect, MarketState state)
{
    const QColor color = StockStyle::stateColor(state);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(color, 0.16));
    painter.drawPath(ContinuousShape::capsule(rect));
    painter.setFont(badgeFont());
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, MarketStates::rawValue(state));
    painter.restore();
}

} // namespace MarketBadge
