/*
 * Gives the notch's content registry three factories. The card and the dashboard need only the
 * view model, while the ticker is built around a first quote and then kept current by an observer
 * on the view model.
 */
#include "views/stocks/StocksContent.h"

#include "model/NotchViewModel.h"
#include "services/StocksController.h"
#include "views/notch/NotchContent.h"
#include "views/notch/NotchViewing.h"
#include "views/stocks/StockTickerAccessory.h"
#include "views/stocks/StocksDashboard.h"
#include "views/stocks/StocksWidget.h"

void StocksContent::registerViews()
{
    NotchContent::setSection(NookSection::stocks, [](NotchViewModel &vm, NookSection) { return new StocksWidget(vm); });
    NotchContent::setTakeover(NotchViewModel::Takeover::stocks,
        [](NotchViewModel &vm) { return new StocksDashboard(vm, StocksDashboard::kInset); });
    NotchContent::setAccessory(NotchContent::Accessory::stockTicker, [](NotchViewModel &vm, bool leading) {
        // With no ticker quote at hand the accessory starts from a default StockQuote, so the
        // factory returns a widget either way.
        auto *accessory = new StockTickerAccessory(vm.stocks().tickerQuote().value_or(StockQuote()), leading);
        NotchViewing::observe(vm, accessory, [accessory, &vm] {
            // While the closed notch takes the ticker away there may be no quote left.
            if (const std::optional<StockQuote> quote = vm.stocks().tickerQuote())
                accessory->setQuote(*quote);
        });
        return accessory;
    });
}
