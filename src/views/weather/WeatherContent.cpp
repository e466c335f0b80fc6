/*
 * Hands NotchContent two factories, one for the weather section's card and one for the weather
 * takeover; a view is built only when its factory runs.
 */
#include "views/weather/WeatherContent.h"

#include "model/NotchViewModel.h"
#include "views/notch/NotchContent.h"
#include "views/weather/WeatherDashboard.h"
#include "views/weather/WeatherWidget.h"

void WeatherContent::registerViews()
{
    NotchContent::setSection(
        NookSection::weather, [](NotchViewModel &vm, NookSection) { return new WeatherWidget(vm); });
    NotchContent::setTakeover(NotchViewModel::Takeover::weather,
        [](NotchViewModel &vm) { return new WeatherDashboard(vm, WeatherDashboard::kInset); });
}
