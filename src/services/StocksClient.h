// The stock-chart service: the chart request, the reading of an answer into points, the day
// fetch (a quote and the day chart from one answer, with the market state at that moment)
// and the chart fetch for any span. Reads are lenient: a missing value falls back.
#pragma once

#include "services/HttpJson.h"
#include "services/StockQuote.h"

#include <QUrl>
#include <functional>

namespace StocksClient {

inline constexpr const char *kUserAgent = "Mozilla/5.0";

// The service's root from the "stocksServiceURL" setting, without a trailing slash.
QString serviceRoot();
// One path segment of letters, digits and the path's safe marks, not "." or "..": anything
// else could reach another path or smuggle in query items.
bool isUsableSymbol(const QString &symbol);
// "/v8/finance/chart/SYMBOL?range=…&interval=…&includePrePost=…"; invalid for an unusable
// symbol.
QUrl chartURL(const QString &symbol, const QString &range, const QString &interval, bool prePost);

// The first chart result of an answer; nothing when it is missing or null.
std::optional<JSON> firstResult(const JSON &answer);
QList<ChartPoint> series(const JSON &result);

struct Day
{
    StockQuote quote;
    StockChart chart;
};
// The quote and the trimmed day chart read from a day answer's first result at `now`.
Day readDay(const JSON &result, const QString &symbol, const QDateTime &now);
StockChart readChart(const JSON &result, const QString &symbol, ChartRange range, const QDateTime &now);

template<class T> using Callback = std::function<void(const Result<T, HttpJson::Error> &)>;

HttpJson::Handle fetchDay(
    const QString &symbol, QObject *context, Callback<Day> done, const HttpJson::Options &options = {});
HttpJson::Handle fetchChart(const QString &symbol, ChartRange range, QObject *context, Callback<StockChart> done,
    const HttpJson::Options &options = {});

} // namespace StocksClient
