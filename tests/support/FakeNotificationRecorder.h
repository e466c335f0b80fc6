// org.freedesktop.Notifications on a test's private bus that records every Notify it is sent.
#pragma once

#include "support/FakeBusPeer.h"

#include <QMutex>
#include <QVariantMap>

class FakeNotificationRecorder
{
public:
    struct Notification
    {
        QString application;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeoutMs = 0;
    };

    explicit FakeNotificationRecorder(PrivateBus &bus);
    // False when the name could not be claimed on the bus.
    bool isServing() const { return m_serving; }

    QList<Notification> received() const;

public:
    // Shared with the service object on the peer's thread.
    struct State
    {
        mutable QMutex mutex;
        QList<Notification> received;
    };

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
    FakeBusPeer m_peer;
    bool m_serving = false;
};
