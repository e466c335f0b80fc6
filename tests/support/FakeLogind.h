// logind's Inhibit on a test's private bus: hands out the write end of a pipe, like logind,
// and sees an inhibitor end when every copy of that end is closed.
#pragma once

#include "support/FakeBusPeer.h"

#include <QMutex>
#include <QString>

class FakeLogind
{
public:
    struct Inhibitor
    {
        QString what;
        QString who;
        QString why;
        QString mode;
    };

    explicit FakeLogind(PrivateBus &bus);
    ~FakeLogind();
    bool isServing() const { return m_serving; }

    // Inhibitors whose descriptor some process still holds.
    QList<Inhibitor> heldInhibitors() const;

public:
    // Shared with the service object on the peer's thread.
    struct State
    {
        mutable QMutex mutex;
        // The read end of each inhibitor's pipe.
        QList<std::pair<int, Inhibitor>> inhibitors;
    };

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
    FakeBusPeer m_peer;
    bool m_serving = false;
};
