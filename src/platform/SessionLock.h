// Our login session's lock: whether the screen is locked, its lock and unlock as they happen,
// locking it, whether a locker holds the keyboard, and how long the user has been idle.
// Linux: logind's session on the system bus, the desktop's screen saver on the session bus,
// and the X server.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class SessionLock
{
public:
    enum class Event { locked, unlocked, woke };
    using EventHandler = std::function<void(Event event)>;

    // What face unlock and the presence lock say when there is no session to watch.
    static constexpr auto kNotAvailable = "the lock state is not available on this system";
    // The system-log line of a lock() that found no way to lock.
    static constexpr auto kNoWayToLock = "no way to lock the screen on this system";

    virtual ~SessionLock() = default;

    static std::unique_ptr<SessionLock> createSystem();

    // Whether our login session was found; without it the lock state cannot be known.
    virtual bool isAvailable() = 0;
    // Asks now: the session's locked hint, else the screen saver's active state.
    virtual bool isLocked() = 0;
    // Called on the main thread: locked and unlocked on real changes of isLocked() only,
    // woke when the machine has come back from sleep.
    virtual void setEventHandler(EventHandler handler) = 0;
    // Locks the screen, falling back through the ways this system offers; returns at once.
    virtual void lock() = 0;
    // True while another client (a lock screen) holds the keyboard grabbed.
    virtual bool keyboardHeldByLocker() = 0;
    // Seconds since the user's last keyboard or pointer input; nothing when it cannot be read.
    virtual std::optional<double> idleSeconds() = 0;
};
