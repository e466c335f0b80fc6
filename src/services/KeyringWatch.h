// Follows the desktop keyring for the local store: publishes whether the sealed items can
// be used, wait for the keyring to be unlocked, or are closed, and looks again whenever the
// keyring changes (unlocked, started), so that waiting work can go on.
#pragma once

#include "core/SharedInstance.h"
#include "services/LocalStore.h"

#include <QList>
#include <QObject>
#include <QThreadPool>
#include <functional>

class SecretStore;

class KeyringWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyringWatch)

public:
    // Created on the main thread; follows Platform's SecretStore from then on.
    static KeyringWatch &shared() { return SharedInstance<KeyringWatch>::get(); }
    // Test hook: drops the watch, waiting for a look still running.
    static void resetSharedForTesting();

    LocalStore::Access access() const { return m_access; }
    bool isLocked() const { return m_access == LocalStore::Access::Locked; }

    // Looks again on the thread pool (one look at a time; a request during a look runs
    // another after it); accessChanged follows on the main thread when the answer differs.
    void recheck();
    // Publishes what the last use of the store found, for callers that used it themselves.
    void update();
    // Asks the Secret Service to unlock the keyring that keeps the device secret; it shows the
    // user its own prompt. `done` comes on the main thread with true once the keyring opened
    // and a new look has published it (accessChanged has gone out by then), false when the
    // prompt was dismissed or no unlock could be asked for. Requests made while one is under
    // way wait for its answer rather than prompting again.
    void unlock(std::function<void(bool unlocked)> done);

Q_SIGNALS:
    void accessChanged(LocalStore::Access access);

private:
    friend class SharedInstance<KeyringWatch>;
    KeyringWatch();
    void publish(LocalStore::Access access);

    SecretStore *m_store = nullptr;
    // Its own, so that dropping the watch waits for its look and nothing else.
    QThreadPool m_pool;
    LocalStore::Access m_access = LocalStore::Access::Unknown;
    bool m_looking = false;
    bool m_lookAgain = false;
    bool m_unlocking = false;
    // Told how the unlock under way ended.
    QList<std::function<void(bool)>> m_unlockWaiters;
    // Told once the next look that starts after the unlock has been published.
    QList<std::function<void()>> m_afterLook;
};
