#include "services/StocksController.h"

#include "core/Publish.h"

void StocksController::setTickerQuote(const std::optional<StockQuote> &quote)
{
    publish(*this, m_tickerQuote, quote, &StocksController::tickerQuoteChanged);
}
