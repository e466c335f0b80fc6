// org.freedesktop.ScreenSaver on a test's private bus: records the inhibitions it holds, and
// drops a client's inhibitions only at that client's own request; its active state with
// GetActive, Lock and ActiveChanged.
#pragma once

#include "support/FakeBusPeer.h"

#include <QDBusContext>
#include <QMutex>
#include <QObject>

class FakeScreenSaver
{
public:
    struct Inhibition
    {
        quint32 cookie = 0;
        QString application;
        QString reason;
        QString sender;
    };

    explicit FakeScreenSaver(PrivateBus &bus);
    // False when the name could not be claimed on the bus.
    bool isServing() const { return m_serving; }

    QList<Inhibition> inhibitions() const;
    // Answers every Inhibit with an error, as a desktop that forbids it would.
    void setRefusing(bool refusing);

    // Changes the active state and, when `announce`, sends ActiveChanged from the service.
    void setActive(bool active, bool announce = true);
    // Lock turns the screen saver on (off: Lock answers with an error, as without a locker).
    void setLockWorks(bool works);
    int lockCalls() const;

public:
    // Shared with the service object on the peer's thread.
    struct State
    {
        mutable QMutex mutex;
        QList<Inhibition> inhibitions;
        quint32 nextCookie = 1000;
        bool refusing = false;
        bool active = false;
        bool lockWorks = true;
        int lockCalls = 0;
    };

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
    FakeBusPeer m_peer;
    bool m_serving = false;
};
