// The session lock in memory: a lock state, a keyboard held or not, an idle source, and the
// events a test sends as the system would.
#pragma once

#include "platform/SessionLock.h"

class FakeSessionLock final : public SessionLock
{
public:
    bool isAvailable() override { return available; }
    bool isLocked() override
    {
        ++lockedQueries;
        return locked;
    }
    void setEventHandler(EventHandler handler) override { m_handler = std::move(handler); }
    void lock() override
    {
        ++lockCalls;
        if (lockLocks)
            setLocked(true);
    }
    bool keyboardHeldByLocker() override { return keyboardHeld; }
    std::optional<double> idleSeconds() override { return idle; }

    // Changes the state and sends the event, as the system does on a real change.
    void setLocked(bool value)
    {
        const bool changed = value != locked;
        locked = value;
        keyboardHeld = value;
        if (changed && m_handler)
            m_handler(value ? Event::locked : Event::unlocked);
    }
    void wake()
    {
        if (m_handler)
            m_handler(Event::woke);
    }

    bool available = true;
    bool locked = false;
    bool keyboardHeld = false;
    // lock() locks at once.
    bool lockLocks = true;
    std::optional<double> idle = 0.0;
    int lockCalls = 0;
    int lockedQueries = 0;

private:
    EventHandler m_handler;
};
