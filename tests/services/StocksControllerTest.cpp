// The stocks feature over a real local server: the records, the chart client's request and
// reading, the market state around the test's clock, the controller's refresh, ticker, chart
// cache, holdings and render fixture.
#include "services/StocksController.h"
#include "services/Settings.h"
#include "services/StocksClient.h"
#include "support/FakeHttpServer.h"
#include "support/FakeWallClock.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The regular session of the answers: 13:30 to 20:00 UTC, pre-market from 08:00, post to 00:00.
const QDateTime kOpen(QDate(2024, 3, 11), QTime(13, 30), Qt::UTC);
// Six and a half hours after the open, so 13:30 becomes 20:00 UTC. It is worked out from kOpen,
// which has to be defined above it, because objects at this level are initialized from top to
// bottom.
const QDateTime kClose = kOpen.addSecs(6 * 3600 + 1800);

// The answers give stamps and session limits in whole seconds, not milliseconds.
qint64 secs(const QDateTime &t)
{
    return t.toSecsSinceEpoch();
}

QJsonObject period(const QDateTime &start, const QDateTime &end)
{
    return QJsonObject {{"start", secs(start)}, {"end", secs(end)}};
}

// The periods meet without a gap: pre-market begins five and a half hours before the open, at
// 08:00, and the post period runs four hours past the close, to 00:00. As neighbours share a
// limit, kClose is both the end of one and the start of the next, and the market state test fixes
// which one wins.
QJsonObject tradingPeriods()
{
    return QJsonObject {{"pre", period(kOpen.addSecs(-5 * 3600 - 1800), kOpen)}, {"regular", period(kOpen, kClose)},
        {"post", period(kClose, kClose.addSecs(4 * 3600))}};
}

// Stamps and closes are separate lists matched by position. Nothing here makes them equally long,
// which lets a test send lists that do not line up.
HttpResponse answer(const QJsonObject &meta, const QJsonArray &stamps, const QJsonArray &closes)
{
    const QJsonObject result {{"meta", meta}, {"timestamp", stamps},
        {"indicators", QJsonObject {{"quote", QJsonArray {QJsonObject {{"close", closes}}}}}}};
    return HttpResponse::json(QJsonDocument(QJsonObject {{"chart", QJsonObject {{"result", QJsonArray {result}}}}})
                                  .toJson(QJsonDocument::Compact));
}

// A pre-market bar, the open, midday, a bar stamped at the regular end and an after-hours bar.
HttpResponse dayAnswer(const QString &symbol = QStringLiteral("AAPL"))
{
    // The regular price, 189.5, differs from the last bar, 190.12, so a test can tell which of
    // them a quote has taken.
    const QJsonObject meta {{"symbol", symbol}, {"longName", "Apple Inc."}, {"currency", "USD"},
        {"regularMarketPrice", 189.5}, {"chartPreviousClose", 187.0}, {"currentTradingPeriod", tradingPeriods()}};
    return answer(meta,
        QJsonArray {secs(kOpen.addSecs(-1800)), secs(kOpen), secs(kOpen.addSecs(3 * 3600)), secs(kClose),
            secs(kClose.addSecs(1800))},
        QJsonArray {188.0, 189.0, 190.0, 189.5, 190.12});
}

// Gives each test a fresh controller and settings, a local server in the place of the quote
// service, virtual timers and a clock standing one hour after the close. The usual path is an
// answer on the server, watch() for the list, refresh() or ensure() to run the fetch to its end,
// then a look at the controller and at requested().
class Stocks : public ::testing::Test
{
protected:
    Stocks()
        : wallClock(kClose.addSecs(3600), &*scheduler)
    {
        // Controller and settings are shared by the whole process, so what the last test left is
        // cleared before the address is set.
        StocksController::resetSharedForTesting();
        Settings::resetSharedForTesting();
        HttpJson::resetRetryAftersForTesting();
        Settings::shared().setStocksServiceURL(server.baseUrl());
        // Refreshes go at once here; the pace between requests has a test of its own.
        stocks().setRequestSpacingForTesting(0);
    }
    ~Stocks() override
    {
        // Runs before the members are destroyed, so the controller is reset while the server,
        // clock and scheduler still exist.
        StocksController::resetSharedForTesting();
        Settings::resetSharedForTesting();
    }

    static StocksController &stocks() { return StocksController::shared(); }

    // The symbols go in before the widget is shown, so the list is complete when fetching may
    // start.
    void watch(const QStringList &symbols)
    {
        Settings::shared().setStockSymbols(symbols);
        Settings::shared().setShowStocks(true);
    }

    // True means that the round ended, not that it brought quotes: a round in which every request
    // fails also ends with true, and the error tests build on that.
    bool refresh()
    {
        bool over = false;
        stocks().refreshQuotes([&over] { over = true; });
        return waitUntil([&over] { return over; });
    }

    // The callback also comes when the chart is served from the cache, so true does not prove that
    // a request was made.
    bool ensure(const QString &symbol, ChartRange range)
    {
        bool over = false;
        stocks().ensureChart(symbol, range, [&over] { over = true; });
        return waitUntil([&over] { return over; });
    }

    // "path?query" of every request.
    QStringList requested() const
    {
        QStringList list;
        for (const HttpRequest &r : server.requests())
            list << QString::fromUtf8(r.path + (r.query.isEmpty() ? QByteArray() : "?" + r.query));
        return list;
    }

    // Turns a fetch with a callback into a plain return value. `start` is handed the callback and
    // begins the request, and the wait lasts until the callback has filled the optional. If it
    // does not come in time the result is Transport, so a lost answer reads as a failure. T must
    // be named by the caller, since it cannot be deduced from a lambda.
    template<class T>
    static Result<T, HttpJson::Error> awaitFetch(std::function<HttpJson::Handle(StocksClient::Callback<T>)> start)
    {
        std::optional<Result<T, HttpJson::Error>> outcome;
        start([&outcome](const Result<T, HttpJson::Error> &r) { outcome = r; });
        waitUntil([&outcome] { return outcome.has_value(); });
        return outcome.value_or(Result<T, HttpJson::Error>::failure(HttpJson::Error::Transport));
    }

    Result<StocksClient::Day, HttpJson::Error> fetchDay(const QString &symbol)
    {
        return awaitFetch<StocksClient::Day>(
            [&](auto done) { return StocksClient::fetchDay(symbol, &contextObject, std::move(done)); });
    }

    TemporaryHome home;
    // Has to stay above wallClock, which is given a pointer to it when it is built.
    ScopedVirtualScheduler scheduler;
    ScopedWallClock wallClock;
    FakeHttpServer server;
    // Declared last and so destroyed first, while the server and the clock still exist.
    QObject contextObject;
};

TEST(StockRecords, RawValuesAndKeys)
{
    EXPECT_EQ(ChartRanges::fromRawValue("ALL"), ChartRange::all);
    // "max" is the service's own word for the ALL range and is not accepted as a raw value.
    for (const char *text : {"all", "1d", "max", ""})
        EXPECT_EQ(ChartRanges::fromRawValue(text), std::nullopt) << text;
    EXPECT_EQ(MarketStates::fromRawValue("After Hours"), MarketState::afterHours);
    EXPECT_EQ(MarketStates::fromRawValue("after hours"), std::nullopt);
    EXPECT_EQ(StocksController::key("MSFT", ChartRange::day), "MSFT|1D");
    EXPECT_EQ(StocksController::key("NVDA", ChartRange::all), "NVDA|ALL");
    // One line of text for each range lets a single comparison check the raw values, the service's
    // range and interval, and the order of allCases().
    QStringList table;
    for (ChartRange range : ChartRanges::allCases())
        table << ChartRanges::rawValue(range) + u'=' + ChartRanges::serviceRange(range) + u'/'
                + ChartRanges::serviceInterval(range);
    EXPECT_EQ(table, (QStringList {"1D=1d/5m", "5D=5d/15m", "1M=1mo/1d", "3M=3mo/1d", "1Y=1y/1d", "ALL=max/1mo"}));

    StockQuote a;
    a.updated = kOpen;
    StockQuote b = a;
    b.extendedPrice = 0;
    EXPECT_NE(a, b) << "absent differs from 0";
    b = a;
    b.updated = a.updated.addSecs(1);
    EXPECT_NE(a, b);
}

TEST_F(Stocks, WatchlistTickerAndCurrentSymbol)
{
    // Entries are trimmed and put in capitals before repeats are dropped, so " aapl " and "AAPL"
    // become one symbol, and the blank entry disappears.
    Settings::shared().setStockSymbols({" aapl ", "AAPL", "", "\tmsft", "nvda"});
    EXPECT_EQ(stocks().symbols(), (QStringList {"AAPL", "MSFT", "NVDA"}));
    // TSLA is not on the list, so currentSymbol() falls back to the first watched symbol.
    stocks().setSelectedSymbol(QStringLiteral("TSLA"));
    EXPECT_EQ(stocks().currentSymbol(), "AAPL") << "a symbol no longer watched";
    stocks().setSelectedSymbol(QStringLiteral("NVDA"));
    EXPECT_EQ(stocks().currentSymbol(), "NVDA");

    EXPECT_EQ(stocks().tickerQuote(), std::nullopt);
    StockQuote msft, nvda;
    msft.symbol = "MSFT";
    nvda.symbol = "NVDA";
    stocks().setQuotesForTesting({{"MSFT", msft}, {"NVDA", nvda}});
    Settings::shared().setShowStocks(true);
    // The index itself keeps counting and is reduced when it is read. Two symbols have quotes, so
    // 5 modulo 2 is 1, which is NVDA, and 6 modulo 2 is 0, which is MSFT. AAPL is watched but has
    // no quote and is not counted.
    scheduler->advance(5 * StocksController::kTickerIntervalMs);
    EXPECT_EQ(stocks().tickerIndex(), 5);
    EXPECT_EQ(stocks().tickerQuote()->symbol, "NVDA") << "5 modulo 2 quoted symbols";
    scheduler->advance(StocksController::kTickerIntervalMs);
    EXPECT_EQ(stocks().tickerQuote()->symbol, "MSFT");

    // Turning the live activity off freezes the index at 6 and does not set it back to 0.
    Settings::shared().setStocksLiveActivity(false);
    scheduler->advance(3 * StocksController::kTickerIntervalMs);
    EXPECT_EQ(stocks().tickerIndex(), 6);
    Settings::shared().setStocksLiveActivity(true);
    stocks().setQuotesForTesting({{"MSFT", msft}});
    scheduler->advance(3 * StocksController::kTickerIntervalMs);
    EXPECT_EQ(stocks().tickerIndex(), 6) << "one quote: the ticker stays";
}

TEST_F(Stocks, TimersStayOffWhileTheWidgetIsOff)
{
    stocks();
    // Gives any work queued when the controller was created its chance to run, so that the check
    // for pending timers means something.
    scheduler->runDue();
    EXPECT_FALSE(scheduler->hasPending());
    scheduler->advance(10 * StocksController::kQuoteIntervalMs);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(Stocks, RefreshAsksEachSymbolInTurnWithTheServicesQuery)
{
    // The fixture set the spacing to 0, so the normal pace has to be put back for this test.
    stocks().setRequestSpacingForTesting(StocksController::kRequestSpacingMs);
    server.setDefault(dayAnswer());
    // No request goes out yet. The refresh queued when the fixture created the controller waits
    // for runDue(), and by then both the answer and the list are in place.
    watch({"aapl ", "MSFT", "AAPL", ""});
    stocks();
    scheduler->runDue(); // the refresh at creation
    // Real time passes here while virtual time stands still, so the first answer can arrive
    // without the second request falling due.
    ASSERT_TRUE(waitUntil([this] { return stocks().quotes().size() == 1; }));
    // The next request waits its turn on the clock, however fast the first was answered.
    scheduler->advance(StocksController::kRequestSpacingMs - 1);
    // That nothing is sent can be shown only by waiting for it, so the second request gets a short
    // real time in which it must not appear.
    EXPECT_FALSE(server.waitForRequests(2, 300));
    scheduler->advance(1);
    ASSERT_TRUE(waitUntil([this] { return stocks().quotes().size() == 2 && !stocks().isRefreshing(); }));
    // Four entries make two requests: "aapl " and "AAPL" are the same symbol and the blank one is
    // dropped.
    EXPECT_EQ(requested(),
        (QStringList {"/v8/finance/chart/AAPL?range=1d&interval=5m&includePrePost=true",
            "/v8/finance/chart/MSFT?range=1d&interval=5m&includePrePost=true"}));
    for (const HttpRequest &r : server.requests())
        EXPECT_EQ(r.header("user-agent"), "Mozilla/5.0");
    ASSERT_TRUE(stocks().chart("MSFT", ChartRange::day));

    // The next round asks for both symbols again, which makes 2 + 2 = 4 requests.
    scheduler->advance(StocksController::kQuoteIntervalMs);
    ASSERT_TRUE(server.waitForRequests(4));
    ASSERT_TRUE(waitUntil([this] { return !stocks().isRefreshing(); }));
}

// However long the stored list, the watchlist holds the first kMaxSymbols distinct symbols,
// and a list typed into the field keeps the entries up to them.
TEST_F(Stocks, TheWatchlistStopsAtItsLimit)
{
    const int most = StocksController::kMaxSymbols;
    QStringList pasted;
    // The values repeat after 20000 entries, and the first `most` of them must be distinct for the
    // expected list to hold. That is so as long as the limit is not above 20000.
    for (int i = 0; i < 50000; ++i)
        pasted << QStringLiteral("s%1").arg(i % 20000);
    QStringList expected;
    for (int i = 0; i < most; ++i)
        expected << QStringLiteral("S%1").arg(i);
    struct Case
    {
        const char *name;
        QStringList entries;
        QStringList watched;
        qsizetype kept;
    };
    // In the second case "a", " A" and the blank fill three entries but give one symbol, and most
    // - 1 more symbols reach the limit. The last "A" is a repeat and is still kept, which is the
    // final + 1, while "x" would be a new symbol and ends the list. With a limit of 5 that is 3 +
    // 4 + 1 = 8 of 9 entries.
    const QList<Case> cases {
        {"50,000 pasted with repeats", pasted, expected, most},
        {"repeats and blanks before the last one", QStringList {"a", " A", ""} + expected.mid(1) + QStringList {"A", "x"},
            QStringList {"A"} + expected.mid(1), 3 + most - 1 + 1},
        {"exactly the limit", expected, expected, most},
    };
    for (const Case &c : cases) {
        Settings::shared().setStockSymbols(c.entries);
        EXPECT_EQ(stocks().symbols(), c.watched) << c.name;
        // kept() cuts the list but leaves the entries as they were typed, blanks, repeats and
        // small letters included.
        EXPECT_EQ(StocksController::kept(c.entries), c.entries.mid(0, c.kept)) << c.name;
        // Reading the shortened list must give the same symbols as the full one, so the cut loses
        // nothing that was watched.
        EXPECT_EQ(StocksController::watchlist(StocksController::kept(c.entries)), c.watched) << c.name;
    }
}

TEST_F(Stocks, MarketStateFollowsTheTradingPeriods)
{
    struct Case
    {
        const char *name;
        QDateTime now;
        MarketState state;
        double price;
        std::optional<double> extended;
    };
    // The answer is the same for every case and the clock alone decides. In the regular session
    // the price is the last bar, 190.12. Otherwise it is the regular price, 189.5, and 190.12
    // appears as the extended price, though not while the market is closed. The instant kClose
    // already counts as after hours.
    const std::vector<Case> cases {
        {"before pre-market", kOpen.addSecs(-6 * 3600), MarketState::closed, 189.5, std::nullopt},
        {"pre-market", kOpen.addSecs(-3600), MarketState::preMarket, 189.5, 190.12},
        {"regular", kOpen.addSecs(3600), MarketState::open, 190.12, std::nullopt},
        {"at the regular end", kClose, MarketState::afterHours, 189.5, 190.12},
        {"after hours", kClose.addSecs(3600), MarketState::afterHours, 189.5, 190.12},
        {"after the post period", kClose.addSecs(5 * 3600), MarketState::closed, 189.5, std::nullopt},
    };
    server.setDefault(dayAnswer());
    for (const Case &c : cases) {
        // Set before the fetch, because both the market state and `updated` come from this clock.
        wallClock->set(c.now);
        const auto day = fetchDay("AAPL");
        ASSERT_TRUE(day) << c.name;
        const StockQuote &q = day.value().quote;
        EXPECT_EQ(q.marketState, c.state) << c.name;
        EXPECT_DOUBLE_EQ(q.price, c.price) << c.name;
        EXPECT_EQ(q.extendedPrice, c.extended) << c.name;
        EXPECT_EQ(q.updated, c.now) << c.name;
        EXPECT_EQ(q.name, "Apple Inc.");
        EXPECT_DOUBLE_EQ(q.previousClose, 187.0);
        const StockChart &chart = day.value().chart;
        // Of the five bars, those at 13:00 and 20:30 are cut and those at 13:30, 16:30 and 20:00
        // stay. The cut touches the chart alone, since the quote still takes 190.12 from the bar
        // at 20:30.
        ASSERT_EQ(chart.points.size(), 3) << c.name << ": trimmed to the regular session, both ends kept";
        EXPECT_EQ(chart.points.first().time, kOpen);
        EXPECT_EQ(chart.points.last().time, kClose);
        EXPECT_EQ(chart.sessionOpen, kOpen);
        EXPECT_EQ(chart.sessionClose, kClose);
    }
}

TEST_F(Stocks, SeriesSkipsMissingBarsAndFallsBack)
{
    // A null close is skipped; a numeric-text stamp counts; a non-number stamp shifts the rest.
    const QJsonObject meta {{"previousClose", 10.0}};
    // The unreadable "x" is removed before pairing, which leaves 1000, 2000, 3000 and 4000 against
    // 1, null, 3 and 4. The null close then takes 2000 away with it. Had "x" kept its place, 3000
    // would have been paired with 4.0.
    server.setDefault(
        answer(meta, QJsonArray {1000, "2000", "x", 3000, 4000}, QJsonArray {1.0, QJsonValue(), 3.0, 4.0}));
    const auto day = fetchDay("ZZZ");
    ASSERT_TRUE(day);
    const QList<ChartPoint> points = day.value().chart.points;
    ASSERT_EQ(points.size(), 3);
    EXPECT_EQ(points[0], (ChartPoint {QDateTime::fromSecsSinceEpoch(1000, Qt::UTC), 1.0}));
    EXPECT_EQ(points[1], (ChartPoint {QDateTime::fromSecsSinceEpoch(3000, Qt::UTC), 3.0}));
    EXPECT_EQ(points[2], (ChartPoint {QDateTime::fromSecsSinceEpoch(4000, Qt::UTC), 4.0}));
    // The meta part holds nothing but a previous close, so symbol and name fall back to the symbol
    // asked for, the currency to USD and, without trading periods, the state to closed.
    const StockQuote &q = day.value().quote;
    EXPECT_EQ(q.symbol, "ZZZ");
    EXPECT_EQ(q.name, "ZZZ");
    EXPECT_EQ(q.currency, "USD");
    EXPECT_EQ(q.marketState, MarketState::closed);
    EXPECT_DOUBLE_EQ(q.price, 4.0) << "no regular price: the last bar";
    EXPECT_DOUBLE_EQ(q.previousClose, 10.0);
    EXPECT_FALSE(day.value().chart.sessionOpen);

    // A result without meta or bars is still a success with prices of 0. It takes a missing result
    // to make a failure, as the next test shows.
    server.setDefault(answer({}, {}, {}));
    const auto empty = fetchDay("ZZZ");
    ASSERT_TRUE(empty);
    EXPECT_DOUBLE_EQ(empty.value().quote.price, 0);
    EXPECT_DOUBLE_EQ(empty.value().quote.previousClose, 0);
}

TEST_F(Stocks, FailedAnswers)
{
    server.setDefault(HttpResponse::withStatus(404));
    EXPECT_EQ(fetchDay("AAPL").error(), HttpJson::Error::BadServerResponse);
    // Both bodies are valid JSON, so they count as unreadable answers, unlike the 404 above, which
    // is refused for its status.
    server.setDefault(HttpResponse::json(R"({"chart":{"result":null}})"));
    EXPECT_EQ(fetchDay("AAPL").error(), HttpJson::Error::CannotParseResponse);
    server.setDefault(HttpResponse::json(R"({"chart":{"result":[null]}})"));
    EXPECT_EQ(fetchDay("AAPL").error(), HttpJson::Error::CannotParseResponse);
}

TEST_F(Stocks, OnlyPlainSymbolsAreAsked)
{
    server.setDefault(dayAnswer());
    // A space, ?, /, %, # or a bare ".." could change what the address points to, so the client
    // returns BadURL before anything is sent.
    for (const char *symbol : {"A B", "AAPL?range=max", "../x", "BRK%2FB", "#X", ".."}) {
        EXPECT_EQ(fetchDay(symbol).error(), HttpJson::Error::BadURL) << symbol;
    }
    EXPECT_TRUE(server.requests().isEmpty());

    // Through the controller the same texts count as failed fetches, and as no symbol succeeds,
    // the error line is set.
    watch({"A B", "AAPL?range=max", "../x", "BRK%2FB"});
    ASSERT_TRUE(refresh());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(stocks().lastError(), StocksController::kServiceError);

    // Hyphens, dots and digits are allowed, and the small letters reach the service as capitals.
    watch({"brk-b", "0700.HK"});
    ASSERT_TRUE(refresh());
    EXPECT_EQ(requested(),
        (QStringList {"/v8/finance/chart/BRK-B?range=1d&interval=5m&includePrePost=true",
            "/v8/finance/chart/0700.HK?range=1d&interval=5m&includePrePost=true"}));
    EXPECT_EQ(stocks().lastError(), std::nullopt);
}

TEST_F(Stocks, TheErrorLineNeedsEverySymbolToFail)
{
    watch({"AAPL", "MSFT"});
    server.setDefault(HttpResponse::withStatus(500));
    ASSERT_TRUE(refresh());
    EXPECT_EQ(stocks().lastError(), "The quote service refused the request.");
    EXPECT_TRUE(stocks().quotes().isEmpty());

    // The route answers for MSFT while AAPL still gets the default 500, so one success among
    // failures is enough to clear the line.
    server.route("/v8/finance/chart/MSFT", dayAnswer("MSFT"));
    ASSERT_TRUE(refresh());
    EXPECT_EQ(stocks().lastError(), std::nullopt);
    EXPECT_EQ(stocks().quotes().keys(), QList<QString> {"MSFT"});

    // From here a request for MSFT would fail, so the quote found at the end must be the one read
    // earlier.
    server.route("/v8/finance/chart/MSFT", HttpResponse::withStatus(500));
    watch({});
    const qsizetype before = server.requests().size();
    ASSERT_TRUE(refresh());
    EXPECT_EQ(server.requests().size(), before);
    EXPECT_EQ(stocks().lastError(), std::nullopt) << "an empty watchlist clears the line";
    EXPECT_TRUE(stocks().quotes().contains("MSFT")) << "quotes are never dropped";
}

TEST_F(Stocks, AnAnswerTooLargeOrTooCostlyToReadIsSaidSo)
{
    // 15 MiB of tiny arrays, under the cap: refused unparsed, not "couldn't reach".
    QByteArray tinyArrays = "[" + QByteArray("[0],").repeated(15 * 1024 * 1024 / 4) + "[0]]";
    // The first body holds about 3.9 million arrays of four bytes each, so it is the number of
    // values and not the size that gets it refused. Unreadable and too large have different texts.
    const struct
    {
        const char *name;
        HttpResponse response;
        const char *expected;
    } cases[] = {
        {"tiny arrays", HttpResponse::json(tinyArrays), "The quote service's answer could not be read."},
        {"over the cap", HttpResponse::huge(100 * 1000 * 1000, false, '['),
            "The quote service's answer was too large."},
        {"no chart", HttpResponse::json(R"({"chart":{"result":null}})"),
            "The quote service's answer could not be read."},
    };
    watch({"AAPL", "MSFT"});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set as the default so that both symbols fail in the same way, because one success would
        // clear the line.
        server.setDefault(c.response);
        ASSERT_TRUE(refresh());
        EXPECT_EQ(stocks().lastError(), QString::fromUtf8(c.expected));
    }
}

TEST_F(Stocks, ChartsAreCachedForFiveMinutesAfterASuccess)
{
    server.setDefault(HttpResponse::withStatus(500));
    ASSERT_TRUE(ensure("NVDA", ChartRange::year));
    ASSERT_TRUE(ensure("NVDA", ChartRange::year));
    EXPECT_EQ(server.requests().size(), 2) << "a failure caches nothing";
    EXPECT_FALSE(stocks().chart("NVDA", ChartRange::year));

    // With both closes present chartPreviousClose wins, so 100 is expected below and not 1.
    const QJsonObject meta {{"chartPreviousClose", 100.0}, {"previousClose", 1.0}};
    server.setDefault(answer(meta, QJsonArray {1000, 2000}, QJsonArray {101.0, 102.0}));
    ASSERT_TRUE(ensure("NVDA", ChartRange::all));
    // Still fresh after 299 s. The further 1000 ms below make it 300 s, which already counts as
    // stale.
    wallClock->advance(299 * 1000);
    ASSERT_TRUE(ensure("NVDA", ChartRange::all));
    EXPECT_EQ(server.requests().size(), 3);
    // The long range asks for bars without extended hours, where the day request sends true.
    EXPECT_EQ(requested().last(), "/v8/finance/chart/NVDA?range=max&interval=1mo&includePrePost=false");
    const std::optional<StockChart> chart = stocks().chart("NVDA", ChartRange::all);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->points.size(), 2);
    EXPECT_DOUBLE_EQ(chart->previousClose, 100.0);
    EXPECT_FALSE(chart->sessionOpen);

    wallClock->advance(1000);
    ASSERT_TRUE(ensure("NVDA", ChartRange::all));
    EXPECT_EQ(server.requests().size(), 4) << "stale at 300 s";

    // Charts are cached by symbol and range, so the stored ALL chart does not answer for the week
    // and a new request goes out.
    server.setDefault(answer({}, QJsonArray {1000}, QJsonArray {55.0}));
    ASSERT_TRUE(ensure("NVDA", ChartRange::week));
    EXPECT_DOUBLE_EQ(stocks().chart("NVDA", ChartRange::week)->previousClose, 55.0) << "the first point";
}

TEST_F(Stocks, Performance)
{
    StockQuote q;
    q.symbol = "AAPL";
    q.price = 200;
    EXPECT_EQ(stocks().performance("AAPL"), std::nullopt);
    // MSFT is given 0 shares, to show later that an entry of 0 counts as no holding even with a
    // quote.
    Settings::shared().setStockShares({{"AAPL", 3}, {"MSFT", 0}});
    EXPECT_EQ(stocks().performance("AAPL"), std::nullopt) << "no quote";
    stocks().setQuotesForTesting({{"AAPL", q}, {"MSFT", q}});
    // The value is 3 shares at 200, so 600, and the cost is 0 as long as none has been entered.
    EXPECT_EQ(stocks().performance("AAPL"), (StocksController::Performance {3, 0, 600}));
    EXPECT_EQ(stocks().performance("MSFT"), std::nullopt) << "0 shares";
    // The cost basis is for the whole holding: 450 comes through as it is and is not multiplied by
    // the 3 shares.
    Settings::shared().setStockCostBasis({{"AAPL", 450}});
    EXPECT_EQ(stocks().performance("AAPL"), (StocksController::Performance {3, 450, 600}));
}

TEST_F(Stocks, TheFixtureIsFixedAndEndsFetching)
{
    // A working answer is in place so that an unwanted fetch would be served and show up among the
    // requests.
    server.setDefault(dayAnswer());
    watch({"AAPL", "MSFT", "NVDA"});
    stocks().applyFixture();
    scheduler->runDue();
    // Timers, a direct chart request and a kicked refresh are the ways tried here to start a
    // fetch, and after applyFixture() none of them may reach the server.
    scheduler->advance(2 * StocksController::kQuoteIntervalMs);
    ASSERT_TRUE(ensure("AAPL", ChartRange::day));
    stocks().kickRefresh();
    EXPECT_FALSE(server.waitForRequests(1, 200));

    // The session is set in local time on the clock's day, so the expected limits are built the
    // same way and hold in any time zone.
    const QDate today = wallClock->now().toLocalTime().date();
    const QDateTime open(today, QTime(9, 30)), close(today, QTime(16, 0));
    // Three symbols with six ranges each make 18 charts.
    EXPECT_EQ(stocks().charts().size(), 18);
    for (const QString symbol : {"AAPL", "MSFT", "NVDA"}) {
        for (ChartRange range : ChartRanges::allCases()) {
            const std::optional<StockChart> chart = stocks().chart(symbol, range);
            ASSERT_TRUE(chart);
            ASSERT_EQ(chart->points.size(), 78);
            EXPECT_EQ(chart->points.first().time, open);
            EXPECT_EQ(chart->points.last().time, close);
            // The series ends exactly on the quoted price, so chart and quote agree.
            EXPECT_DOUBLE_EQ(chart->points.last().value, stocks().quotes()[symbol].price);
            EXPECT_EQ(chart->sessionClose, close);
        }
    }
    // Values worked out apart from the program: the generator is the same in every process.
    const QList<ChartPoint> aapl = stocks().chart("AAPL", ChartRange::day)->points;
    // The tolerance leaves room for rounding in the last digits, while a change in the generator
    // or the order of its draws would miss by far more.
    EXPECT_NEAR(aapl[0].value, 310.10565, 1e-9);
    EXPECT_NEAR(aapl[1].value, 312.5293247241784, 1e-9);
    EXPECT_NEAR(aapl[40].value, 306.24932589884514, 1e-9);
    const QList<ChartPoint> nvda = stocks().chart("NVDA", ChartRange::week)->points;
    EXPECT_NEAR(nvda[76].value, 216.60375898256217, 1e-9);
    // Index 77 is the last of the 78 points, so this is also the quoted price of NVDA.
    EXPECT_DOUBLE_EQ(nvda[77].value, 214.72);
    // AAPL heads the watchlist and would be the fallback, so NVDA here shows that applyFixture()
    // makes a selection of its own.
    EXPECT_EQ(stocks().currentSymbol(), "NVDA");
    EXPECT_EQ(stocks().quotes()["NVDA"].marketState, MarketState::afterHours);
}

} // namespace
