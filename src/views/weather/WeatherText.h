// Numbers of the weather views: °C or °F and km/h or mph by "weatherUseFahrenheit", rounded
// half away from zero; a value with no whole-number form shows "—".
#pragma once

#include <QString>
#include <optional>

namespace WeatherText {

std::optional<qint64> displayTemp(double celsius, bool fahrenheit);
std::optional<qint64> displayWind(double kmh, bool fahrenheit);
// Plain digits, or "—".
QString number(std::optional<qint64> value);
QString temperatureUnit(bool fahrenheit);
QString windUnit(bool fahrenheit);

} // namespace WeatherText
