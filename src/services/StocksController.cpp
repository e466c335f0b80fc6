/*
 * Keeps the stock quotes and charts the interface shows, and changes them through publish() with a
 * signal for each property. Settings arm or stop two repeating timers: one starts quote refreshes,
 * the other moves the ticker's counter. A refresh takes a snapshot of the watchlist and works
 * through it as a chain, where each answer's callback starts the next symbol until endRefresh()
 * resets the shared state in m_refresh. Charts for other spans are fetched on demand and cached
 * under a symbol and span key. Once canned data is in place, m_fixture keeps new fetches from
 * starting.
 */
#include "services/StocksController.h"

#include "core/Publish.h"
#include "core/Scheduler.h"
#include "core/WallClock.h"
#include "services/Settings.h"
#include "services/SportsGame.h" // trimmedBlanks
#include "services/StocksClient.h"

#include <QPointer>
#include <QSet>
#include <cmath>

StocksController::StocksController()
{
    connect(&Settings::shared(), &Settings::changed, this, [this](Settings::Option option) {
        if (option == Settings::Option::showStocks || option == Settings::Option::stocksLiveActivity)
            followSettings();
    });
    followSettings();
    // The first refresh at creation, on the next turn.
    QPointer<StocksController> weak(this);
    // The weak pointer is needed because nothing here cancels this task: the controller may be
    // gone before it runs.
    Scheduler::shared().schedule(0, [weak] {
        if (weak)
            weak->kickRefresh();
    });
}

StocksController::~StocksController()
{
    // Both hold callbacks that use this object, the request in flight and the pause before the
    // next one.
    m_refresh.request.cancel();
    m_requestPace.cancel();
}

// The timers behave as always-running ones whose ticks do nothing while their settings are
// off, without waking the program meanwhile.
void StocksController::followSettings()
{
    const Settings &settings = Settings::shared();
    if (settings.showStocks() && !m_fixture) {
        // An armed timer is left alone, so a change of one setting doesn't restart the other
        // timer's interval.
        if (!m_quoteTimer.isPending())
            m_quoteTimer.scheduleRepeating(kQuoteIntervalMs, [this] { kickRefresh(); });
    } else {
        m_quoteTimer.cancel();
    }
    // Canned data doesn't stop the ticker, only the quote timer above.
    if (settings.showStocks() && settings.stocksLiveActivity()) {
        if (!m_tickerTimer.isPending())
            m_tickerTimer.scheduleRepeating(kTickerIntervalMs, [this] { advanceTicker(); });
    } else {
        m_tickerTimer.cancel();
    }
}

void StocksController::setSelectedSymbol(const std::optional<QString> &symbol)
{
    publish(*this, m_selectedSymbol, symbol, &StocksController::selectedSymbolChanged);
}

void StocksController::setRange(ChartRange range)
{
    publish(*this, m_range, range, &StocksController::rangeChanged);
}

namespace {

// Walks the entries in order, handing each its symbol ("" for an empty one) and whether it
// is new, until `visit` returns false or kMaxSymbols distinct ones were seen.
template<class Visit> void eachSymbol(const QStringList &entries, Visit visit)
{
    QSet<QString> seen;
    for (const QString &entry : entries) {
        const QString symbol = trimmedBlanks(entry).toUpper();
        const bool fresh = !symbol.isEmpty() && !seen.contains(symbol);
        // Stops at the first new symbol past the limit, not right after the last allowed one, so
        // blanks and repeats that follow the 50th symbol are still visited.
        if (fresh && seen.size() == StocksController::kMaxSymbols)
            return;
        if (fresh)
            seen.insert(symbol);
        if (!visit(entry, symbol, fresh))
            return;
    }
}

} // namespace

// " aapl", "AAPL", "" and "msft" give AAPL and MSFT.
QStringList StocksController::watchlist(const QStringList &entries)
{
    QStringList list;
    eachSymbol(entries, [&list](const QString &, const QString &symbol, bool fresh) {
        if (fresh)
            list << symbol;
        return true;
    });
    return list;
}

// Entries come back as typed, with blanks and repeats, because only the walk's end matters here. A
// list with no more than kMaxSymbols distinct symbols is returned whole.
QStringList StocksController::kept(const QStringList &entries)
{
    QStringList list;
    eachSymbol(entries, [&list](const QString &entry, const QString &, bool) {
        list << entry;
        return true;
    });
    return list;
}

QStringList StocksController::symbols() const
{
    const QStringList stored = Settings::shared().stockSymbols();
    // Equal lists sharing their data compare at once.
    if (stored != m_symbolsRead || m_symbolsRead.isEmpty()) {
        // Also runs whenever the last list read was empty, which covers the first call; the walk
        // over an empty list costs next to nothing.
        m_symbols = watchlist(stored);
        m_symbolsRead = stored;
    }
    return m_symbols;
}

// A selection that has left the watchlist is passed over but not cleared, so it applies again if
// the symbol returns.
std::optional<QString> StocksController::currentSymbol() const
{
    const QStringList watched = symbols();
    if (m_selectedSymbol && watched.contains(*m_selectedSymbol))
        return m_selectedSymbol;
    if (watched.isEmpty())
        return std::nullopt;
    return watched.first();
}

std::optional<StockQuote> StocksController::tickerQuote() const
{
    QList<StockQuote> quoted;
    for (const QString &symbol : symbols()) {
        const auto it = m_quotes.constFind(symbol);
        if (it != m_quotes.constEnd())
            quoted << *it;
    }
    // Must come before the modulo below, which would otherwise divide by zero.
    if (quoted.isEmpty())
        return std::nullopt;
    // The counter just keeps growing and is reduced here by the number of quotes at hand: 5 with
    // three quotes picks index 2. Symbols without a quote take no turn.
    return quoted[m_tickerIndex % quoted.size()];
}

QString StocksController::key(const QString &symbol, ChartRange range)
{
    // NVDA over a day gives "NVDA|1D". The bar can't occur in a symbol the client accepts.
    return symbol + u'|' + ChartRanges::rawValue(range);
}

std::optional<StockChart> StocksController::chart(const QString &symbol, ChartRange range) const
{
    const auto it = m_charts.constFind(key(symbol, range));
    if (it == m_charts.constEnd())
        return std::nullopt;
    return *it;
}

void StocksController::advanceTicker()
{
    const Settings &settings = Settings::shared();
    // With fewer than two quotes there is nothing to turn to, so the counter rests and no signal
    // goes out.
    if (settings.showStocks() && settings.stocksLiveActivity() && m_quotes.size() >= 2)
        publish(*this, m_tickerIndex, m_tickerIndex + 1, &StocksController::tickerIndexChanged);
}

// The setting is checked here and not in refreshQuotes(), which a caller can therefore run while
// the widget is off.
void StocksController::kickRefresh()
{
    if (!Settings::shared().showStocks() || m_fixture)
        return;
    refreshQuotes();
}

bool StocksController::isRefused(const QString &symbol)
{
    return !StocksClient::isUsableSymbol(symbol);
}

void StocksController::refreshQuotes(std::function<void()> done)
{
    // Only one refresh runs at a time because all its progress lives in m_refresh. A second
    // caller's `done` runs at once and doesn't wait for the one under way.
    if (m_fixture || m_isRefreshing) {
        if (done)
            done();
        return;
    }
    publish(*this, m_isRefreshing, true, &StocksController::isRefreshingChanged);
    m_refresh = Refresh();
    // The list is copied, so edits to the watchlist during a refresh take effect with the next
    // one.
    m_refresh.symbols = symbols();
    m_refresh.done = std::move(done);
    if (m_refresh.symbols.isEmpty()) {
        // With nothing to ask for, an earlier error no longer applies.
        publish(*this, m_lastError, std::nullopt, &StocksController::lastErrorChanged);
        endRefresh();
        return;
    }
    fetchNextSymbol();
}

// One symbol after another, never two requests at once and the next kRequestSpacingMs after
// the last began; each result is published as it arrives.
void StocksController::fetchNextSymbol()
{
    if (m_refresh.next >= m_refresh.symbols.size()) {
        // A single success is enough to clear the error: two failures out of three symbols show
        // none, three out of three show the sentence for the most telling one.
        const bool allFailed = m_refresh.failures == m_refresh.symbols.size();
        publish(*this, m_lastError,
            allFailed ? std::optional<QString>(HttpJson::failureSentence(m_refresh.worst, kServiceName)) : std::nullopt,
            &StocksController::lastErrorChanged);
        endRefresh();
        return;
    }
    // A symbol the client refuses sends nothing, and waits for nothing.
    const QString symbol = m_refresh.symbols[m_refresh.next];
    if (!isRefused(symbol)) {
        const qint64 now = Scheduler::shared().nowMs();
        if (m_refresh.lastAskedMs && now - *m_refresh.lastAskedMs < m_requestSpacingMs) {
            // If the last request began at 10000 ms and it is now 10300, a spacing of 1000 waits
            // 700 ms. The function then starts over with the same symbol, since `next` hasn't
            // moved yet.
            m_requestPace.schedule(*m_refresh.lastAskedMs + m_requestSpacingMs - now, [this] { fetchNextSymbol(); });
            return;
        }
        m_refresh.lastAskedMs = now;
    }
    // Moves on before the fetch, so that the callback's call to fetchNextSymbol() finds the
    // following symbol whether this one succeeds or fails.
    ++m_refresh.next;
    m_refresh.request = StocksClient::fetchDay(
        symbol, this,
        [this, symbol](const Result<StocksClient::Day, HttpJson::Error> &result) {
            if (result) {
                QHash<QString, StockQuote> quotes = m_quotes;
                // Stored under the watched symbol, not the one in the answer, which the service
                // may spell differently; tickerQuote() and performance() look quotes up by the
                // watched form.
                quotes.insert(symbol, result.value().quote);
                publish(*this, m_quotes, quotes, &StocksController::quotesChanged);
                // The same answer fills the day chart's cache, so ensureChart() needs no request
                // of its own for it while it is fresh.
                storeChart(result.value().chart, key(symbol, ChartRange::day));
            } else if (result.error() == HttpJson::Error::Cancelled) {
                // A cancelled request ends the whole refresh, leaving the remaining symbols
                // unasked and the last error as it was.
                endRefresh();
                return;
            } else {
                ++m_refresh.failures;
                m_refresh.worst = HttpJson::moreTelling(m_refresh.worst, result.error());
            }
            fetchNextSymbol();
        },
        m_requestOptions);
}

void StocksController::endRefresh()
{
    m_requestPace.cancel();
    // Taken out before the reset, which would discard it, and run last: by then m_isRefreshing is
    // false, so the callback may start another refresh.
    std::function<void()> done = std::move(m_refresh.done);
    m_refresh = Refresh();
    publish(*this, m_isRefreshing, false, &StocksController::isRefreshingChanged);
    if (done)
        done();
}

void StocksController::storeChart(const StockChart &chart, const QString &key)
{
    // The change is made on a copy, so that publish() receives the old and the new value apart.
    QHash<QString, StockChart> charts = m_charts;
    charts.insert(key, chart);
    publish(*this, m_charts, charts, &StocksController::chartsChanged);
}

HttpJson::Handle StocksController::ensureChart(const QString &symbol, ChartRange range, std::function<void()> done)
{
    if (!m_fixture) {
        // The cache serves a chart younger than 300 s: at 299999 ms it is still used, at 300000 it
        // is fetched again.
        const std::optional<StockChart> cached = chart(symbol, range);
        // A chart stamped in the future counts as fresh.
        if (!cached || cached->fetchedAt.msecsTo(WallClock::current()) >= kChartFreshMs) {
            return StocksClient::fetchChart(
                symbol, range, this,
                [this, symbol, range, done](const Result<StockChart, HttpJson::Error> &result) {
                    // Canned data may have been put in place while this request was under way, and
                    // a late answer must not overwrite it. A failure stores nothing; `done` runs
                    // in each case.
                    if (result && !m_fixture)
                        storeChart(result.value(), key(symbol, range));
                    if (done)
                        done();
                },
                m_requestOptions);
        }
    }
    // Reached with a fresh chart or canned data: `done` runs before the return, and the handle
    // returned is an empty one.
    if (done)
        done();
    return {};
}

std::optional<StocksController::Performance> StocksController::performance(const QString &symbol) const
{
    const Settings &settings = Settings::shared();
    const double shares = settings.stockShares().value(symbol, 0.0);
    const double costBasis = settings.stockCostBasis().value(symbol, 0.0);
    const auto quote = m_quotes.constFind(symbol);
    // Written as a negation so that a share count that is not a number is turned away along with
    // zero and negative ones.
    if (!(shares > 0) || quote == m_quotes.constEnd())
        return std::nullopt;
    // Ten shares at 309.35 are worth 3093.5. An extended price isn't counted, and the cost basis
    // is passed on as stored, 0 when none is set.
    return Performance {shares, costBasis, shares * quote->price};
}

void StocksController::setQuotesForTesting(const QHash<QString, StockQuote> &quotes)
{
    // Set before publishing, so a listener that asks for a refresh in response finds fetching
    // already off.
    m_fixture = true;
    m_quoteTimer.cancel();
    publish(*this, m_quotes, quotes, &StocksController::quotesChanged);
}

namespace {

QDateTime todayAt(const QDateTime &now, QTime time)
{
    // The date must be taken in local time: near midnight the UTC date can be a day off.
    const QDateTime local = now.toLocalTime();
    const QDateTime at(local.date(), time, Qt::LocalTime);
    // A time the zone skips moves forward to the next valid one (Qt does); none at all is now.
    return at.isValid() ? at : now;
}

struct FixtureRow
{
    const char *symbol;
    const char *name;
    double price;
    double previousClose;
    quint64 seed;
};

constexpr FixtureRow kFixture[] = {
    {"AAPL", "Apple Inc.", 309.35, 311.3, 7},
    {"MSFT", "Microsoft Corporation", 512.1, 505.0, 11},
    {"NVDA", "NVIDIA Corporation", 214.72, 216.9, 3},
};

// Makes a repeatable price line: the same row yields the same values on every run, since the seed
// is the only source of variation. It has 77 generated points and one at the close.
QList<ChartPoint> fixtureSeries(const FixtureRow &row, const QDateTime &open, const QDateTime &close)
{
    // Unsigned arithmetic wraps modulo 2^64, as the generator wants.
    quint64 state = row.seed * 2654435761ULL + 12345ULL;
    // The line starts from a level 35 % of the way from the previous close to the price. For NVDA
    // that is 216.9 - 2.18 * 0.35, about 216.14.
    const double level = row.previousClose + (row.price - row.previousClose) * 0.35;
    // The swing grows with the day's move, and the added 0.8 keeps the line from being flat when
    // the price hasn't changed.
    const double amplitude = std::fabs(row.price - row.previousClose) * 1.4 + 0.8;
    const qint64 span = open.msecsTo(close);
    QList<ChartPoint> points;
    for (int j = 0; j < 77; ++j) {
        const double t = j / 77.0;
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The upper bits give a step from 0 to 999, scaled to between -0.5 and 0.499, so the noise
        // goes both ways.
        const double r = double((state >> 33) % 1000) / 1000.0 - 0.5;
        const double value
            = level + (row.price - level) * t + (amplitude * std::sin(3 * M_PI * t) * 0.6 + amplitude * r);
        points.append({open.addMSecs(qint64(std::llround(t * double(span)))), value});
    }
    // The loop ends at 76/77 of the session, so the close gets its own point, without wave or
    // noise, which lands on the row's price.
    points.append({close, level + (row.price - level)});
    return points;
}

} // namespace

void StocksController::applyFixture()
{
    m_fixture = true;
    m_quoteTimer.cancel();
    // A refresh under way would otherwise go on to replace the canned quotes with fetched ones.
    m_refresh.request.cancel();
    m_requestPace.cancel();
    const QDateTime now = WallClock::current();
    const QDateTime open = todayAt(now, QTime(9, 30));
    const QDateTime close = todayAt(now, QTime(16, 0));
    // Starting from copies keeps quotes and charts already held for other symbols; only the
    // fixture's own symbols are replaced.
    QHash<QString, StockQuote> quotes = m_quotes;
    QHash<QString, StockChart> charts = m_charts;
    for (const FixtureRow &row : kFixture) {
        const QString symbol = QString::fromLatin1(row.symbol);
        StockQuote quote;
        quote.symbol = symbol;
        quote.name = QString::fromLatin1(row.name);
        quote.price = row.price;
        quote.previousClose = row.previousClose;
        quote.currency = QStringLiteral("USD");
        quote.marketState = MarketState::afterHours;
        quote.updated = now;
        quotes.insert(symbol, quote);
        const QList<ChartPoint> points = fixtureSeries(row, open, close);
        // Every span gets the same one-day series, so switching spans finds a chart without a
        // request.
        for (ChartRange range : ChartRanges::allCases())
            charts.insert(key(symbol, range), StockChart {symbol, range, points, row.previousClose, now, open, close});
    }
    publish(*this, m_quotes, quotes, &StocksController::quotesChanged);
    publish(*this, m_charts, charts, &StocksController::chartsChanged);
    publish(*this, m_selectedSymbol, std::optional<QString>(QStringLiteral("NVDA")),
        &StocksController::selectedSymbolChanged);
    publish(*this, m_range, ChartRange::day, &StocksController::rangeChanged);
    // Selection, span and counter are set to fixed values so that pictures don't depend on what
    // was shown before.
    publish(*this, m_tickerIndex, 0, &StocksController::tickerIndexChanged);
}
