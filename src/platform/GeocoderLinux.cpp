// Linux has no offline reverse geocoding, and sending the user's coordinates to one more
// web service only for a name is not worth it: the answer is always no placemark.
#include "platform/Geocoder.h"

#include "core/Scheduler.h"

namespace {

class NoGeocoder final : public Geocoder
{
public:
    void reverseGeocode(GeoCoordinate, std::function<void(QList<Placemark>)> done) override
    {
        Scheduler::shared().schedule(0, [done = std::move(done)] { done({}); });
    }
};

} // namespace

std::unique_ptr<Geocoder> Geocoder::createSystem()
{
    return std::make_unique<NoGeocoder>();
}
