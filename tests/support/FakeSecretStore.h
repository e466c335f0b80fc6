// An in-memory secret store for tests: items by (service, account), and switches that make
// it locked or absent. Safe to call from the background tasks of the code under test.
#pragma once

#include "platform/SecretStore.h"

#include <QList>
#include <QMutex>
#include <functional>
#include <map>
#include <utility>

class FakeSecretStore final : public SecretStore
{
public:
    Lookup find(const QString &service, const QString &account) override;
    Status findAny(const QString &service) override;
    Status store(
        const QString &service, const QString &account, const QString &label, const QByteArray &secret) override;
    Status remove(const QString &service, const std::optional<QString> &account) override;
    // Told, through the event loop, whenever the test locks, unlocks, starts or stops the store.
    void watch(std::function<void()> changed) override;
    // Held, as a keyring's prompt is, until the test answers it with answerUnlock.
    void unlock(const QString &service, const QString &account, std::function<void(Status)> done) override;

    void put(const QString &service, const QString &account, const QByteArray &secret);
    bool contains(const QString &service, const QString &account) const;
    bool isEmpty() const;
    // Locked: items are seen but neither handed out, written nor deleted.
    void setLocked(bool locked);
    // Unavailable: every call answers that no secret store is running.
    void setUnavailable(bool unavailable);
    int storeCount() const;
    // Unlocks asked for so far.
    int unlockCount() const;
    // The user answers the unlocks waiting: the store unlocks (the watcher is told) and they
    // hear Ok, or it stays locked and they hear Locked. False when none waits.
    bool answerUnlock(bool unlocked);
    int findCount() const;
    // Runs after find() has its answer and before it returns, on the caller's thread:
    // tests hold a slow answer here.
    void setFindHook(std::function<void(const QString &service)> hook);

private:
    using Key = std::pair<QString, QString>;
    mutable QMutex m_mutex;
    std::map<Key, QByteArray> m_items;
    bool m_locked = false;
    bool m_unavailable = false;
    int m_findCount = 0;
    int m_storeCount = 0;
    std::function<void(const QString &)> m_findHook;
    std::function<void()> m_watch;
    QList<std::function<void(Status)>> m_unlocks;
    int m_unlockCount = 0;

    void tellWatcher();
};
