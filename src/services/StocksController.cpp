#include "services/StocksController.h"

void StocksController::setTickerQuote(const std::optional<StockQuote> &quote)
{
    Q_EMIT willChange();
    m_tickerQuote = quote;
    Q_EMIT tickerQuoteChanged();
}
