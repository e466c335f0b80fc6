// The machine's approximate location, one fix at a time: an authorization status, a request
// for it, and single fixes or failures. Every call-out comes on the main thread, on a later
// turn than the call that caused it.
#pragma once

#include <functional>
#include <memory>

struct GeoCoordinate
{
    double latitude = 0;
    double longitude = 0;

    bool operator==(const GeoCoordinate &) const = default;
};

class LocationProvider
{
public:
    // The statuses the weather code knows; this layer never answers authorizedWhenInUse.
    enum Status : int { notDetermined = 0, restricted = 1, denied = 2, authorized = 3, authorizedWhenInUse = 4 };

    struct Delegate
    {
        // Also once on a later turn after the delegate is set.
        std::function<void()> statusChanged;
        std::function<void(GeoCoordinate)> located;
        std::function<void()> failed;
    };

    virtual ~LocationProvider() = default;

    static std::unique_ptr<LocationProvider> createSystem();

    virtual int status() const = 0;
    virtual void setDelegate(Delegate delegate) = 0;
    // Lets the system ask the user; the answer comes as a status change.
    virtual void requestAuthorization() = 0;
    // One fix, or one failure.
    virtual void requestLocation() = 0;
};
