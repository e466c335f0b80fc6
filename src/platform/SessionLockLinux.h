// The Linux session lock, declared here so tests can hand it their own buses and display.
#pragma once

#include "core/TaskSlot.h"
#include "platform/SessionLock.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>

class QDBusMessage;
class QProcess;

class LinuxSessionLock final : public QObject, public SessionLock
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinuxSessionLock)

public:
    struct Options
    {
        QDBusConnection systemBus;
        QDBusConnection sessionBus;
        // $XDG_SESSION_ID; when empty or unknown, the session of this process.
        QString sessionId;
        // The X display; empty means the program's own.
        QByteArray display;
        // Run with the argument "lock" when neither logind nor the screen saver locked.
        QString lockProgram = QStringLiteral("xdg-screensaver");
        // How long logind or the screen saver may take to answer.
        int callTimeoutMs = 2000;
    };

    // How long a lock request may take to show in the lock state before the next way is tried.
    static constexpr qint64 kLockConfirmMs = 2000;

    explicit LinuxSessionLock(Options options);
    ~LinuxSessionLock() override;

    bool isAvailable() override { return !m_sessionPath.isEmpty(); }
    bool isLocked() override;
    void setEventHandler(EventHandler handler) override { m_handler = std::move(handler); }
    void lock() override;
    bool keyboardHeldByLocker() override;
    std::optional<double> idleSeconds() override;

    QString sessionPath() const { return m_sessionPath; }

private Q_SLOTS:
    void onSessionProperties(const QDBusMessage &message);
    void onScreenSaverActive(const QDBusMessage &message);
    void onPrepareForSleep(const QDBusMessage &message);

private:
    enum class LockStep { logind, screenSaver, program };

    QString findSession();
    // Each: what the service says, false when it has no word on it (no such service or
    // property), nothing when the read failed (no answer in time, an error).
    std::optional<bool> lockedHint();
    std::optional<bool> screenSaverActive();
    // Locked when either says so; unlocked only when neither does and both were read.
    std::optional<bool> readLocked();
    // Only the current owner of the well-known name speaks for the service.
    static bool isFromOwner(const QDBusConnection &bus, const QString &name, const QDBusMessage &message);
    void confirmLockState();
    void tryLock(LockStep step);
    void lockFailed();

    Options m_options;
    QString m_sessionPath;
    bool m_locked = false;
    EventHandler m_handler;
    // A lock() under way: the way being tried waits here for the lock state to show.
    TaskSlot m_lockConfirm;
    bool m_locking = false;
    QProcess *m_lockProcess = nullptr;
};
