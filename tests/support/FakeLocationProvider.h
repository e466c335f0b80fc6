// A location layer the test drives: a status it sets, and fixes or failures it hands out
// when asked. Counts the requests.
#pragma once

#include "core/Scheduler.h"
#include "platform/LocationProvider.h"

class FakeLocationProvider final : public LocationProvider
{
public:
    int status() const override { return currentStatus; }
    void setDelegate(Delegate newDelegate) override
    {
        delegate = std::move(newDelegate);
        Scheduler::shared().schedule(0, [this] { announce(); });
    }
    void requestAuthorization() override { ++authorizationRequests; }
    void requestLocation() override { ++locationRequests; }

    // As the system would: a new status, then the change call-out.
    void setStatus(int status)
    {
        currentStatus = status;
        announce();
    }
    void deliver(GeoCoordinate where)
    {
        if (delegate.located)
            delegate.located(where);
    }
    void fail()
    {
        if (delegate.failed)
            delegate.failed();
    }
    void announce()
    {
        if (delegate.statusChanged)
            delegate.statusChanged();
    }

    int currentStatus = notDetermined;
    int authorizationRequests = 0;
    int locationRequests = 0;
    Delegate delegate;
};
