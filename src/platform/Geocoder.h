// Names for coordinates (reverse geocoding).
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/LocationProvider.h"

struct Placemark
{
    std::optional<QString> locality;
    std::optional<QString> name;
};

class Geocoder
{
public:
    virtual ~Geocoder() = default;

    static std::unique_ptr<Geocoder> createSystem();

    // `done` runs on the main thread on a later turn; a failure is an empty list.
    virtual void reverseGeocode(GeoCoordinate where, std::function<void(QList<Placemark>)> done) = 0;
};
