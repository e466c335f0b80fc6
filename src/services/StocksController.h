// Stock quotes and charts: refreshes the watchlist's quotes every minute while the stocks
// widget is on, turns the closed-notch ticker every 8 s, caches charts per symbol and span,
// and reports the user's holdings.
#pragma once

#include "core/SharedInstance.h"
#include "core/TaskSlot.h"
#include "services/HttpJson.h"
#include "services/StockQuote.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <optional>

class StocksController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StocksController)

public:
    static constexpr qint64 kQuoteIntervalMs = 60 * 1000;
    static constexpr qint64 kTickerIntervalMs = 8 * 1000;
    static constexpr qint64 kChartFreshMs = 300 * 1000;
    // The most symbols watched: a refresh asks for each in turn, one a second at most, so
    // all of them are asked for within the minute between refreshes. Entries past the
    // kMaxSymbols-th distinct one are not read.
    static constexpr int kMaxSymbols = 50;
    static constexpr qint64 kRequestSpacingMs = 1000;
    static inline const QString kServiceError = QStringLiteral("Couldn't reach the quote service.");
    static inline const QString kServiceName = QStringLiteral("quote");
    // Shown for a watched symbol the quote service can never be asked about.
    static inline const QString kUnknownSymbol = QStringLiteral("Unknown symbol");

    struct Performance
    {
        double shares = 0;
        double costBasis = 0;
        double value = 0;

        bool operator==(const Performance &other) const = default;
    };

    static StocksController &shared() { return SharedInstance<StocksController>::get(); }
    static void resetSharedForTesting() { SharedInstance<StocksController>::resetForTesting(); }
    ~StocksController() override;

    // Published.
    const QHash<QString, StockQuote> &quotes() const { return m_quotes; }
    const QHash<QString, StockChart> &charts() const { return m_charts; }
    const std::optional<QString> &selectedSymbol() const { return m_selectedSymbol; }
    void setSelectedSymbol(const std::optional<QString> &symbol);
    ChartRange range() const { return m_range; }
    void setRange(ChartRange range);
    int tickerIndex() const { return m_tickerIndex; }
    bool isRefreshing() const { return m_isRefreshing; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    bool isFixture() const { return m_fixture; }
    // A watched symbol the client refuses to ask for ("A B"): it will never have a quote.
    static bool isRefused(const QString &symbol);

    // The watchlist from the setting: trimmed of spaces and tabs, upper-cased, empty and
    // repeated entries dropped, in the setting's order, at most kMaxSymbols.
    QStringList symbols() const;
    // The watchlist of a list of entries, as symbols() makes it.
    static QStringList watchlist(const QStringList &entries);
    // The leading entries that hold the first kMaxSymbols distinct symbols: what storing
    // `entries` keeps.
    static QStringList kept(const QStringList &entries);
    // The dashboard's pick while it is watched, else the first watched symbol.
    std::optional<QString> currentSymbol() const;
    // The watched symbols' quotes in turn, by the ticker's counter.
    std::optional<StockQuote> tickerQuote() const;

    static QString key(const QString &symbol, ChartRange range);
    std::optional<StockChart> chart(const QString &symbol, ChartRange range) const;

    // A refresh now, when the widget is on; returns at once.
    void kickRefresh();
    // One quote refresh; `done` runs when it is over (at once when it may not run).
    void refreshQuotes(std::function<void()> done = {});
    // Fetches the chart unless a fresh one is cached; failures keep what is cached. The
    // handle cancels the fetch; `done` runs when it is over.
    HttpJson::Handle ensureChart(const QString &symbol, ChartRange range, std::function<void()> done = {});

    std::optional<Performance> performance(const QString &symbol) const;

    // Canned quotes and charts for offscreen pictures; nothing is fetched afterwards.
    void applyFixture();

    // Test hooks. Stored quotes end fetching as the fixture does.
    void setQuotesForTesting(const QHash<QString, StockQuote> &quotes);
    void setRequestTimeoutForTesting(int timeoutMs) { m_requestOptions.timeoutMs = timeoutMs; }
    void setRequestSpacingForTesting(qint64 spacingMs) { m_requestSpacingMs = spacingMs; }

Q_SIGNALS:
    void willChange();
    void quotesChanged();
    void chartsChanged();
    void selectedSymbolChanged();
    void rangeChanged();
    void tickerIndexChanged();
    void isRefreshingChanged();
    void lastErrorChanged();

private:
    friend class SharedInstance<StocksController>;
    StocksController();

    void followSettings();
    void advanceTicker();
    void fetchNextSymbol();
    void endRefresh();
    void storeChart(const StockChart &chart, const QString &key);

    QHash<QString, StockQuote> m_quotes;
    QHash<QString, StockChart> m_charts;
    std::optional<QString> m_selectedSymbol;
    ChartRange m_range = ChartRange::day;
    int m_tickerIndex = 0;
    bool m_isRefreshing = false;
    std::optional<QString> m_lastError;
    bool m_fixture = false;

    // Armed only while their settings are on: an idle widget costs no wake-ups.
    TaskSlot m_quoteTimer;
    TaskSlot m_tickerTimer;
    // The pause before a refresh's next request.
    TaskSlot m_requestPace;
    qint64 m_requestSpacingMs = kRequestSpacingMs;
    HttpJson::Options m_requestOptions;
    // The setting symbols() last read and what it gave: the ticker asks on every frame.
    mutable QStringList m_symbolsRead;
    mutable QStringList m_symbols;

    struct Refresh
    {
        QStringList symbols;
        qsizetype next = 0;
        std::optional<qint64> lastAskedMs;
        int failures = 0;
        // What the user is told when every symbol failed.
        HttpJson::Error worst = HttpJson::Error::Transport;
        HttpJson::Handle request;
        std::function<void()> done;
    };
    Refresh m_refresh;
};
