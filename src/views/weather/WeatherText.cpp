#include "views/weather/WeatherText.h"

#include <cmath>

namespace {

std::optional<qint64> whole(double value)
{
    // llround of a value beyond 64 bits is undefined; such a value shows as a dash.
    if (!std::isfinite(value) || std::abs(value) > 9.2e18)
        return std::nullopt;
    return qint64(std::llround(value));
}

} // namespace

namespace WeatherText {

std::optional<qint64> displayTemp(double celsius, bool fahrenheit)
{
    return whole(fahrenheit ? celsius * 9 / 5 + 32 : celsius);
}

std::optional<qint64> displayWind(double kmh, bool fahrenheit)
{
    return whole(fahrenheit ? kmh / 1.60934 : kmh);
}

QString number(std::optional<qint64> value)
{
    return value ? QString::number(*value) : QStringLiteral("\u2014");
}

QString temperatureUnit(bool fahrenheit)
{
    return fahrenheit ? QStringLiteral("\u00B0F") : QStringLiteral("\u00B0C");
}

QString windUnit(bool fahrenheit)
{
    return fahrenheit ? QStringLiteral("mph") : QStringLiteral("km/h");
}

} // namespace WeatherText
