// logind on a test's private bus: Inhibit hands out the write end of a pipe, like logind, and
// sees an inhibitor end when every copy of that end is closed; one login session with its
// LockedHint, Lock and the manager's PrepareForSleep.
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

    // The one session's identifier and object path.
    static constexpr auto kSessionId = "c7";
    static constexpr auto kSessionPath = "/org/freedesktop/login1/session/c7";

    explicit FakeLogind(PrivateBus &bus);
    ~FakeLogind();
    bool isServing() const { return m_serving; }

    // Inhibitors whose descriptor some process still holds.
    QList<Inhibitor> heldInhibitors() const;

    // GetSessionByPID finds the session only while this is true (the default).
    void setSessionOfAnyProcess(bool found);
    // A locker that answers Session.Lock by setting LockedHint (off: the request goes nowhere).
    void setLockerAnswers(bool answers);
    // Session.Lock answers with an error.
    void setLockRefused(bool refused);
    // Changes LockedHint and, when `announce`, sends PropertiesChanged as logind does.
    void setLockedHint(bool locked, bool announce = true);
    int lockCalls() const;
    void sendPrepareForSleep(bool sleeping);

public:
    // Shared with the service objects on the peer's thread.
    struct State
    {
        mutable QMutex mutex;
        // The read end of each inhibitor's pipe.
        QList<std::pair<int, Inhibitor>> inhibitors;
        bool sessionOfAnyProcess = true;
        bool lockedHint = false;
        bool lockerAnswers = false;
        bool lockRefused = false;
        int lockCalls = 0;
    };

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
    FakeBusPeer m_peer;
    bool m_serving = false;
};
