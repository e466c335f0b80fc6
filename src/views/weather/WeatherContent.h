// Registers the weather card (Nook section) and the weather dashboard (takeover).
#pragma once

namespace WeatherContent {
void registerViews();
}
