// Stock quotes. The notch reads the quote its closed-notch ticker shows now.
#pragma once

#include "core/SharedInstance.h"
#include "services/StockQuote.h"

#include <QObject>
#include <optional>

class StocksController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StocksController)

public:
    static StocksController &shared() { return SharedInstance<StocksController>::get(); }
    static void resetSharedForTesting() { SharedInstance<StocksController>::resetForTesting(); }

    // The watched symbols that have quotes, in rotation; none when there is none.
    const std::optional<StockQuote> &tickerQuote() const { return m_tickerQuote; }
    void setTickerQuote(const std::optional<StockQuote> &quote);

Q_SIGNALS:
    void willChange();
    void tickerQuoteChanged();

private:
    friend class SharedInstance<StocksController>;
    StocksController() = default;

    std::optional<StockQuote> m_tickerQuote;
};
