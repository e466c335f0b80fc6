// The stocks feature's plain records: one quote, one chart with its points, the chart spans
// with their service parameters, and the market state.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

enum class MarketState { preMarket, open, afterHours, closed };

namespace MarketStates {

// Also the text shown for the state: "Pre-Market", "Open", "After Hours", "Closed".
QString rawValue(MarketState state);
std::optional<MarketState> fromRawValue(const QString &rawValue);

} // namespace MarketStates

enum class ChartRange { day, week, month, quarter, year, all };

namespace ChartRanges {

// In the order the span chips list them.
const QList<ChartRange> &allCases();
// The chip's label and the chart key's suffix: "1D", "5D", "1M", "3M", "1Y", "ALL".
QString rawValue(ChartRange range);
std::optional<ChartRange> fromRawValue(const QString &rawValue);
// The service's "range" and "interval" query values.
QString serviceRange(ChartRange range);
QString serviceInterval(ChartRange range);

} // namespace ChartRanges

inline size_t qHash(ChartRange range, size_t seed = 0) noexcept
{
    return ::qHash(int(range), seed);
}

struct StockQuote
{
    QString symbol; // also its id
    QString name;
    double price = 0;
    double previousClose = 0;
    std::optional<double> extendedPrice; // pre-market or after-hours only
    QString currency = QStringLiteral("USD");
    MarketState marketState = MarketState::closed;
    QDateTime updated; // by this computer's clock

    bool operator==(const StockQuote &other) const = default;
};

struct ChartPoint
{
    QDateTime time;
    double value = 0;

    bool operator==(const ChartPoint &other) const = default;
};

struct StockChart
{
    QString symbol;
    ChartRange range = ChartRange::day;
    QList<ChartPoint> points; // oldest first
    double previousClose = 0;
    QDateTime fetchedAt;
    // The regular session; both present or both absent.
    std::optional<QDateTime> sessionOpen;
    std::optional<QDateTime> sessionClose;

    bool operator==(const StockChart &other) const = default;
};
