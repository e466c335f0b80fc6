// Reverse geocoding with the placemarks a test gives, answered on a later turn.
#pragma once

#include "core/Scheduler.h"
#include "platform/Geocoder.h"

class FakeGeocoder final : public Geocoder
{
public:
    void reverseGeocode(GeoCoordinate where, std::function<void(QList<Placemark>)> done) override
    {
        asked.append(where);
        Scheduler::shared().schedule(0, [done = std::move(done), answer = placemarks] { done(answer); });
    }

    QList<Placemark> placemarks;
    QList<GeoCoordinate> asked;
};
