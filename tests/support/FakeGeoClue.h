// GeoClue 2 on a test's private bus: the manager hands out one client, whose Start is granted
// (then one LocationUpdated follows) or answered AccessDenied. Records what the client was told.
#pragma once

#include "support/FakeBusPeer.h"

#include <QMutex>
#include <QString>
#include <memory>

class FakeGeoClue
{
public:
    struct State
    {
        mutable QMutex mutex;
        uint availableAccuracy = 8;
        bool denyStart = false;
        // Granted, but no location ever comes.
        bool silent = false;
        // The location is announced before Start is answered, as a service with one at hand may.
        bool locatesBeforeAnswering = false;
        double latitude = 0;
        double longitude = 0;
        QString desktopId;
        uint requestedAccuracy = 0;
        int starts = 0;
        int stops = 0;
        bool running = false;
    };

    explicit FakeGeoClue(PrivateBus &bus);
    bool isServing() const { return m_serving; }

    std::shared_ptr<State> state() const { return m_state; }
    // A copy taken under the lock.
    int starts() const;
    int stops() const;
    bool running() const;
    QString desktopId() const;
    uint requestedAccuracy() const;

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
    FakeBusPeer m_peer;
    bool m_serving = false;
};
