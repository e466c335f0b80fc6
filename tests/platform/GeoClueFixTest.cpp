// A GeoClue Location object's properties, read as a fix or refused.
#include "platform/GeoClueLocationProvider.h"

#include <QtNumeric>
#include <gtest/gtest.h>

// Runs property maps through GeoClueLocationProvider::coordinateOf and compares the result with a
// coordinate or with none. Numbers may come as doubles or as text, and both ends of the range
// count: -90 and 180 pass, 90.5 and -180.5 do not.
TEST(GeoClueFix, OnlyTwoNumbersOnTheGlobeMakeAFix)
{
    struct Case
    {
        const char *what;
        // An invalid QVariant means that the property is left out of the map.
        QVariant latitude, longitude;
        std::optional<GeoCoordinate> fix;
    };
    const Case cases[] = {
        {"a city", 48.8566, 2.3522, GeoCoordinate {48.8566, 2.3522}},
        {"the poles and the date line", -90.0, 180.0, GeoCoordinate {-90, 180}},
        {"numbers as text", QStringLiteral("51.5"), QStringLiteral("-0.12"), GeoCoordinate {51.5, -0.12}},
        {"no longitude", 48.8566, QVariant(), std::nullopt},
        {"text that is no number", QStringLiteral("north"), 2.0, std::nullopt},
        {"nan", qQNaN(), 2.0, std::nullopt},
        {"nan as text", 48.0, QStringLiteral("nan"), std::nullopt},
        {"infinity", qInf(), 2.0, std::nullopt},
        {"a latitude past the pole", 90.5, 2.0, std::nullopt},
        {"a longitude past the date line", 48.0, -180.5, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Accuracy is there in each case, so a refusal is never due to an empty map.
        QVariantMap location {{QStringLiteral("Accuracy"), 1000.0}};
        if (c.latitude.isValid())
            location.insert(QStringLiteral("Latitude"), c.latitude);
        if (c.longitude.isValid())
            location.insert(QStringLiteral("Longitude"), c.longitude);
        EXPECT_EQ(GeoClueLocationProvider::coordinateOf(location), c.fix);
    }
}
