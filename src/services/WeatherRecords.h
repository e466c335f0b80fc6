// The weather the forecast service reported: the current conditions with today's range and
// the coming hours, always in °C and km/h; the views convert only for display.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct HourlyForecast
{
    QDateTime date; // the start of the hour
    double temperature = 0;
    qint64 weatherCode = 0;
    bool isDay = true;

    const QDateTime &id() const { return date; }
    bool operator==(const HourlyForecast &) const = default;
};

struct WeatherSnapshot
{
    double temperature = 0;
    double feelsLike = 0;
    double highToday = 0;
    double lowToday = 0;
    double windSpeedKmh = 0;
    qint64 weatherCode = 0;
    bool isDay = true;
    std::optional<QString> placeName;
    QList<HourlyForecast> hourly;
    QDateTime fetchedAt;

    bool operator==(const WeatherSnapshot &) const = default;
};

// WMO weather codes in words and as the name of the symbol that pictures them.
namespace WeatherCondition {
QString label(qint64 code);
QString symbol(qint64 code, bool isDay);
} // namespace WeatherCondition
