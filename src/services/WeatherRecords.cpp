/*
 * Turns a weather code into the words and the symbol name a view shows for it. The two lookups are
 * separate switches over the same numbers and share no state, so a code added to one needs its own
 * case in the other.
 */
#include "services/WeatherRecords.h"

namespace WeatherCondition {

QString label(qint64 code)
{
    switch (code) {
    case 0:
        return QStringLiteral("Clear");
    case 1:
        return QStringLiteral("Mostly Clear");
    case 2:
        return QStringLiteral("Partly Cloudy");
    case 3:
        return QStringLiteral("Overcast");
    case 45:
    case 48:
        return QStringLiteral("Foggy");
    case 51:
    case 53:
    case 55:
        return QStringLiteral("Drizzle");
    case 56:
    case 57:
        return QStringLiteral("Freezing Drizzle");
    case 61:
    case 63:
    case 65:
        return QStringLiteral("Rain");
    case 66:
    case 67:
        return QStringLiteral("Freezing Rain");
    case 71:
    case 73:
    case 75:
        return QStringLiteral("Snow");
    case 77:
        return QStringLiteral("Snow Grains");
    case 80:
    case 81:
    case 82:
        return QStringLiteral("Rain Showers");
    case 85:
    case 86:
        return QStringLiteral("Snow Showers");
    case 95:
        return QStringLiteral("Thunderstorm");
    case 96:
    case 99:
        return QStringLiteral("Thunderstorm with Hail");
    default:
        // A code without a case, such as 4, still gives a visible dash rather than an empty
        // string.
        return QStringLiteral("\u2014");
    }
}

// The groups are coarser here than in label: rain, freezing rain and rain showers, for example,
// share one picture. isDay matters only for codes 0 to 2.
QString symbol(qint64 code, bool isDay)
{
    switch (code) {
    case 0:
        return isDay ? QStringLiteral("sun.max.fill") : QStringLiteral("moon.stars.fill");
    case 1:
    case 2:
        return isDay ? QStringLiteral("cloud.sun.fill") : QStringLiteral("cloud.moon.fill");
    case 45:
    case 48:
        return QStringLiteral("cloud.fog.fill");
    case 51:
    case 53:
    case 55:
    case 56:
    case 57:
        return QStringLiteral("cloud.drizzle.fill");
    case 61:
    case 63:
    case 65:
    case 66:
    case 67:
    case 80:
    case 81:
    case 82:
        return QStringLiteral("cloud.rain.fill");
    case 71:
    case 73:
    case 75:
    case 77:
    case 85:
    case 86:
        return QStringLiteral("cloud.snow.fill");
    case 95:
    case 96:
    case 99:
        return QStringLiteral("cloud.bolt.rain.fill");
    // Code 3, overcast, has no case of its own and lands here together with unknown codes.
    default:
        return QStringLiteral("cloud.fill");
    }
}

} // namespace WeatherCondition
