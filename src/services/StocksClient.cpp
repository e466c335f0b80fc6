/*
 * Builds chart requests for a stock service and turns the JSON answers into quotes and charts.
 * Both fetches build an address from the symbol, then pass through one shared request step that
 * sends it, picks out the first result and hands it to a reader together with the time of arrival.
 * The readers do no networking and take the time as a parameter, so they can be run on any stored
 * answer. Transport errors and answers without a result reach the caller as failures; gaps inside
 * a result are filled by fallbacks instead.
 */
#include "services/StocksClient.h"

#include "core/WallClock.h"
#include "services/Settings.h"

#include <QUrlQuery>
#include <cmath>

namespace StocksClient {
namespace {

QDateTime instant(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

struct Period
{
    QDateTime start;
    QDateTime end;

    // The end is excluded, so when one period ends at the moment the next begins, that moment
    // belongs to the later one alone.
    bool contains(const QDateTime &t) const { return start <= t && t < end; }
};

// Needs both ends as numbers; with either missing the whole period counts as absent, which readDay
// takes as "not in this period".
std::optional<Period> period(const JSON &meta, const char *name)
{
    const JSON p = meta[QStringLiteral("currentTradingPeriod")][QString::fromLatin1(name)];
    const std::optional<double> start = p[QStringLiteral("start")].doubleValue();
    const std::optional<double> end = p[QStringLiteral("end")].doubleValue();
    if (!start || !end)
        return std::nullopt;
    return Period {instant(*start), instant(*end)};
}

template<class T>
HttpJson::Handle request(const QUrl &url, QObject *context, Callback<T> done, HttpJson::Options options,
    std::function<T(const JSON &result, const QDateTime &now)> read)
{
    // Replaces whatever headers the caller's options carried; the rest of the options, such as the
    // timeout, goes through unchanged.
    options.headers = {{"User-Agent", kUserAgent}};
    return HttpJson::get(
        url, context,
        [done = std::move(done), read = std::move(read)](const HttpJson::Outcome &outcome) {
            if (!outcome) {
                done(Result<T, HttpJson::Error>::failure(outcome.error()));
                return;
            }
            const std::optional<JSON> result = firstResult(outcome.value());
            if (!result) {
                done(Result<T, HttpJson::Error>::failure(HttpJson::Error::CannotParseResponse));
                return;
            }
            // The clock is read when the answer arrives, not when the request was sent, so the
            // market state and the time stamps fit the data.
            done(Result<T, HttpJson::Error>::success(read(*result, WallClock::current())));
        },
        options);
}

} // namespace

QString serviceRoot()
{
    return HttpJson::serviceRoot(Settings::shared().stocksServiceURL());
}

bool isUsableSymbol(const QString &symbol)
{
    // An empty symbol and the two dot segments pass the character test below or skip it, so they
    // are turned away first.
    if (symbol.isEmpty() || symbol == u"." || symbol == u"..")
        return false;
    static const QString marks = QStringLiteral("-._~!$&'()*+,;=:@");
    for (const QChar c : symbol) {
        // The ASCII test comes first because isLetterOrNumber also accepts letters of other
        // scripts. "BRK-B" passes; "A/B" and "A B" do not.
        const bool ascii = c.unicode() < 128;
        if (!(ascii && (c.isLetterOrNumber() || marks.contains(c))))
            return false;
    }
    return true;
}

QUrl chartURL(const QString &symbol, const QString &range, const QString &interval, bool prePost)
{
    // The symbol is joined to the path unescaped, so this check has to come before the address is
    // built.
    if (!isUsableSymbol(symbol))
        return {};
    QUrl url(serviceRoot() + QStringLiteral("/v8/finance/chart/") + symbol, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    QUrlQuery query;
    query.setQueryItems({{QStringLiteral("range"), range}, {QStringLiteral("interval"), interval},
        {QStringLiteral("includePrePost"), prePost ? QStringLiteral("true") : QStringLiteral("false")}});
    url.setQuery(query);
    return url;
}

std::optional<JSON> firstResult(const JSON &answer)
{
    const JSON result = answer[QStringLiteral("chart")][QStringLiteral("result")][0];
    if (!result.raw() || result.raw()->isNull())
        return std::nullopt;
    return result;
}

// Pairs times and closes by index and stops at the shorter list. Closes of 10, null and 12 over
// three times give two points, at the first and third time. Without times or closes the list is
// empty.
QList<ChartPoint> series(const JSON &result)
{
    QList<double> stamps;
    for (const JSON &stamp : result[QStringLiteral("timestamp")].array()) {
        if (const std::optional<double> seconds = stamp.doubleValue())
            stamps << *seconds;
    }
    const QList<JSON> closes
        = result[QStringLiteral("indicators")][QStringLiteral("quote")][0][QStringLiteral("close")].array();
    QList<ChartPoint> points;
    for (qsizetype i = 0; i < stamps.size() && i < closes.size(); ++i) {
        // A missing bar is skipped, never filled from a neighbour.
        if (const std::optional<double> close = closes[i].doubleValue())
            points.append({instant(stamps[i]), *close});
    }
    return points;
}

Day readDay(const JSON &result, const QString &symbol, const QDateTime &now)
{
    const JSON meta = result[QStringLiteral("meta")];
    const QList<ChartPoint> points = series(result);
    const std::optional<Period> regular = period(meta, "regular");
    const std::optional<Period> pre = period(meta, "pre");
    const std::optional<Period> post = period(meta, "post");

    MarketState state = MarketState::closed;
    // The regular session is tested first and wins should the service's periods overlap. Without
    // any period the state stays closed.
    if (regular && regular->contains(now))
        state = MarketState::open;
    else if (pre && pre->contains(now))
        state = MarketState::preMarket;
    else if (post && post->contains(now))
        state = MarketState::afterHours;

    const double regularPrice = meta[QStringLiteral("regularMarketPrice")].doubleValue().value_or(
        points.isEmpty() ? 0.0 : points.last().value);
    // Falls back from the chart's previous close to the general one, then to the regular price,
    // which makes the day's change zero rather than misleading.
    const double previousClose = meta[QStringLiteral("chartPreviousClose")].doubleValue().value_or(
        meta[QStringLiteral("previousClose")].doubleValue().value_or(regularPrice));
    // The day request includes pre-market and after-hours bars, so the last bar can lie outside
    // the regular session.
    const double lastValue = points.isEmpty() ? regularPrice : points.last().value;
    std::optional<double> extended;
    // With a regular price of 100 and a last after-hours bar of 101.5, the extended price is 101.5
    // and the quote's price stays 100. A difference of 0.0001 or less counts as no extended trade.
    if ((state == MarketState::preMarket || state == MarketState::afterHours)
        && std::fabs(lastValue - regularPrice) > 0.0001)
        extended = lastValue;

    // The day chart shows the regular session (both ends included) when any bar falls in it.
    QList<ChartPoint> trimmed = points;
    if (regular) {
        QList<ChartPoint> kept;
        for (const ChartPoint &p : points) {
            if (regular->start <= p.time && p.time <= regular->end)
                kept << p;
        }
        // Before the opening no bar may fall in the session yet; all bars are then kept so that
        // the chart isn't empty.
        if (!kept.isEmpty())
            trimmed = kept;
    }

    Day day;
    StockQuote &quote = day.quote;
    quote.symbol = meta[QStringLiteral("symbol")].text(TextBounds::Kind::Name).value_or(symbol);
    quote.name = meta[QStringLiteral("longName")]
                     .text(TextBounds::Kind::Name)
                     .value_or(meta[QStringLiteral("shortName")].text(TextBounds::Kind::Name).value_or(symbol));
    // While the market is open the newest bar gives the price; in every other state it is the
    // regular price, and the last bar can only appear as the extended one.
    quote.price = state == MarketState::open ? lastValue : regularPrice;
    quote.previousClose = previousClose;
    quote.extendedPrice = extended;
    quote.currency = meta[QStringLiteral("currency")].text(TextBounds::Kind::Name).value_or(QStringLiteral("USD"));
    quote.marketState = state;
    quote.updated = now;

    StockChart &chart = day.chart;
    chart.symbol = quote.symbol;
    chart.range = ChartRange::day;
    chart.points = trimmed;
    chart.previousClose = previousClose;
    chart.fetchedAt = now;
    if (regular) {
        chart.sessionOpen = regular->start;
        chart.sessionClose = regular->end;
    }
    return day;
}

// Keeps every bar, unlike the day reading, and takes the first point's value when the previous
// close is missing, so the change is then measured from the start of the span.
StockChart readChart(const JSON &result, const QString &symbol, ChartRange range, const QDateTime &now)
{
    StockChart chart;
    chart.symbol = symbol;
    chart.range = range;
    chart.points = series(result);
    chart.previousClose = result[QStringLiteral("meta")][QStringLiteral("chartPreviousClose")].doubleValue().value_or(
        chart.points.isEmpty() ? 0.0 : chart.points.first().value);
    chart.fetchedAt = now;
    return chart;
}

HttpJson::Handle fetchDay(const QString &symbol, QObject *context, Callback<Day> done, const HttpJson::Options &options)
{
    // Bars outside the session are asked for because readDay takes the extended price from them;
    // it trims them from the chart afterwards.
    const QUrl url = chartURL(symbol, QStringLiteral("1d"), QStringLiteral("5m"), true);
    return request<Day>(url, context, std::move(done), options,
        [symbol](const JSON &result, const QDateTime &now) { return readDay(result, symbol, now); });
}

HttpJson::Handle fetchChart(const QString &symbol, ChartRange range, QObject *context, Callback<StockChart> done,
    const HttpJson::Options &options)
{
    // Leaves out pre-market and after-hours bars, since readChart does no trimming of its own.
    const QUrl url = chartURL(symbol, ChartRanges::serviceRange(range), ChartRanges::serviceInterval(range), false);
    return request<StockChart>(url, context, std::move(done), options,
        [symbol, range](const JSON &result, const QDateTime &now) { return readChart(result, symbol, range, now); });
}

} // namespace StocksClient
