/*
 * Converts market states and chart spans to and from their texts, and gives each span the two
 * query values the service expects. Constant tables hold the texts in the order the enums are
 * declared, since a lookup by enum uses its number as the index. A lookup by text scans the table
 * for an exact, case-sensitive match and gives nothing when there is none.
 */
#include "services/StockQuote.h"

namespace {

struct RangeRow
{
    ChartRange range;
    const char *rawValue;
    const char *serviceRange;
    const char *serviceInterval;
};

constexpr RangeRow kRanges[] = {
    {ChartRange::day, "1D", "1d", "5m"},
    {ChartRange::week, "5D", "5d", "15m"},
    {ChartRange::month, "1M", "1mo", "1d"},
    {ChartRange::quarter, "3M", "3mo", "1d"},
    {ChartRange::year, "1Y", "1y", "1d"},
    {ChartRange::all, "ALL", "max", "1mo"},
};

const RangeRow &row(ChartRange range)
{
    // Quarter is number 3 and so reads the "3M" row; moving a row or an enum value alone would
    // pair spans with foreign texts.
    return kRanges[int(range)];
}

constexpr const char *kStates[] = {"Pre-Market", "Open", "After Hours", "Closed"};

} // namespace

namespace MarketStates {

QString rawValue(MarketState state)
{
    return QString::fromLatin1(kStates[int(state)]);
}

std::optional<MarketState> fromRawValue(const QString &rawValue)
{
    // The bound is the length of kStates, so a fifth state needs it raised as well.
    for (int i = 0; i < 4; ++i) {
        if (rawValue == QLatin1String(kStates[i]))
            return MarketState(i);
    }
    return std::nullopt;
}

} // namespace MarketStates

namespace ChartRanges {

const QList<ChartRange> &allCases()
{
    static const QList<ChartRange> all {
        ChartRange::day, ChartRange::week, ChartRange::month, ChartRange::quarter, ChartRange::year, ChartRange::all};
    return all;
}

QString rawValue(ChartRange range)
{
    return QString::fromLatin1(row(range).rawValue);
}

std::optional<ChartRange> fromRawValue(const QString &rawValue)
{
    for (const RangeRow &r : kRanges) {
        if (rawValue == QLatin1String(r.rawValue))
            return r.range;
    }
    return std::nullopt;
}

QString serviceRange(ChartRange range)
{
    return QString::fromLatin1(row(range).serviceRange);
}

QString serviceInterval(ChartRange range)
{
    return QString::fromLatin1(row(range).serviceInterval);
}

} // namespace ChartRanges
