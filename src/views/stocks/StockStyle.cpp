/*
 * Formats the numbers, colours and axis labels that the stocks views share. Quote helpers derive
 * the day change from price and previous close, and the tint follows from that change. Text
 * helpers try the locale's formatter first and fall back to plain decimal text when it returns
 * nothing. The axis functions choose a time, day or month label by the chart's range.
 */
#include "views/stocks/StockStyle.h"

#include "core/DecimalText.h"
#include "core/IcuFormat.h"

#include <cmath>

namespace StockStyle {

QColor up()
{
    return QColor::fromRgbF(0.3f, 0.85f, 0.39f);
}

QColor down()
{
    return QColor::fromRgbF(1.0f, 0.35f, 0.31f);
}

QColor amber()
{
    return QColor::fromRgbF(1.0f, 0.62f, 0.2f);
}

QString money(double value, const QString &locale)
{
    const QString text = IcuFormat::decimal(value, 2, 2, locale);
    return text.isEmpty() ? DecimalText::fixed(value, 2) : text;
}

QString signedText(double value, bool money, const QString &locale)
{
    // The sign comes from the value and the digits from its absolute value, so the sign isn't
    // written twice and stays ahead of the dollar: -1.5 gives "-$1.50". The parameter hides the
    // function of the same name, hence the qualified call.
    return QString(value < 0 ? u'-' : u'+') + (money ? QStringLiteral("$") : QString())
        + StockStyle::money(std::fabs(value), locale);
}

QString shares(double value, const QString &locale)
{
    const QString text = IcuFormat::decimal(value, 0, 4, locale);
    return text.isEmpty() ? DecimalText::shortest(value) : text;
}

QString percent(double value)
{
    return DecimalText::fixed(std::fabs(value), 2) + u'%';
}

QString signedPercent(double value)
{
    return QString(value < 0 ? u'-' : u'+') + percent(value);
}

double change(const StockQuote &quote)
{
    return quote.price - quote.previousClose;
}

double changePercent(const StockQuote &quote)
{
    // A price of 102 after a close of 100 gives 2. A close of zero or below gives 0 instead of a
    // division.
    return quote.previousClose > 0 ? change(quote) / quote.previousClose * 100 : 0;
}

QColor tint(const StockQuote &quote)
{
    // Zero counts as up, matching the "+" that signedText puts before it.
    return change(quote) >= 0 ? up() : down();
}

namespace {

// The hour and minutes on the locale's own clock.
const QString kClock = QStringLiteral("jmm");
const QString kDay = QStringLiteral("MMM d");
const QString kMonthYear = QStringLiteral("MMM yyyy");

// Halfway in time between the first and last points, not the middle entry of the list: 2 and 12
// January give 7 January even if most points fall late. Needs a chart with points.
QDateTime middle(const StockChart &chart)
{
    const QDateTime first = chart.points.first().time;
    return first.addMSecs(first.msecsTo(chart.points.last().time) / 2);
}

} // namespace

std::optional<QString> axisStart(const StockChart &chart)
{
    if (chart.points.isEmpty())
        return std::nullopt;
    const QDateTime first = chart.points.first().time;
    switch (chart.range) {
    case ChartRange::day:
        // The session's opening time labels the axis when known, even if the first point came
        // later.
        return IcuFormat::localized(chart.sessionOpen.value_or(first), kClock);
    case ChartRange::week:
    case ChartRange::month:
    case ChartRange::quarter:
        return IcuFormat::date(first, kDay);
    case ChartRange::year:
    case ChartRange::all:
        break;
    }
    return IcuFormat::date(first, kMonthYear);
}

// A day chart has clock times at both ends, so its middle label carries the date instead. A
// quarter already switches to month and year here, while its ends still show days.
std::optional<QString> axisMiddle(const StockChart &chart)
{
    if (chart.points.isEmpty())
        return std::nullopt;
    switch (chart.range) {
    case ChartRange::day:
        return IcuFormat::date(chart.points.last().time, kDay);
    case ChartRange::week:
    case ChartRange::month:
        return IcuFormat::date(middle(chart), kDay);
    case ChartRange::quarter:
    case ChartRange::year:
    case ChartRange::all:
        break;
    }
    return IcuFormat::date(middle(chart), kMonthYear);
}

std::optional<QString> axisEnd(const StockChart &chart)
{
    if (chart.points.isEmpty())
        return std::nullopt;
    const QDateTime last = chart.points.last().time;
    switch (chart.range) {
    case ChartRange::day:
        return IcuFormat::localized(chart.sessionClose.value_or(last), kClock);
    case ChartRange::week:
    case ChartRange::month:
    case ChartRange::quarter:
        return IcuFormat::date(last, kDay);
    case ChartRange::year:
    case ChartRange::all:
        break;
    }
    return IcuFormat::date(last, kMonthYear);
}

QColor stateColor(MarketState state)
{
    return state == MarketState::open ? up() : amber();
}

} // namespace StockStyle
