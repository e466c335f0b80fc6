// Registers the stocks card of the Nook, the stocks dashboard and the closed notch's ticker
// with the notch's content registry.
#pragma once

namespace StocksContent {

void registerViews();

} // namespace StocksContent
